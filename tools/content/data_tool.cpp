/*
 * Converts a data file to a folder of PNGs and back, and lists what a file holds. Extracting
 * checks the file, decodes it in show order and gives each image the colours the show displays;
 * building maps the colours back to values, compresses them and lays out a new file. shownColours
 * serves both directions, which is what makes an unedited PNG return to the same values. Small
 * smoothed frames are stored enlarged, so building has to undo the smoothing and then prove the
 * result by smoothing it again.
 */
#include "content/data_tool.h"

#include "content/content.h"
#include "core/show_state.h"
#include "display/palette_data.h"
#include "pictures/frame_decoder.h"
#include "pictures/smooth_upscaler.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace show::tools {

namespace {

using pictures::ImageKind;
using Colour = std::array<uint8_t, 3>;

constexpr std::size_t kPictureHeader = 10;
constexpr std::size_t kPicturePixels = 778; // header and 256 three-byte entries
constexpr int kShownPictureColours = 127;   // entries 0..126; value 127 shows white

Colour grey6(int level)
{
    const uint8_t v = expandComponent(static_cast<uint8_t>(level));
    return {v, v, v};
}

std::string hex(const uint8_t* bytes, std::size_t count)
{
    std::string out;
    // Room for two digits and the terminating zero that snprintf adds.
    char two[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Fills `out` from hex text of exactly out.size() bytes; false if it is anything else.
bool unhex(const std::string& text, std::vector<uint8_t>& out)
{
    // With the length settled first, each two-character read below stays inside the text. On a
    // later failure `out` may be partly filled, so callers must not use it.
    if (text.size() != out.size() * 2)
        return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned v = 0;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &v) != 1)
            return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -5 gives -2, not -1.
// unsmooth needs this because the differences it divides can be negative.
int floorDiv4(int v)
{
    return v >= 0 ? v / 4 : -((-v + 3) / 4);
}

// The colours the show gives a slot's values, in value order.
std::vector<Colour> shownColours(const ImageSlot& slot, const std::vector<uint8_t>& picturePalette)
{
    std::vector<Colour> table;
    switch (slot.kind) {
    case ImageKind::HalfResFrame:
        // The sixteen values are spread over levels 0, 4, 8 up to 60.
        for (int k = 0; k < 16; ++k)
            table.push_back(grey6(4 * k));
        break;
    case ImageKind::QuarterResFrame:
        // Smoothing produces 61 levels, so these frames have a longer table than their 16 source
        // values suggest.
        for (int j = 0; j <= 60; ++j)
            table.push_back(grey6(j));
        break;
    case ImageKind::ScreenImage: {
        // Resources up to 6 are shown with the first palette, later ones with the second.
        const auto& palette = slot.resource <= 6 ? display::PaletteA : display::PaletteB;
        for (int i = 0; i < 256; ++i)
            table.push_back({expandComponent(palette[3 * i]), expandComponent(palette[3 * i + 1]),
                             expandComponent(palette[3 * i + 2])});
        break;
    }
    case ImageKind::PalettedPicture:
        // Only the low six bits of each stored component count towards the colour. The table ends
        // up with 128 entries, the last being the white added after the loop.
        for (int i = 0; i < kShownPictureColours; ++i)
            table.push_back({expandComponent(picturePalette[3 * i] & 63),
                             expandComponent(picturePalette[3 * i + 1] & 63),
                             expandComponent(picturePalette[3 * i + 2] & 63)});
        table.push_back({255, 255, 255});
        break;
    }
    return table;
}

// The value of each pixel: an index whose colour is the show's own stays as it is; any other
// colour must be one of the show's.
std::vector<uint8_t> valuesOf(const PngImage& png, const std::vector<Colour>& table,
                              const std::string& name, const std::string& what)
{
    std::map<Colour, uint8_t> valueOf;
    // Runs backwards so that, when several values share a colour, the lowest one is written last
    // and wins.
    for (std::size_t i = table.size(); i-- > 0;)
        valueOf[table[i]] = static_cast<uint8_t>(i);
    std::vector<uint8_t> values(static_cast<std::size_t>(png.width) * png.height);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Colour c;
        if (png.indexed) {
            const uint8_t index = png.pixels[i];
            if (index >= png.colourTable.size())
                throw std::runtime_error(name + ": pixel index " + std::to_string(index) +
                                         " is outside its colour table");
            c = png.colourTable[index];
            // Keeps the exact value where colours repeat. If values 5 and 9 look alike, an indexed
            // pixel 9 stays 9, while the colour lookup below would turn it into 5.
            if (index < table.size() && table[index] == c) {
                values[i] = index;
                continue;
            }
        } else {
            // Without a colour table, the pixels are three bytes each.
            c = {png.pixels[3 * i], png.pixels[3 * i + 1], png.pixels[3 * i + 2]};
        }
        const auto found = valueOf.find(c);
        if (found == valueOf.end())
            throw std::runtime_error(
                name + ": colour (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                std::to_string(c[2]) + ") at (" + std::to_string(i % png.width) + ", " +
                std::to_string(i / png.width) + ") is not one the show can show for " + what);
        values[i] = found->second;
    }
    return values;
}

// Packs the first value of each pair into the high nibble: 3 and 12 become 48 + 12 = 60. Values
// must be at most 15, or they would spill into their neighbour.
std::vector<uint8_t> packPairs(const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> bytes(values.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(values[2 * i] << 4 | values[2 * i + 1]);
    return bytes;
}

// The 80x60 levels (0..15) whose smoothing gives `out` (320x240 levels 0..60): rows 4r+3 of
// the output are the blended-across rows, whose every fourth byte is a source pixel; row 0
// and column 0 follow from the first blend step. Unsure values are checked by the caller.
std::vector<uint8_t> unsmooth(const std::vector<uint8_t>& out)
{
    auto o = [&](int x, int y) {
        return static_cast<int>(out[static_cast<std::size_t>(y) * 320 + x]);
    };
    // Grid row r is output row 4r - 1, so rows 1 to 59 are output rows 3 to 235.
    auto grid = [&](int r, int x) { return o(x, 4 * r - 1); }; // grid rows 1..59
    std::vector<int> p(4800, 0);
    auto at = [&](int c, int r) -> int& { return p[static_cast<std::size_t>(r) * 80 + c]; };
    // At every fourth byte the blend has fully reached a source pixel and holds four times its
    // value, so dividing by 4 recovers it. Bytes 3 to 315 give columns 1 to 79. Byte 319 gives
    // column 0 of the next row, because the blend runs on past the right edge.
    for (int r = 1; r < 60; ++r) {
        for (int c = 0; c < 79; ++c)
            at(c + 1, r) = grid(r, 4 * c + 3) / 4;
        if (r < 59)
            at(0, r + 1) = grid(r, 319) / 4;
    }
    // Row 1 has no row before it to supply its column 0. Its first byte is three parts of column 0
    // plus one part of column 1: for 8 and 4 it is 28, and (28 - 4) / 3 gives 8 again.
    at(0, 1) = (grid(1, 0) - at(1, 1)) / 3;
    // Output row 0 is a quarter of the way from the top source row to grid row 1. For a source
    // value of 10 and a grid value of 24 it holds 40 + (24 - 40) / 4 = 36, and (36 - 6) / 3 gives
    // 10 back.
    for (int c = 0; c < 79; ++c)
        at(c + 1, 0) = (o(4 * c + 3, 0) - floorDiv4(grid(1, 4 * c + 3))) / 3;
    // The corner is blended both across and down, and the rounding does not cancel, so all 16
    // values are tried. Each step of v raises the sum by at least 2, so no more than one can
    // match. With a right neighbour of 3 and a grid value of 10, v = 5 gives 18 - 2 = 16. Without
    // a match the corner stays 0.
    for (int v = 0; v < 16; ++v) {
        const int top = 3 * v + at(1, 0);
        if (top + floorDiv4(grid(1, 0) - top) == o(0, 0)) {
            at(0, 0) = v;
            break;
        }
    }
    std::vector<uint8_t> levels(4800);
    // An image that smoothing did not make can yield values outside a nibble. They are clamped for
    // packing, and fromPng then sees that the smoothed result differs.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = static_cast<uint8_t>(std::clamp(p[i], 0, 15));
    return levels;
}

} // namespace

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot open the file");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in an error state as well, so this one test covers opening
    // and writing.
    if (!out)
        throw std::runtime_error(path + ": cannot write the file");
}

