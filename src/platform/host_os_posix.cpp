/*
 * Runs other programs through posix_spawnp and answers the remaining host questions with POSIX
 * calls. A ChildProcess moves in one direction: the constructor wires up the streams and starts
 * the program, write() feeds it, wait() ends its input and collects its status, and then errors()
 * and output() read back what it left in temporary files. StopRequests works apart from this, with
 * a thread that turns blocked signals into a flag. Failures to start a program or create a file
 * surface as ProcessError, while most other queries return an empty or false value.
 */
#include "platform/host_os.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace show::platform {

namespace {

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Rewinds first, so each call returns the contents from the beginning. The child writes through a
// duplicate descriptor that shares this file offset, so rewinding while it still runs would also
// move its write position. A null file, as when output was not kept, gives an empty string.
std::string readWhole(std::FILE* file)
{
    std::string all;
    if (!file)
        return all;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        all.append(buffer, got);
    return all;
}

// This process's environment with the request's changes, as "NAME=value" strings.
std::vector<std::string> environmentFor(const ProcessRequest& request)
{
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e)
        all.emplace_back(*e);
    for (const auto& change : request.environment) {
        const std::string& name = change.first;
        const std::optional<std::string>& value = change.second;
        // The '=' right after the name makes the match exact: for PATH, "PATH=/bin" is dropped but
        // "PATHEXT=x" stays, its fifth character being 'E'. Removing the old entry before adding
        // the new one avoids duplicates.
        std::erase_if(all, [&](const std::string& v) {
            return v.size() > name.size() && v.compare(0, name.size(), name) == 0 &&
                   v[name.size()] == '=';
        });
        if (value)
            all.push_back(name + "=" + *value);
    }
    return all;
}

// The pointers lead into `strings`, which must outlive them unchanged. The closing null marks the
// end of the list for the spawn call.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

struct ChildProcess::Handles {
    pid_t pid = -1;
    int input = -1; // a socket, written with MSG_NOSIGNAL
    std::FILE* errors = nullptr;
    std::FILE* output = nullptr;
    ~Handles()
    {
        if (input >= 0)
            ::close(input);
        if (errors)
            std::fclose(errors);
        if (output)
            std::fclose(output);
    }
};

