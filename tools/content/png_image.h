// tools/content/png_image.h - reads and writes the PNG files of show-data's extract and build.
// Owns nothing between calls. A picture is either indexed (a colour table and one index a
// pixel) or plain RGB; text entries carry what the pixels cannot (a picture's header).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace show::tools {

struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<std::array<uint8_t, 3>> colourTable; // 8-bit RGB, when indexed
    std::vector<uint8_t> pixels;                     // one index, or three RGB bytes, a pixel
    std::map<std::string, std::string> text;
};

// Throws std::runtime_error with a one-line reason when the file cannot be written.
void writePng(const std::string& path, const PngImage& image);
// Throws std::runtime_error with a one-line reason for a missing, damaged or unusual file.
PngImage readPng(const std::string& path);

// The 8-bit value a 6-bit colour component is shown as, and back.
constexpr uint8_t expandComponent(uint8_t v6)
{
    return static_cast<uint8_t>(v6 << 2 | v6 >> 4);
}
static_assert(expandComponent(0) == 0 && expandComponent(63) == 255 && expandComponent(32) == 130);

} // namespace show::tools
