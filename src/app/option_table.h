// app/option_table.h - every option of the `show` program, written once.
// Owns: the table of options (names, argument, help text, section, where each applies, and how
// it sets Options) and the documents made from it: the option list of --help and the OPTIONS
// section of the man page. parseOptions reads it; the tests compare the man page, the README
// and the page's URL parameters with it. A new option is one row.
#pragma once

#include "state/run_options.h"

#include <span>
#include <string>

namespace show {

enum class OptionSection { Viewing, Exporting, Diagnostics };

// Where an option does something: a bit each.
namespace applies {
constexpr unsigned Window = 1; // the live window
constexpr unsigned Export = 2; // offline runs into files
constexpr unsigned Page = 4;   // the web page, as a URL parameter of the same name
} // namespace applies

// What parsing one option sees: the options so far, and what the checks after the whole
// command line need to know of how they were given.
struct OptionTarget {
    Options& options;
    bool screenAsked = false; // --display-rate screen, given rather than the default
};

struct OptionRow {
    const char* name;      // "--start"
    const char* shortName; // "-V", or "" for none
    const char* argument;  // what its value is called in the help ("T", "FILE"); "" for a flag
    OptionSection section;
    unsigned where; // applies::...
    const char* help;
    // Takes the value ("" for a flag) into the target; returns what is wrong with it, or "".
    std::string (*take)(OptionTarget& target, const std::string& value);
};

std::span<const OptionRow> optionTable();
// The row named `name` (its long or short name); nullptr for none.
const OptionRow* findOption(const std::string& name);

// The option list of --help under a heading for each section, viewers' first and diagnostics
// last, no line over 80 columns.
std::string optionsHelp();
// The man page's OPTIONS section, after its .SH line: .SS for each section, .TP for each option.
std::string manPageOptions();

} // namespace show