DataTool::DataTool()
    : state(std::make_unique<ShowState>()), upscaler(std::make_unique<pictures::SmoothUpscaler>())
{
    // Built once here, ahead of the smoothUpscale calls in smoothLevels.
    upscaler->buildShadeTable();
}

// Defined here, where both owned types are complete, as unique_ptr needs in order to delete them.
DataTool::~DataTool() = default;

std::string DataTool::fileName(const ImageSlot& slot)
{
    // Frame 7 of animation 13 becomes res13-007.png, and still 2 becomes res02.png. extract and
    // build both take their names from here, so a change applies to both, but folders extracted
    // earlier would no longer be found.
    char name[32];
    if (pictures::frameTable(slot.resource).size() > 1)
        std::snprintf(name, sizeof name, "res%02d-%03d.png", slot.resource, slot.frame);
    else
        std::snprintf(name, sizeof name, "res%02d.png", slot.resource);
    return name;
}

std::vector<uint8_t> DataTool::smoothLevels(const std::vector<uint8_t>& frame)
{
    // The frame goes to the start of the shared FrameBuffer, which smoothUpscale then enlarges in
    // place. Each call overwrites what the previous one left there, so the levels are copied out
    // before returning.
    std::copy(frame.begin(), frame.end(), state->FrameBuffer.begin());
    upscaler->smoothUpscale(*state);
    std::vector<uint8_t> levels(state->FrameBuffer.begin(), state->FrameBuffer.end());
    // The buffer holds colour numbers that start at the smoothing base; subtracting it gives
    // levels from 0, which index the table of shownColours.
    for (uint8_t& v : levels)
        v = static_cast<uint8_t>(v - pictures::kSmoothColourBase);
    return levels;
}

