#pragma once
// platform/host_os.h - what the program asks of the operating system beyond the C++ library:
// starting another program (ffmpeg, and in tests the show's own programs) with pipes and no
// shell, its own CPU time and memory, stop requests from the terminal, and what the display and
// the output streams are like. One implementation for POSIX systems (host_os_posix.cpp) and one
// for Windows (host_os_windows.cpp); the build picks one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace show::platform {

// A program that could not be started; what() says why, in the system's words.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ProcessRequest {
    std::vector<std::string> argv; // argv[0] is looked up on PATH unless it names a path
    // Set on top of this process's environment; a value of nullopt removes the variable.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    bool feedInput = false;  // write() feeds its standard input; else it reads an empty one
    bool keepOutput = false; // output() holds its standard output; else it is thrown away
};

// One run of another program. Its standard error is kept (in an unnamed temporary file, so that
// a talkative program never blocks on it) for errors().
class ChildProcess {
public:
    explicit ChildProcess(const ProcessRequest& request); // throws ProcessError
    ~ChildProcess();                                      // ends its input and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Feeds its standard input. False once it has stopped reading: a failed write, never a
    // signal that would end this program.
    bool write(const void* data, std::size_t size);
    // Ends its input (it sees the end of the stream) and waits for it to end. Its exit status,
    // or -1 when it was killed; the same on every later call.
    int wait();
    // Complete once wait() has returned.
    std::string errors() const;
    std::string output() const;

    struct Handles; // the system's own
private:
    std::unique_ptr<Handles> handles;
    std::optional<int> status;
};

// CPU time (user and system) and peak memory of this process so far.
struct ProcessUsage {
    double cpuSeconds = 0;
    double peakMiB = 0;
};
ProcessUsage processUsage();

// While one exists, the terminal's requests to stop (SIGINT and SIGTERM; on Windows the
// console's Ctrl+C, Ctrl+Break and close) are caught and held, not obeyed: the live show reads
// them and ends as with Escape. On POSIX systems every thread started after it blocks those
// signals, and one thread of its own waits for them.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;
    bool requested() const { return held.load(); }

    struct Watch; // the system's own
private:
    std::atomic<bool> held{false};
    std::unique_ptr<Watch> watch;
};

// Why no desktop display is to be expected (X11 and Wayland systems say so in their
// environment), or nullopt where one may be there.
std::optional<std::string> missingDesktop();
// Whether a GPU is there to render with; without one, SDL's software renderer is far cheaper
// than OpenGL emulated on the CPU.
bool hasGpuDevice();
// The file that reads empty and takes any write ("/dev/null").
const char* nullDevice();
// Writes to standard output go out byte for byte (no newline translation).
void binaryStandardOutput();
// Each line written to the file goes out when it ends, so that another program can read it while
// this one goes on. (The Windows C runtime takes _IOLBF for full buffering: there every write
// goes out at once.)
void lineBuffered(std::FILE* file);
// This program's own file (empty when the system does not say).
std::filesystem::path executablePath();
// The size of an open file, counted in 64 bits (`long`, which ftell gives, has 32 on Windows).
std::optional<uint64_t> fileSize(std::FILE* file);
// A new empty file in the temporary directory, its name ending in `suffix`.
std::filesystem::path newTemporaryFile(const std::string& suffix);

// How a user of this system gets ffmpeg, for the message that says it is missing: "install it
// (apt-get install ffmpeg)", or on Windows where the show looks for ffmpeg.exe.
const char* ffmpegHint();
// Leads the standard streams that lead nowhere to the console of the program that started this
// one, if it has one: a Windows program of the GUI subsystem (no console window opens when it
// is double-clicked) has none of its own, and only redirected streams. Streams redirected to a
// file or a pipe stay as they are. Attached to that console, it gets its Ctrl+C (StopRequests).
// Returns whether standard error now leads somewhere (false: started from Explorer or a shortcut,
// where only a message box is seen). Elsewhere nothing to do: true.
bool connectStandardStreams();
// The system's own message box with `text`, for an error that stops the program; false where the
// system has none of its own (POSIX systems: SDL's is used there).
bool systemErrorBox(const std::string& title, const std::string& text);

} // namespace show::platform
