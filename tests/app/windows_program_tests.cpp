// The Windows program as Explorer sees it: of the GUI subsystem (no console window opens on a
// double click), with its icon and the version details of its Properties, the CMake project's
// version. Read from show.exe itself with the system's own resource functions.
#include "core/version.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace show {
namespace {

const char* const kProgram = SHOW_BINARY_DIR "/show.exe";

TEST(WindowsProgram, IsOfTheGuiSubsystem)
{
    std::ifstream in(kProgram, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 512u);
    const auto word = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    // The PE header's offset is at 0x3C; the optional header follows its 24 bytes, and the
    // subsystem is at 68 into it.
    const uint32_t pe = word(0x3C) | word(0x3E) << 16;
    ASSERT_EQ(std::string(bytes.data() + pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(word(pe + 24 + 68), static_cast<uint32_t>(IMAGE_SUBSYSTEM_WINDOWS_GUI));
}

TEST(WindowsProgram, HasItsIconAndVersion)
{
    HMODULE program = LoadLibraryExA(kProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14)), nullptr)
        << "no icon group";
    HICON icon =
        static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr) << "no 32 px icon";
    if (icon)
        DestroyIcon(icon);
    FreeLibrary(program);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(kProgram, &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(kProgram, 0, size, info.data()));
    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT length = 0;
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value),
                              &length) &&
                       value
                   ? std::string(value)
                   : std::string();
    };
    EXPECT_EQ(text("ProductVersion"), SHOW_VERSION);
    EXPECT_EQ(text("FileVersion"), SHOW_VERSION);
    EXPECT_EQ(text("OriginalFilename"), "show.exe");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, SHOW_VERSION);
}

} // namespace
} // namespace show