PngImage DataTool::toPng(const ImageSlot& slot, const std::vector<uint8_t>& decoded)
{
    PngImage png;
    png.indexed = true;
    // Takes the 768 palette bytes after the header, or nothing if the image is too short to have
    // them. Other kinds may pass the size test too, but shownColours reads the palette for
    // PalettedPicture alone.
    std::vector<uint8_t> palette(
        decoded.size() >= kPicturePixels ? decoded.begin() + 10 : decoded.begin(),
        decoded.size() >= kPicturePixels ? decoded.begin() + 778 : decoded.begin());
    png.colourTable = shownColours(slot, palette);
    switch (slot.kind) {
    case ImageKind::HalfResFrame:
        png.width = 160;
        png.height = 120;
        for (const uint8_t b : decoded) {
            // High nibble first, the reverse of packPairs: 0xA3 becomes pixels 10 and 3.
            png.pixels.push_back(b >> 4);
            png.pixels.push_back(b & 15);
        }
        break;
    case ImageKind::QuarterResFrame:
        png.width = 320;
        png.height = 240;
        png.pixels = smoothLevels(decoded);
        break;
    case ImageKind::ScreenImage:
        png.width = 320;
        png.height = 240;
        png.pixels = decoded;
        break;
    case ImageKind::PalettedPicture:
        png.width = 320;
        png.height = 240;
        png.pixels.assign(decoded.begin() + kPicturePixels, decoded.end());
        for (uint8_t& v : png.pixels)
            v &= 127; // values above 127 wrap onto colours the picture does not own
        // The raw bytes travel as text because the colour table can't carry them: it leaves out
        // the header, the palette entries from 127 up and the top two bits of each component.
        png.text["header"] = hex(decoded.data(), kPictureHeader);
        png.text["palette"] = hex(decoded.data() + kPictureHeader, 768);
        break;
    }
    return png;
}

std::vector<uint8_t> DataTool::fromPng(const ImageSlot& slot, const PngImage& png,
                                       const std::string& name)
{
    // A QuarterResFrame is expected at 320x240 too, since its PNG holds the enlarged picture and
    // not the 80x60 source.
    const int width = slot.kind == ImageKind::HalfResFrame ? 160 : 320;
    const int height = slot.kind == ImageKind::HalfResFrame ? 120 : 240;
    const std::string what = slotName(slot);
    if (png.width != width || png.height != height)
        throw std::runtime_error(name + " is " + std::to_string(png.width) + "x" +
                                 std::to_string(png.height) + ", " + what + " needs " +
                                 std::to_string(width) + "x" + std::to_string(height));
    // A picture without header text gets ten zero bytes.
    std::vector<uint8_t> header(kPictureHeader, 0);
    std::vector<uint8_t> palette(768, 0);
    if (slot.kind == ImageKind::PalettedPicture) {
        const auto h = png.text.find("header");
        const auto p = png.text.find("palette");
        if (h != png.text.end() && !unhex(h->second, header))
            throw std::runtime_error(name + ": its header text is not 10 bytes of hex");
        // Stored palette text takes precedence over the PNG's colour table, as it holds all 256
        // entries unchanged. Taken from the table, components drop from eight bits to six, so 200
        // becomes 50, and entries from 127 up stay zero.
        if (p != png.text.end()) {
            if (!unhex(p->second, palette))
                throw std::runtime_error(name + ": its palette text is not 768 bytes of hex");
        } else if (png.indexed) {
            // No stored palette: the picture's own colours are its first 127 table entries.
            for (std::size_t i = 0; i < png.colourTable.size() && i < kShownPictureColours; ++i)
                for (int k = 0; k < 3; ++k)
                    palette[3 * i + k] = static_cast<uint8_t>(png.colourTable[i][k] >> 2);
        } else {
            throw std::runtime_error(name + ": " + what +
                                     " needs an indexed PNG or its palette text");
        }
    }
    // The table is built from the palette just read, so it must come after that step. For a
    // picture, white is accepted as value 127 even if the palette lacks it.
    const std::vector<uint8_t> values = valuesOf(png, shownColours(slot, palette), name, what);
    switch (slot.kind) {
    case ImageKind::HalfResFrame:
        return packPairs(values);
    case ImageKind::QuarterResFrame: {
        std::vector<uint8_t> frame = packPairs(unsmooth(values));
        // unsmooth looks at only some of the pixels, so an edit elsewhere would go unnoticed.
        // Smoothing the recovered frame again and comparing every pixel catches it.
        if (smoothLevels(frame) != values)
            throw std::runtime_error(name + ": not an enlargement the show's smoothing makes "
                                            "of an 80x60 frame");
        return frame;
    }
    case ImageKind::ScreenImage:
        return values;
    case ImageKind::PalettedPicture: {
        // The layout is 10 header bytes, 768 palette bytes and 76800 pixels, 77578 in all, the
        // order in which toPng takes them apart.
        std::vector<uint8_t> bytes = header;
        bytes.insert(bytes.end(), palette.begin(), palette.end());
        bytes.insert(bytes.end(), values.begin(), values.end());
        return bytes;
    }
    }
    return {};
}

