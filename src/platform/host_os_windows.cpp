#include "platform/host_os.h"

#define WIN32_LEAN_AND_MEAN
#define PSAPI_VERSION 2 // GetProcessMemoryInfo from kernel32
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <fcntl.h>
#include <io.h>

namespace show::platform {

namespace {

std::wstring wide(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of zero as an error. With a length given it counts no
    // terminator, so n is exactly the size of the result.
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string systemMessage(DWORD error)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages usually end in a full stop and a line break, which do not belong inside a
    // longer message.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return out;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless they stand before a quote.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

bool sameName(const std::wstring& a, const std::wstring& b)
{
    // Windows ignores case in variable names: a change to PATH must also replace an entry spelled
    // Path.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment with the request's changes, as a block for CreateProcessW.
std::wstring environmentFor(const ProcessRequest& request)
{
    std::vector<std::wstring> all;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
        all.emplace_back(e);
    FreeEnvironmentStringsW(block);
    for (const auto& change : request.environment) {
        const std::wstring name = wide(change.first);
        const std::optional<std::string>& value = change.second;
        std::erase_if(all, [&](const std::wstring& v) {
            // Entries such as "=C:=C:\..." start with '=': their name is not before it.
            const auto eq = v.find(L'=', 1);
            return eq != std::wstring::npos && sameName(v.substr(0, eq), name);
        });
        if (value)
            all.push_back(name + L"=" + wide(*value));
    }
    // Each entry ends in a null and one more ends the block: A=1 and B=2 become A=1\0B=2\0\0.
    std::wstring out;
    for (const auto& v : all)
        out += v + L'\0';
    out += L'\0';
    return out;
}

// An unnamed file: deleted when its last handle closes; `inherit` lets a child write to it.
HANDLE temporaryHandle(bool inherit)
{
    wchar_t dir[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, dir) == 0)
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, inherit ? TRUE : FALSE};
    // Two calls within one clock tick build the same first name; while that file exists CREATE_NEW
    // refuses it, and the next n is tried. Any other error ends the search at once, leaving
    // GetLastError() for the caller.
    for (unsigned n = 0; n < 1000; ++n) {
        const std::wstring name = std::wstring(dir) + L"show-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount() + n) + L".tmp";
        HANDLE h =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    return INVALID_HANDLE_VALUE;
}

std::string readWhole(HANDLE file)
{
    std::string all;
    if (file == INVALID_HANDLE_VALUE)
        return all;
    LARGE_INTEGER zero{};
    // The child writes through the same file object and moves the same position; going back to the
    // start lets each call return everything.
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    char buffer[4096];
    for (DWORD got = 0; ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0;)
        all.append(buffer, got);
    return all;
}

HANDLE nullHandle(DWORD access)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                       nullptr);
}

void closeHandle(HANDLE& h)
{
    if (h != INVALID_HANDLE_VALUE && h != nullptr)
        CloseHandle(h);
    // Makes a second close do nothing, and lets write() see that the input has ended.
    h = INVALID_HANDLE_VALUE;
}

} // namespace

struct ChildProcess::Handles {
    HANDLE process = INVALID_HANDLE_VALUE;
    HANDLE input = INVALID_HANDLE_VALUE; // the write end of a pipe to its standard input
    HANDLE errors = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    ~Handles()
    {
        closeHandle(input);
        closeHandle(errors);
        closeHandle(output);
        closeHandle(process);
    }
};

