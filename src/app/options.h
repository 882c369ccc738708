// app/options.h - the command line of the `show` program.
// Owns: nothing; parses arguments into Options for the entry point (and for the web page,
// whose URL parameters become the same arguments).
#pragma once

#include "state/run_options.h"

#include <string>
#include <vector>

namespace show {

struct ParsedOptions {
    Options options;
    std::string error; // not empty: what is wrong with the command line
};

ParsedOptions parseOptions(const std::vector<std::string>& args);
std::string usageText();

} // namespace show