ChildProcess::ChildProcess(const ProcessRequest& request) : handles(std::make_unique<Handles>())
{
    const std::string program = request.argv.empty() ? "" : request.argv[0];
    handles->errors = std::tmpfile();
    if (!handles->errors)
        throw ProcessError(systemError("cannot start " + program, errno));
    if (request.keepOutput && !(handles->output = std::tmpfile()))
        throw ProcessError(systemError("cannot start " + program, errno));
    int fds[2] = {-1, -1};
    // A socket pair rather than a pipe, because send() with MSG_NOSIGNAL works on sockets only.
    // Close-on-exec keeps our end out of the child, which would otherwise hold its own input open
    // and never see it end; the duplicate made on descriptor 0 does not carry the flag.
    if (request.feedInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw ProcessError(systemError("cannot start " + program, errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.feedInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (handles->output)
        posix_spawn_file_actions_adddup2(&actions, ::fileno(handles->output), 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(handles->errors), 2);
    std::vector<std::string> args = request.argv;
    std::vector<std::string> environment = environmentFor(request);
    // Returns the error number itself instead of setting errno. Both pointer lists are temporaries
    // that last until the call returns.
    const int rc = posix_spawnp(&handles->pid, program.c_str(), &actions, nullptr,
                                pointersTo(args).data(), pointersTo(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the child's end must go: while it stayed open, writes would not fail after the
    // child had gone.
    if (request.feedInput) {
        ::close(fds[0]);
        handles->input = fds[1];
    }
    // A throwing constructor skips ~ChildProcess, so wait() never sees this pid; the Handles
    // destructor still closes the socket and files.
    if (rc != 0) {
        handles->pid = -1;
        throw ProcessError(systemError("cannot start " + program, rc));
    }
}

ChildProcess::~ChildProcess()
{
    wait();
}

bool ChildProcess::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (handles->input < 0)
            return false;
        // May take only part of the data, hence the loop: if 1000 of 1500 bytes go, the next round
        // sends the remaining 500.
        const ssize_t sent = ::send(handles->input, bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int ChildProcess::wait()
{
    // The child can be reaped only once, so the first result is kept for later calls, the
    // destructor's included.
    if (status)
        return *status;
    // Closed before waiting: a child that reads to the end of its input would otherwise never
    // finish, and neither would waitpid.
    if (handles->input >= 0) {
        ::close(handles->input);
        handles->input = -1;
    }
    int raw = 0;
    while (::waitpid(handles->pid, &raw, 0) < 0)
        if (errno != EINTR) {
            status = -1;
            return -1;
        }
    // exit(3) gives 3; an end by signal gives -1.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return *status;
}

std::string ChildProcess::errors() const
{
    return readWhole(handles->errors);
}

std::string ChildProcess::output() const
{
    return readWhole(handles->output);
}

ProcessUsage processUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User and system time are added, whole seconds and microseconds apart: 1 s + 0 s and 500000 +
    // 250000 µs make 1.75. On Linux ru_maxrss counts KiB, so 204800 becomes 200 MiB.
    return {.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            .peakMiB = usage.ru_maxrss / 1024.0};
}

struct StopRequests::Watch {
    sigset_t signals{};
    std::atomic<bool> ending{false};
    std::thread waiter;
};

StopRequests::StopRequests() : watch(std::make_unique<Watch>())
{
    // SIGUSR1 only wakes the waiting thread when this ends.
    sigemptyset(&watch->signals);
    sigaddset(&watch->signals, SIGINT);
    sigaddset(&watch->signals, SIGTERM);
    sigaddset(&watch->signals, SIGUSR1);
    // Blocked before the thread starts, so that it inherits the mask; sigwait needs its signals
    // blocked, or their default action could end the process.
    pthread_sigmask(SIG_BLOCK, &watch->signals, nullptr);
    watch->waiter = std::thread([this] {
        for (;;) {
            int sig = 0;
            if (sigwait(&watch->signals, &sig) != 0 || watch->ending.load())
                return;
            if (sig == SIGINT || sig == SIGTERM)
                held.store(true);
        }
    });
}

StopRequests::~StopRequests()
{
    // Set before the signal is sent: a waiter that woke and found it still false would go back to
    // sigwait, and join() would hang.
    watch->ending.store(true);
    pthread_kill(watch->waiter.native_handle(), SIGUSR1);
    watch->waiter.join();
}

std::optional<std::string> missingDesktop()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return std::nullopt;
}

bool hasGpuDevice()
{
    // Tries renderD128 to renderD135; one node this process may both read and write is enough.
    for (int n = 128; n < 136; ++n)
        if (::access(("/dev/dri/renderD" + std::to_string(n)).c_str(), R_OK | W_OK) == 0)
            return true;
    return false;
}

const char* nullDevice()
{
    return "/dev/null";
}

void binaryStandardOutput() {}

void lineBuffered(std::FILE* file)
{
    // Has to come before any other operation on the stream. A line longer than the 65536-byte
    // buffer goes out in pieces.
    std::setvbuf(file, nullptr, _IOLBF, 1 << 16);
}

std::filesystem::path executablePath()
{
    std::error_code error;
    // The error_code overload reports failure without throwing, for instance where /proc is not
    // mounted.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

std::optional<uint64_t> fileSize(std::FILE* file)
{
    struct stat info {};
    // Sees only what has reached the file; bytes still in the stream's buffer are not counted.
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

std::filesystem::path newTemporaryFile(const std::string& suffix)
{
    std::string name = (std::filesystem::temp_directory_path() / "show-XXXXXX").string() + suffix;
    // Replaces the six X's in `name` itself and creates the file, so the name is already taken
    // when it is returned. The suffix length tells it where the X's end. Deleting the file is left
    // to the caller.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw ProcessError(systemError(name, errno));
    ::close(fd);
    return name;
}

const char* ffmpegHint()
{
    return "install it (apt-get install ffmpeg)";
}

bool connectStandardStreams()
{
    return true;
}

bool systemErrorBox(const std::string&, const std::string&)
{
    return false;
}

} // namespace show::platform
