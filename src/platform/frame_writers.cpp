/*
 * Turns palette-indexed pictures and 16-bit stereo samples into output files. Pictures become
 * planar YUV written directly, or packed RGB piped into an ffmpeg child process; sound goes to a
 * WAV file, which muxAudio can then join to a finished video through a second ffmpeg run. Each
 * writer opens its output in the constructor, takes data in order, and is closed by finish, which
 * does nothing when called again. The destructors close whatever is still open, but failures are
 * thrown as OutputError only from the explicit calls.
 */
#include "platform/frame_writers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace show::platform {

RgbPalette dacColours(const Vga& vga)
{
    RgbPalette out{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out[i][c] = Vga::dacTo8Bit(vga.dac()[i][c]);
    return out;
}

void indicesToRgb(std::span<const uint8_t> indices, int width, int height,
                  const RgbPalette& palette, int scale, std::vector<uint8_t>& rgb)
{
    const std::size_t outWidth = static_cast<std::size_t>(width) * scale;
    // Sets the exact output size, so a buffer passed in again for pictures of the same size is not
    // reallocated.
    rgb.resize(outWidth * height * scale * 3);
    if (scale == 1) {
        uint8_t* out = rgb.data();
        for (std::size_t i = 0; i < indices.size() && i < static_cast<std::size_t>(width) * height; ++i) {
            std::memcpy(out, palette[indices[i]].data(), 3);
            out += 3;
        }
        return;
    }
    // Each source row is expanded once across, then copied down scale - 1 times. With width 320
    // and scale 3 an output row is 2880 bytes, so source row 1 starts at byte 8640.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * scale * outWidth * 3;
        uint8_t* out = row;
        for (int x = 0; x < width; ++x) {
            const auto& c = palette[indices[static_cast<std::size_t>(y) * width + x]];
            for (int s = 0; s < scale; ++s) {
                *out++ = c[0];
                *out++ = c[1];
                *out++ = c[2];
            }
        }
        for (int s = 1; s < scale; ++s)
            std::memcpy(row + s * outWidth * 3, row, outWidth * 3);
    }
}

Y4mWriter::Y4mWriter(const std::string& path, int w, int h, uint64_t num, uint64_t den)
    : width(w), height(h)
{
    // The path "-" selects standard output, which finish flushes but leaves open.
    file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(path + ": " + std::strerror(errno));
    std::fprintf(file, "YUV4MPEG2 W%d H%d F%llu:%llu Ip A1:1 C444\n", w, h,
                 static_cast<unsigned long long>(num), static_cast<unsigned long long>(den));
}

Y4mWriter::~Y4mWriter()
{
    finish();
}

void Y4mWriter::frame(std::span<const uint8_t> indices, const RgbPalette& colours)
{
    // A picture held on screen (most retraces show the same one again) is converted once.
    const bool same =
        !planes.empty() && colours == lastColours &&
        std::equal(indices.begin(), indices.end(), lastIndices.begin(), lastIndices.end());
    // Matching indices are not enough: a palette fade changes the colours while the indices stay
    // put, so both must be equal before the stored planes are written again.
    if (same) {
        std::fputs("FRAME\n", file);
        if (std::fwrite(planes.data(), 1, planes.size(), file) != planes.size())
            throw OutputError(std::string("cannot write the video: ") + std::strerror(errno));
        return;
    }
    lastColours = colours;
    lastIndices.assign(indices.begin(), indices.end());
    // BT.601 studio range, in 16.16 fixed point, rounded; computed once per colour.
    std::array<std::array<uint8_t, 3>, 256> yuv{};
    // The luma weights add up to 56284, so white gives 16 + 219 = 235 and black 16. Each chroma
    // row adds up to 0, which puts every grey at exactly 128; pure blue reaches 240 in the second
    // component. The shift of a negative sum rounds down, which the added 32768 turns into
    // rounding to nearest.
    for (int i = 0; i < 256; ++i) {
        const int r = colours[i][0], g = colours[i][1], b = colours[i][2];
        yuv[i][0] = static_cast<uint8_t>(16 + ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16));
        yuv[i][1] = static_cast<uint8_t>(128 + ((-9714 * r - 19070 * g + 28784 * b + 32768) >> 16));
        yuv[i][2] = static_cast<uint8_t>(128 + ((28784 * r - 24103 * g - 4681 * b + 32768) >> 16));
    }
    const std::size_t n = static_cast<std::size_t>(width) * height;
    planes.resize(3 * n);
    // The planes follow one another whole: Y, then Cb, then Cr. A 256-byte table for one component
    // at a time makes each pixel a single lookup.
    for (int c = 0; c < 3; ++c) {
        std::array<uint8_t, 256> component{};
        for (int i = 0; i < 256; ++i)
            component[i] = yuv[i][c];
        uint8_t* plane = planes.data() + c * n;
        for (std::size_t i = 0; i < n; ++i)
            plane[i] = component[indices[i]];
    }
    std::fputs("FRAME\n", file);
    if (std::fwrite(planes.data(), 1, planes.size(), file) != planes.size())
        throw OutputError(std::string("cannot write the video: ") + std::strerror(errno));
}