ChildProcess::ChildProcess(const ProcessRequest& request) : handles(std::make_unique<Handles>())
{
    const std::string program = request.argv.empty() ? "" : request.argv[0];
    const auto fail = [&](DWORD error) {
        throw ProcessError("cannot start " + program + ": " + systemMessage(error));
    };
    // The child's ends are inheritable, ours are not.
    HANDLE childInput = INVALID_HANDLE_VALUE, childOutput = INVALID_HANDLE_VALUE;
    // Closes our copies of the child's ends on success and on a throw alike. Were the read end of
    // the pipe left open here, write() would not notice that the child had gone.
    struct Closer {
        HANDLE& a;
        HANDLE& b;
        ~Closer()
        {
            closeHandle(a);
            closeHandle(b);
        }
    } closer{childInput, childOutput};
    if (request.feedInput) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&childInput, &handles->input, &sa, 1 << 16))
            fail(GetLastError());
        // CreatePipe made both ends inheritable. A child that held the write end too would never
        // see the end of its input.
        SetHandleInformation(handles->input, HANDLE_FLAG_INHERIT, 0);
    } else {
        childInput = nullHandle(GENERIC_READ);
    }
    handles->errors = temporaryHandle(true);
    if (handles->errors == INVALID_HANDLE_VALUE)
        fail(GetLastError());
    if (request.keepOutput) {
        handles->output = temporaryHandle(true);
        if (handles->output == INVALID_HANDLE_VALUE)
            fail(GetLastError());
    } else {
        childOutput = nullHandle(GENERIC_WRITE);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = request.keepOutput ? handles->output : childOutput;
    startup.hStdError = handles->errors;
    // Windows passes one string, not a list: the arguments ffmpeg, -i and a b become ffmpeg -i "a
    // b".
    std::wstring commandLine;
    for (const auto& arg : request.argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(arg));
    std::wstring environment = environmentFor(request);
    PROCESS_INFORMATION info{};
    // With no application name given, the first word of the command line is looked up on PATH.
    // CreateProcessW may write into that line, so it has to be a modifiable buffer.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info))
        fail(GetLastError());
    CloseHandle(info.hThread);
    // Kept open for wait(), which can read the exit code from it even after the program has ended.
    handles->process = info.hProcess;
    // Only the child holds these now: our copies would keep its input open and let the
    // temporary files be written after it ends.
    if (request.keepOutput)
        SetHandleInformation(handles->output, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(handles->errors, HANDLE_FLAG_INHERIT, 0);
}

ChildProcess::~ChildProcess()
{
    wait();
}

bool ChildProcess::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (handles->input == INVALID_HANDLE_VALUE)
            return false;
        DWORD sent = 0;
        // WriteFile counts in 32 bits, so large sizes go out in pieces: 2.5 MiB as 1, 1 and 0.5
        // MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
        // A reader that has gone is ERROR_NO_DATA or ERROR_BROKEN_PIPE here, never a signal.
        if (!WriteFile(handles->input, bytes, chunk, &sent, nullptr))
            return false;
        bytes += sent;
        size -= sent;
    }
    return true;
}

int ChildProcess::wait()
{
    if (status)
        return *status;
    // A child that reads to the end of its input would otherwise never exit, and the wait below
    // would never return.
    closeHandle(handles->input);
    DWORD code = 0;
    if (handles->process == INVALID_HANDLE_VALUE ||
        WaitForSingleObject(handles->process, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handles->process, &code))
        status = -1;
    else // an exception that ended it (0xC0000005 and the like) is its being killed
        status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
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
    FILETIME created, ended, kernel, user;
    ProcessUsage usage;
    if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
        const auto seconds = [](const FILETIME& t) {
            // A FILETIME counts units of 100 ns in two 32-bit halves: 15,000,000 of them are 1.5
            // s.
            return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
        };
        usage.cpuSeconds = seconds(kernel) + seconds(user);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        usage.peakMiB = memory.PeakWorkingSetSize / (1024.0 * 1024.0);
    return usage;
}

namespace {
// The console calls its handlers with no argument of ours: the one StopRequests that holds
// the requests is found here.
std::atomic<std::atomic<bool>*> stopTarget{nullptr};

// Runs on a thread the system makes, so it touches nothing but atomics. TRUE marks the event as
// handled, which keeps the default handler from ending the process on Ctrl+C.
BOOL WINAPI consoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (std::atomic<bool>* held = stopTarget.load())
        held->store(true);
    return TRUE;
}
} // namespace

// Empty and not allocated here, but unique_ptr's destructor still needs the complete type.
struct StopRequests::Watch {};

