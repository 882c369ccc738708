// A stand-in for ffmpeg, built as "ffmpeg" in a folder of its own that the tests put first
// on PATH: where no real ffmpeg can run (a Windows build under wine) it proves how the show
// starts ffmpeg, feeds it, reads its messages and takes its exit status.
//
// It reads every input it is given ("-i -" is its standard input, "-i FILE" a file) to its end,
// then writes to its output (the last argument) one line with the bytes it read and one line
// per argument. It knows the output formats by the extensions a real ffmpeg has for the show's
// files. SHOW_STAND_IN asks it to fail:
//   fail          at once, reading nothing (exit 1)
//   stop-after=N  after reading N bytes of its standard input (exit 1)
//   exit=N        after reading everything, with status N
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int failWith(const std::string& message, int status = 1)
{
    // ffmpeg starts some lines with the part of it that speaks: the show leaves that out.
    std::fprintf(stderr, "some progress line\n[out @ 0x5555] %s\n", message.c_str());
    return status;
}

std::string extensionOf(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "-version") {
        std::printf("ffmpeg version stand-in\n");
        return 0;
    }
    const char* mode = std::getenv("SHOW_STAND_IN");
    const std::string want = mode ? mode : "";
    if (want == "fail")
        return failWith("told to fail");
    long long stopAfter = -1;
    if (want.rfind("stop-after=", 0) == 0)
        stopAfter = std::atoll(want.c_str() + 11);
    if (args.empty())
        return failWith("no output");
    const std::string out = args.back();
    const std::string ext = extensionOf(out);
    const std::string known[] = {"mp4", "mkv", "mov", "webm", "mp3", "flac", "ogg", "opus"};
    bool isKnown = false;
    for (const auto& k : known)
        isKnown = isKnown || ext == k;
    if (!isKnown)
        return failWith("Unable to choose an output format for '" + out + "'");

    long long bytes = 0;
    char buffer[65536];
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "-i")
            continue;
        const std::string& input = args[i + 1];
        std::FILE* in = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
        if (!in)
            return failWith(input + ": No such file or directory");
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            bytes += static_cast<long long>(got);
            if (in == stdin && stopAfter >= 0 && bytes >= stopAfter)
                return failWith("stopped reading after " + std::to_string(stopAfter) + " bytes");
        }
        if (in != stdin)
            std::fclose(in);
    }
    std::ofstream file(out, std::ios::binary);
    file << "read " << bytes << "\n";
    for (const auto& a : args)
        file << a << "\n";
    if (!file)
        return failWith(out + ": cannot write");
    if (want.rfind("exit=", 0) == 0)
        return failWith("exit as told", std::atoi(want.c_str() + 5));
    return 0;
}
