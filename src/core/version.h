// core/version.h - what `show --version` and `show-data --version` print: the CMake project's
// version, the git description of the tree it was built from (where it was built from one), and
// the licence.
#pragma once

#include "core/build_version.h"

#include <string>

namespace show {

inline std::string versionText(const std::string& program)
{
    std::string text = program + " " SHOW_VERSION;
    if (*SHOW_GIT_DESCRIPTION)
        text += " (" SHOW_GIT_DESCRIPTION ")";
    return text + "\nLicence: MIT. There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace show
