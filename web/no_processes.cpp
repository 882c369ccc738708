// A WebAssembly module starts no other programs: here spawning one fails as it does on a system
// without it, so that the offline renderer's ffmpeg writer says ffmpeg is missing (only the
// .y4m and .wav writers and the digests work in this build).
#include <cerrno>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[])
{
    return ENOSYS;
}