std::string DataTool::info(const std::vector<uint8_t>& data)
{
    if (auto problem = pictures::checkDataSize(data.size()))
        throw std::runtime_error(*problem);
    std::string out = "resource frame   offset  compressed  decoded/kind   room left\n";
    const auto slots = imageSlots();
    // One damaged image empties this whole list, and the sizes below then come from this
    // function's own decoding.
    const auto decodedImages = decodeInShowOrder(data);
    pictures::FrameDecoder decoder;
    std::vector<uint8_t> target(96000);
    char line[160];
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const ImageSlot& s = slots[i];
        // Sizes come from decoding in show order when the file allows it, otherwise from
        // decoding the image alone.
        const auto result = decoder.decodeFrame(data, s.offset, target);
        const std::size_t used = result.sourceEnd - s.offset;
        const std::size_t decoded =
            decodedImages[i].empty() ? result.written : decodedImages[i].size();
        // The last slot has no room of its own, so what remains is counted to the end of the file.
        // For the others the subtraction is signed: an image of 520 bytes in a room of 500 is
        // listed as -20.
        const long long left = s.room == 0
                                   ? static_cast<long long>(data.size() - s.offset - used)
                                   : static_cast<long long>(s.room) - static_cast<long long>(used);
        std::snprintf(line, sizeof line, "%8d %5d %8u %11zu %7zu/%-6zu %9lld%s\n", s.resource,
                      s.frame, s.offset, used, decoded, pictures::decodedSize(s.kind), left,
                      result.complete ? "" : "  cut short");
        out += line;
    }
    return out;
}

void DataTool::extract(const std::vector<uint8_t>& data, const std::string& dir)
{
    // Checked before the directory is created, so an unsound file leaves nothing behind.
    // decodeInShowOrder applies the same tests in the same order, so it won't return empty images
    // after this.
    if (auto problem = checkData(data))
        throw std::runtime_error("cannot extract: " + *problem);
    const auto images = decodeInShowOrder(data);
    std::filesystem::create_directories(dir);
    const auto slots = imageSlots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        writePng((std::filesystem::path(dir) / fileName(slots[i])).string(),
                 toPng(slots[i], images[i]));
}

std::vector<uint8_t> DataTool::build(const std::string& dir)
{
    const auto slots = imageSlots();
    std::vector<std::vector<uint8_t>> images;
    for (const ImageSlot& slot : slots) {
        const std::string path = (std::filesystem::path(dir) / fileName(slot)).string();
        // The path doubles as the name in fromPng's errors, so the user learns which PNG to
        // correct.
        images.push_back(fromPng(slot, readPng(path), path));
    }
    // compressImages and assembleData report an image that is too large as a length_error; it
    // becomes a runtime_error here, like the other errors this class throws itself.
    try {
        return assembleData(compressImages(images));
    } catch (const std::length_error& e) {
        throw std::runtime_error(std::string("cannot build: ") + e.what());
    }
}

} // namespace show::tools
