// tools/content/data_tool.h - what show-data does with a "data" file: lists, checks, extracts
// every image as PNG in the colours the show gives it, and builds a file back from such PNGs.
// Owns a SmoothUpscaler (the show's own) for the 80x60 frames. show-data's commands call it;
// every failure is a std::runtime_error whose text is one line for the user.
#pragma once

#include "content/data_layout.h"
#include "content/png_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace show {
struct ShowState;
namespace pictures {
class SmoothUpscaler;
}
} // namespace show

namespace show::tools {

class DataTool {
public:
    DataTool();
    ~DataTool();
    DataTool(const DataTool&) = delete;
    DataTool& operator=(const DataTool&) = delete;

    // One line per image: offset, compressed size, decoded size against its kind's, room left.
    std::string info(const std::vector<uint8_t>& data);
    // Writes one PNG per image into dir (created if needed).
    void extract(const std::vector<uint8_t>& data, const std::string& dir);
    // Reads the PNGs that extract writes and compresses them into a "data" file.
    std::vector<uint8_t> build(const std::string& dir);

    // The PNG of one decoded image, and the decoded image of a PNG (for the slot's kind).
    PngImage toPng(const ImageSlot& slot, const std::vector<uint8_t>& decoded);
    std::vector<uint8_t> fromPng(const ImageSlot& slot, const PngImage& png,
                                 const std::string& name);

    // The file name extract gives a slot: "res02.png", "res13-007.png".
    static std::string fileName(const ImageSlot& slot);

private:
    std::vector<uint8_t> smoothLevels(const std::vector<uint8_t>& frame);

    std::unique_ptr<ShowState> state;
    std::unique_ptr<pictures::SmoothUpscaler> upscaler;
};

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace show::tools
