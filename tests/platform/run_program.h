// tests/platform/run_program.h - starting the show's own programs from a test, with no shell in
// between, so that the same test runs on POSIX systems and on Windows. A cross build's programs
// run through its emulator (SHOW_RUN_PREFIX).
#pragma once

#include "platform/host_os.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace show::tests {

struct ProgramRun {
    int status = -1;    // the exit status, -1 when the program was killed
    std::string output; // as written, byte for byte
    std::string errors; // as text
};

using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs the program (argv[0]) to its end, with an empty standard input.
inline ProgramRun runProgram(const std::vector<std::string>& argv,
                             const EnvironmentChanges& environment = {})
{
    std::vector<std::string> all;
    std::istringstream prefix(SHOW_RUN_PREFIX);
    for (std::string word; prefix >> word;)
        all.push_back(word);
    all.insert(all.end(), argv.begin(), argv.end());
    platform::ChildProcess child(
        {.argv = all, .environment = environment, .feedInput = false, .keepOutput = true});
    ProgramRun run;
    run.status = child.wait();
    run.output = child.output();
    // Read as text: a Windows program's line ends (\r\n) are \n here.
    for (const char c : child.errors())
        if (c != '\r')
            run.errors.push_back(c);
    return run;
}

// Sets (or with nullopt removes) a variable of this process's environment, which the programs
// it starts inherit, and PATH is where they are looked up.
inline void setEnvironment(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

// The stand-in ffmpeg's folder first on PATH while one exists (stand_in_ffmpeg.cpp), its mode
// (SHOW_STAND_IN) as given.
class StandInFfmpeg {
public:
    StandInFfmpeg() : path(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
#ifdef _WIN32
        const char separator = ';';
#else
        const char separator = ':';
#endif
        setEnvironment("PATH", std::string(SHOW_STAND_IN_DIR) + separator + path);
    }
    ~StandInFfmpeg()
    {
        setEnvironment("PATH", path);
        setEnvironment("SHOW_STAND_IN", std::nullopt);
    }
    StandInFfmpeg(const StandInFfmpeg&) = delete;
    StandInFfmpeg& operator=(const StandInFfmpeg&) = delete;
    void mode(const std::string& m)
    {
        setEnvironment("SHOW_STAND_IN", m);
    }

private:
    std::string path;
};

} // namespace show::tests
