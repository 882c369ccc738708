// app/module_check.h - the warning said before a show plays a module the player will not read as
// one. Owns nothing; the program's entry point and the web page's call it once a show, before it
// starts (the player itself runs once for every machine a show uses).
#pragma once

#include "state/run_options.h"

#include <string>

namespace show {

// "warning: music module "PATH": WHY" for the module `options` name, or empty: none to say
// (a module read as intended, a silent show, or a file that cannot be opened, which the player
// says itself).
std::string moduleWarningLine(const Options& options);

} // namespace show
