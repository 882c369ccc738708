// app/options.h - the command line of the `show` program.
// Owns: nothing; parses arguments into Options, by the table of app/option_table, for the entry
// point (and for the web page, whose URL parameters become the same arguments).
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
// All of --help: what the program does, the options (app/option_table) and the keys.
std::string usageText();
// The keys while the show plays, after the options in --help and the README.
std::string keysHelp();
// The files each output writes, from the table of formats (export/output_formats.h).
std::string formatsHelp();

} // namespace show
