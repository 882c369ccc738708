// frontends/viewer_files.h - where the native viewer keeps its settings and puts its screenshots.
// Owns: nothing past a call: the settings file ($XDG_CONFIG_HOME/show/viewer.conf, or
// ~/.config/show/viewer.conf), read and written whole; the folder screenshots go to (the
// desktop's pictures folder as user-dirs.dirs names it, else the current folder where it can be
// written) and the one-line reason when there is none. The environment comes in as values, so
// that tests give their own; the entry point and the SDL window call these.
#pragma once

#include "frontends/viewer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace show::frontends {

// The environment these read: $XDG_CONFIG_HOME, $HOME and the current folder (empty: unset).
struct ViewerEnvironment {
    std::string configHome;
    std::string home;
    std::filesystem::path currentFolder;
    static ViewerEnvironment fromProcess();
};

// Empty where neither $XDG_CONFIG_HOME nor $HOME is set.
std::filesystem::path settingsFile(const ViewerEnvironment& env);
// The defaults where the file is missing or unreadable.
ViewerSettings readSettings(const std::filesystem::path& file);
// Quietly nothing on failure: a setting that is not kept is no reason to stop the show.
void writeSettings(const std::filesystem::path& file, const ViewerSettings& settings);

struct ScreenshotFolder {
    std::filesystem::path folder; // empty: none
    std::string whyNone;          // then: why, one line
};
ScreenshotFolder screenshotFolder(const ViewerEnvironment& env);

} // namespace show::frontends