StopRequests::StopRequests()
{
    stopTarget.store(&held);
    // A program of the GUI subsystem starts with Ctrl+C ignored, as one without a console.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(consoleControl, TRUE);
}

StopRequests::~StopRequests()
{
    SetConsoleCtrlHandler(consoleControl, FALSE);
    stopTarget.store(nullptr);
}

std::optional<std::string> missingDesktop()
{
    return std::nullopt;
}

bool hasGpuDevice()
{
    return true;
}

const char* nullDevice()
{
    return "NUL";
}

void lineBuffered(std::FILE* file)
{
    std::setvbuf(file, nullptr, _IONBF, 0);
}

void binaryStandardOutput()
{
    // In text mode the runtime would write each \n as \r\n and spoil binary data.
    _setmode(_fileno(stdout), _O_BINARY);
}

std::filesystem::path executablePath()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut; the buffer then doubles, from
        // 260 to 520 characters and so on, until it fits.
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

std::optional<uint64_t> fileSize(std::FILE* file)
{
    const __int64 size = _filelengthi64(_fileno(file));
    if (size < 0)
        return std::nullopt;
    return static_cast<uint64_t>(size);
}

std::filesystem::path newTemporaryFile(const std::string& suffix)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    for (unsigned n = 0; n < 1000; ++n) {
        const std::filesystem::path name =
            dir / ("show-" + std::to_string(GetCurrentProcessId()) + "-" +
                   std::to_string(GetTickCount() + n) + suffix);
        // CREATE_NEW tests and creates the name in one step, so two programs cannot end up with
        // the same file. A name already taken leads to the next n; other errors throw.
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            throw ProcessError(name.string() + ": " + systemMessage(GetLastError()));
    }
    throw ProcessError(dir.string() + ": no new temporary file could be made");
}

namespace {
// A handle that leads somewhere: a GUI program started without redirection has none (null), and
// one the system could not say what it is leads nowhere either.
bool leadsSomewhere(DWORD which)
{
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// A program started with its streams redirected and no console to attach to (by a script, or
// from a Unix shell under wine, which turns the shell's Ctrl+C into the console's Ctrl+C event
// of a program with a console only) gets one of its own, its window hidden, so that Ctrl+C
// still reaches StopRequests. Its streams stay the redirected ones.
void ownHiddenConsole()
{
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE kept[3];
    for (int i = 0; i < 3; ++i)
        kept[i] = GetStdHandle(which[i]);
    if (!AllocConsole())
        return;
    if (const HWND window = GetConsoleWindow())
        ShowWindow(window, SW_HIDE);
    for (int i = 0; i < 3; ++i)
        SetStdHandle(which[i], kept[i]);
}
} // namespace

// CreateProcessW looks in the program's own folder first, then on PATH.
const char* ffmpegHint()
{
    return "put ffmpeg.exe on PATH or beside show.exe";
}

bool connectStandardStreams()
{
    const bool input = leadsSomewhere(STD_INPUT_HANDLE);
    const bool output = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool errors = leadsSomewhere(STD_ERROR_HANDLE);
    // Attached even when every stream is redirected: the console's Ctrl+C reaches the
    // processes attached to it only.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (input && output && errors)
            ownHiddenConsole();
        return errors;
    }
    // The C runtime's streams of a GUI program are not open: each is opened on the console, and
    // the system's handle set to it too, for what reads the handle rather than the stream.
    const auto reopen = [](std::FILE* stream, const char* device, const char* mode, DWORD which) {
        if (std::freopen(device, mode, stream))
            SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    };
    if (!input)
        reopen(stdin, "CONIN$", "r", STD_INPUT_HANDLE);
    if (!output)
        reopen(stdout, "CONOUT$", "w", STD_OUTPUT_HANDLE);
    if (!errors) {
        reopen(stderr, "CONOUT$", "w", STD_ERROR_HANDLE);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    return true;
}

bool systemErrorBox(const std::string& title, const std::string& text)
{
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR);
    return true;
}

} // namespace show::platform
