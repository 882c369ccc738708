// Where the native viewer keeps its settings and puts its screenshots, in folders of the test's
// own: the settings file read back as written, and the screenshot folder chosen from the
// desktop's pictures folder, the current folder, or a one-line reason.
#include "frontends/viewer_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace show::frontends {
namespace {

namespace fs = std::filesystem;

// Runs the viewer's file handling against real folders under the test's temporary directory. Each
// test starts from an emptied folder and passes its paths in an environment structure, so the
// user's own settings and pictures are not involved. The settings test goes from choosing the path
// to writing and reading the file. The screenshot test rewrites the desktop's folder list before
// each lookup, and ends with cases where no folder can be written.
fs::path freshFolder(const std::string& name)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("viewer-files-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(ViewerFiles, SettingsLiveInTheConfigFolderAndReadBackAsWritten)
{
    const fs::path home = freshFolder("home");
    EXPECT_EQ(settingsFile({.configHome = "", .home = home.string(), .currentFolder = {}}),
              home / ".config" / "show" / "viewer.conf");
    EXPECT_EQ(settingsFile({.configHome = "/cfg", .home = home.string(), .currentFolder = {}}),
              fs::path("/cfg/show/viewer.conf"));
    // With neither a config folder nor a home there is nowhere to keep settings, and the path
    // comes back empty.
    EXPECT_TRUE(settingsFile({}).empty());

    const fs::path file = home / ".config" / "show" / "viewer.conf";
    // A missing file reads as the defaults and is no error.
    EXPECT_EQ(readSettings(file), ViewerSettings{}) << "none kept yet";
    const ViewerSettings kept{.volume = 40, .muted = true, .captions = true, .fullScreen = false};
    writeSettings(file, kept); // the folders are made on the way
    EXPECT_EQ(readSettings(file), kept);
}

TEST(ViewerFiles, ScreenshotsGoToThePicturesFolderElseTheCurrentOneElseSaySo)
{
    const fs::path home = freshFolder("shots");
    const fs::path config = home / "config";
    const fs::path pictures = home / "Pictures";
    const fs::path current = home / "here";
    fs::create_directories(config);
    fs::create_directories(current);
    const ViewerEnvironment env{config.string(), home.string(), current};
    const auto names = [&](const std::string& line) {
        // The temporary stream truncates the old list and is closed at the end of the statement,
        // so the lookup that follows reads a complete file with one entry.
        std::ofstream(config / "user-dirs.dirs") << "# made by the desktop\n" << line << "\n";
    };
    struct Case {
        const char* what;
        std::string line;
        bool makePictures;
        fs::path want;
    };
    const Case cases[] = {
        {"no user-dirs entry", "", false, current},
        {"the pictures folder, with $HOME", "XDG_PICTURES_DIR=\"$HOME/Pictures\"", true, pictures},
        {"named but not there", "XDG_PICTURES_DIR=\"$HOME/Pictures\"", false, current},
        {"turned off: the home folder itself", "XDG_PICTURES_DIR=\"$HOME\"", false, current},
        {"an absolute path", "XDG_PICTURES_DIR=\"" + pictures.string() + "\"", true, pictures},
    };
    for (const Case& c : cases) {
        // An earlier case may have made the folder, which would spoil the cases that need it
        // missing.
        fs::remove_all(pictures);
        if (c.makePictures)
            fs::create_directories(pictures);
        names(c.line);
        const ScreenshotFolder got = screenshotFolder(env);
        EXPECT_EQ(got.folder, c.want) << c.what;
        EXPECT_EQ(got.whyNone, "") << c.what;
        // Finding out whether a folder can be written may leave a file behind; none may remain
        // beside the user's pictures.
        EXPECT_FALSE(fs::exists(c.want / ".show-can-write")) << c.what << ": the probe stays";
    }
    // Nowhere to write: one line that says why.
    fs::remove_all(pictures);
    const ViewerEnvironment nowhere{config.string(), home.string(), home / "gone"};
    const std::string gone = " the current folder " + (home / "gone").string();
    // The list still holds the last case's absolute path, and that folder has just been removed,
    // so the reason names both folders.
    EXPECT_EQ(screenshotFolder(nowhere).whyNone, "Screenshot not saved: the pictures folder " +
                                                     pictures.string() + " cannot be written, and" +
                                                     gone + " cannot be written");
    // Without an entry the first half of the reason changes, as there is no folder to name.
    names("");
    const ScreenshotFolder none = screenshotFolder(nowhere);
    EXPECT_TRUE(none.folder.empty());
    EXPECT_EQ(none.whyNone,
              "Screenshot not saved: no pictures folder, and" + gone + " cannot be written");
}

} // namespace
} // namespace show::frontends
