// tests/platform/run_program.h - starting the show's own programs from a test, with no shell in
// between, so that the same test runs on POSIX systems and on Windows. A cross build's programs
// run through its emulator (SHOW_RUN_PREFIX).
#pragma once

#include "platform/host_os.h"

#include <sstream>
#include <string>
#include <vector>

namespace show::tests {

struct ProgramRun {
    int status = -1; // the exit status, -1 when the program was killed
    std::string output;
    std::string errors;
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
    run.errors = child.errors();
    return run;
}

} // namespace show::tests