void Y4mWriter::finish()
{
    if (!file)
        return;
    if (file != stdout)
        std::fclose(file);
    else
        std::fflush(file);
    file = nullptr;
}

namespace {

std::string extensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot + 1);
}

// Runs ffmpeg with these arguments, no shell in between; with stdinPipe, returns the write end of
// a pipe to its standard input in *stdinPipe. Returns the process id, or -1.
pid_t spawnFfmpeg(const std::vector<std::string>& args, int* stdinPipe, bool quiet)
{
    std::vector<char*> argv;
    std::vector<std::string> all = {"ffmpeg"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers are taken only once the list is complete, since growing it could move the
    // strings they point into. The list must also outlive the spawn call.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (stdinPipe) {
        if (::pipe(fds) != 0)
            return -1;
        // These actions run in the child, in this order. The child must drop its copy of the write
        // end, or it would hold its own input open and never see the end of it.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent keeps just the write end. If it held the read end too, writing after ffmpeg had
    // gone could block on a full pipe instead of failing.
    if (stdinPipe) {
        ::close(fds[0]);
        if (rc != 0) {
            ::close(fds[1]);
            return -1;
        }
        *stdinPipe = fds[1];
    }
    return rc == 0 ? pid : -1;
}

bool waitSucceeded(pid_t pid)
{
    int status = 0;
    // A signal may interrupt the wait, which is then resumed. Death by a signal counts as failure,
    // as does a nonzero exit code.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool FfmpegWriter::available()
{
    // Tries the program by running it with its output discarded. A missing ffmpeg may show as a
    // failed spawn or as a child that exits with an error, and both give false.
    const pid_t pid = spawnFfmpeg({"-version"}, nullptr, true);
    return pid > 0 && waitSucceeded(pid);
}

FfmpegWriter::FfmpegWriter(const std::string& out, int w, int h, uint64_t num, uint64_t den)
    : path(out), width(w), height(h)
{
    if (!available())
        throw OutputError(
            "ffmpeg is needed to write " + out +
            " but was not found; install it (apt-get install ffmpeg) or render to .y4m");
    // Raw video carries no header, so the options before -i must state pixel format, size and
    // rate. Options added after it apply to the output.
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     "rgb24",
        "-s",           std::to_string(w) + "x" + std::to_string(h),
        "-framerate",   std::to_string(num) + "/" + std::to_string(den),
        "-i",           "-"};
    // The comparison is case-sensitive, and an extension not listed here leaves the choice of
    // codec to ffmpeg.
    const std::string ext = extensionOf(out);
    if (ext == "webm")
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv444p", "-lossless", "1",
                                 "-row-mt", "1"});
    else if (ext == "mp4" || ext == "mkv" || ext == "mov")
        args.insert(args.end(),
                    {"-c:v", "libx264", "-pix_fmt", "yuv444p", "-preset", "veryfast", "-crf", "4"});
    args.push_back(out);
    int fd = -1;
    child = spawnFfmpeg(args, &fd, false);
    if (child < 0)
        throw OutputError("cannot start ffmpeg: " + std::string(std::strerror(errno)));
    pipe = ::fdopen(fd, "wb");
}

