/*
 * Judges the music module before the show starts by reading the file whole into memory, up to a
 * fixed size, and putting moduleWarning's verdict into one printable line.
 */
#include "app/module_check.h"

#include "music/module_loader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace show {

std::string moduleWarningLine(const Options& options)
{
    std::error_code error;
    if (options.silent || !std::filesystem::is_regular_file(options.modulePath, error))
        return "";
    std::ifstream file(options.modulePath, std::ios::binary);
    std::vector<uint8_t> bytes(music::ModuleLoader::kMaxFileBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end of a short file sets the fail and end bits but not the bad bit, so only a
    // real read error stops here; gcount then gives the length to keep.
    if (file.bad())
        return "";
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    const std::string warning = music::moduleWarning(bytes);
    return warning.empty() ? ""
                           : "warning: music module \"" + options.modulePath + "\": " + warning;
}

} // namespace show
