/*
 * Turns a ViewerEnvironment into the settings path and the screenshot folder, and moves the
 * settings to and from disk. Both lookups start at one configuration folder, which also holds the
 * desktop's user-dirs.dirs. An empty path means "none" from helper to caller, so each step tests
 * for it before building on it.
 */
#include "frontends/viewer_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace show::frontends {

namespace fs = std::filesystem;

namespace {

std::string envOr(const char* name)
{
    // getenv gives null for an unset name, which a std::string must not be built from; unset and
    // empty become the same.
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path configFolder(const ViewerEnvironment& env)
{
    if (!env.configHome.empty())
        return env.configHome;
    if (!env.home.empty())
        return fs::path(env.home) / ".config";
    return {};
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, with $HOME put in; empty when unnamed.
fs::path picturesFolder(const ViewerEnvironment& env)
{
    const fs::path config = configFolder(env);
    if (config.empty())
        return {};
    std::ifstream file(config / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // An empty line fails the prefix test first, so back() is never called on it.
        if (line.rfind(key, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // With home "/home/ann", "$HOME/Pictures" loses its first 5 characters and becomes
        // "/home/ann/Pictures".
        if (value.rfind("$HOME", 0) == 0)
            value = env.home + value.substr(5);
        // A folder the desktop has turned off is set to the home folder itself.
        if (value.empty() || fs::path(value) == fs::path(env.home))
            return {};
        return value;
    }
    return {};
}

// Tried, as permission bits tell nothing of a read-only mount or of another user's rights.
bool writable(const fs::path& folder)
{
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return false;
    const fs::path probe = folder / ".show-can-write";
    // The temporary stream closes at the end of this statement, so the probe is closed before it
    // is removed.
    const bool made = std::ofstream(probe).good();
    fs::remove(probe, error);
    return made;
}

} // namespace

ViewerEnvironment ViewerEnvironment::fromProcess()
{
    std::error_code error;
    // On failure the path is empty, which writable() turns down.
    return {envOr("XDG_CONFIG_HOME"), envOr("HOME"), fs::current_path(error)};
}

fs::path settingsFile(const ViewerEnvironment& env)
{
    const fs::path config = configFolder(env);
    return config.empty() ? fs::path() : config / "show" / "viewer.conf";
}

ViewerSettings readSettings(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    // A file that did not open leaves the text empty, and parsing that yields the defaults.
    text << in.rdbuf();
    return parseViewerSettings(text.str());
}

void writeSettings(const fs::path& file, const ViewerSettings& settings)
{
    if (file.empty())
        return;
    std::error_code error;
    // A failure here shows up as a stream that does not open below, where the write then does
    // nothing.
    fs::create_directories(file.parent_path(), error);
    std::ofstream(file) << formatViewerSettings(settings);
}

ScreenshotFolder screenshotFolder(const ViewerEnvironment& env)
{
    const fs::path pictures = picturesFolder(env);
    if (writable(pictures))
        return {pictures, ""};
    if (writable(env.currentFolder))
        return {env.currentFolder, ""};
    std::string why = "Screenshot not saved: ";
    why += pictures.empty() ? "no pictures folder"
                            : "the pictures folder " + pictures.string() + " cannot be written";
    return {{},
            why + ", and the current folder " + env.currentFolder.string() + " cannot be written"};
}

} // namespace show::frontends