FfmpegWriter::~FfmpegWriter()
{
    // Still set only if finish was not reached. The child is waited for so that it does not linger
    // as a zombie, and its result is dropped because a destructor should not throw.
    if (pipe) {
        std::fclose(pipe);
        waitSucceeded(child);
    }
}

void FfmpegWriter::frame(std::span<const uint8_t> indices, const RgbPalette& colours)
{
    indicesToRgb(indices, width, height, colours, 1, rgb);
    if (std::fwrite(rgb.data(), 1, rgb.size(), pipe) != rgb.size())
        throw OutputError("ffmpeg stopped taking frames while writing " + path);
}

void FfmpegWriter::muxAudio(const std::string& videoPath, const std::string& wavPath,
                            const std::string& outPath)
{
    // Takes the picture from the first input and the sound from the second, and copies the video
    // stream without encoding it again. Both input files must be complete before this call.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",   "-i",
                                     videoPath,      "-i",        wavPath, "-map", "0:v",
                                     "-map",         "1:a",       "-c:v",  "copy"};
    if (extensionOf(outPath) == "webm")
        args.insert(args.end(), {"-c:a", "libopus", "-b:a", "192k"});
    else
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k"});
    args.push_back(outPath);
    const pid_t pid = spawnFfmpeg(args, nullptr, false);
    if (pid < 0 || !waitSucceeded(pid))
        throw OutputError("ffmpeg failed to add the sound to " + outPath);
}

void FfmpegWriter::finish()
{
    if (!pipe)
        return;
    // Closing the pipe is what tells ffmpeg that the input has ended, so it has to come before the
    // wait; the other way round, both processes would wait for each other.
    std::fclose(pipe);
    // Cleared before the wait, so that if the throw below happens the destructor does not wait for
    // the same child again.
    pipe = nullptr;
    if (!waitSucceeded(child))
        throw OutputError("ffmpeg failed to write " + path);
}

namespace {
// Least significant byte first whatever the host's order: 0x12345678 is written as 78 56 34 12.
void put32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void wavHeader(std::FILE* f, int rate, uint64_t frames)
{
    // A frame is two 16-bit samples, 4 bytes; 48000 frames make 192000 data bytes.
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
    std::fwrite("RIFF", 1, 4, f);
    // This size leaves out its own field and the tag before it. The 36 covers "WAVE" (4), the
    // format chunk (24) and the data chunk's tag and size (8).
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, static_cast<uint32_t>(rate));
    put32(f, static_cast<uint32_t>(rate) * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
}
} // namespace

WavWriter::WavWriter(const std::string& path, int rate) : rateHz(rate)
{
    file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(path + ": " + std::strerror(errno));
    // Reserves the 44 header bytes with a length of zero, as the number of frames is not known
    // yet.
    wavHeader(file, rateHz, 0);
}

WavWriter::~WavWriter()
{
    finish();
}

void WavWriter::write(const int16_t* stereo, std::size_t n)
{
    // WAV is little-endian, as is every host this runs on; write bytes explicitly all the same.
    std::vector<uint8_t> bytes(n * 4);
    // n counts stereo frames, so there are 2n samples. The sample -2 is 0xFFFE and goes out as FE
    // FF.
    for (std::size_t i = 0; i < n * 2; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(stereo[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(stereo[i]) >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw OutputError(std::string("cannot write the audio: ") + std::strerror(errno));
    frames += n;
}

void WavWriter::finish()
{
    if (!file)
        return;
    // The header has a fixed length, so writing it again at the start replaces the first one
    // exactly and leaves the samples untouched. This needs a file that can seek.
    std::fseek(file, 0, SEEK_SET);
    wavHeader(file, rateHz, frames);
    std::fclose(file);
    file = nullptr;
}

} // namespace show::platform
