/*
 * Wraps, measures and draws captions in the bitmap font. Drawing goes in steps: the text is
 * measured, its glyph pixels are set in a mask at scale 1, the mask gains an outline, and the
 * marks are then enlarged into the caller's indexed pixels. renderCaption runs the same steps on a
 * buffer of its own and turns the indices into RGBA. No step wraps the text by itself, so a caller
 * that needs a width limit calls wrapCaption first.
 */
#include "captions/caption_font.h"

#include <algorithm>

namespace show::captions {

namespace {

// Empty text gives one empty line, and a newline at the end gives an empty last line. The views
// point into the text, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + 1);
    }
}

// The glyph pixels of a caption at scale 1: width x height, 1 where a glyph pixel is set.
std::vector<uint8_t> glyphMask(std::string_view text, int width, int height)
{
    // The size must be what measureCaption gives for this same text: the writes below have no
    // bounds check, and a smaller width would make `left` negative.
    std::vector<uint8_t> mask(static_cast<std::size_t>(width) * height);
    const auto lines = linesOf(text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // Centres each line by itself: under a line of 10 characters, one of 6 starts two glyph
        // widths in.
        const int left = (width - static_cast<int>(lines[l].size()) * kCaptionGlyphWidth) / 2;
        const int top = static_cast<int>(l) * kCaptionGlyphHeight;
        for (std::size_t i = 0; i < lines[l].size(); ++i) {
            const CaptionGlyph& glyph = captionGlyph(lines[l][i]);
            for (int row = 0; row < kCaptionGlyphHeight; ++row)
                for (int column = 0; column < kCaptionGlyphWidth; ++column)
                    if (glyph[row] & (0x80 >> column))
                        mask[static_cast<std::size_t>(top + row) * width + left +
                             static_cast<int>(i) * kCaptionGlyphWidth + column] = 1;
        }
    }
    return mask;
}

// 0 nothing, 1 outline, 2 ink: the mask with the eight neighbours of its pixels marked.
std::vector<uint8_t> inkAndOutline(std::string_view text, int width, int height)
{
    std::vector<uint8_t> mask = glyphMask(text, width, height);
    std::vector<uint8_t> out(mask.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Ink is settled first, so an outline never covers a glyph pixel. The outline stays
            // within the text's own cells; a neighbour outside them is neither read nor marked.
            if (mask[static_cast<std::size_t>(y) * width + x]) {
                out[static_cast<std::size_t>(y) * width + x] = 2;
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                        mask[static_cast<std::size_t>(ny) * width + nx])
                        out[static_cast<std::size_t>(y) * width + x] = 1;
                }
        }
    return out;
}

} // namespace

// Refills the lines word by word. A single newline counts as a space, and a blank line ends the
// line but is not kept itself. With 13 columns "one two\nthree" becomes one line, 7 + 1 + 5
// characters; with 12, "three" goes to the next. A word longer than the columns stands uncut on a
// line of its own.
std::string wrapCaption(std::string_view text, int columns)
{
    // No column limit: the text keeps its own line breaks.
    if (columns <= 0)
        return std::string(text);
    std::string out;
    std::size_t lineLength = 0;
    for (std::string_view line : linesOf(text)) {
        if (line.empty()) { // a group ends: what follows starts a line of its own
            lineLength = 0;
            continue;
        }
        std::size_t pos = 0;
        while (pos < line.size()) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            std::size_t end = line.find(' ', pos);
            if (end == std::string_view::npos)
                end = line.size();
            const std::size_t length = end - pos;
            if (lineLength > 0 && lineLength + 1 + length <= static_cast<std::size_t>(columns)) {
                out += ' ';
                ++lineLength;
            } else if (!out.empty()) {
                out += '\n';
                lineLength = 0;
            }
            out.append(line.substr(pos, length));
            lineLength += length;
            pos = end;
        }
    }
    return out;
}

// The size at scale 1, without padding. Empty text still has the height of one line, at width 0.
CaptionSize measureCaption(std::string_view text)
{
    const auto lines = linesOf(text);
    std::size_t longest = 0;
    for (auto line : lines)
        longest = std::max(longest, line.size());
    return {.width = static_cast<int>(longest) * kCaptionGlyphWidth,
            .height = static_cast<int>(lines.size()) * kCaptionGlyphHeight};
}

// `centreX` is the middle of the text and `y` its top edge; `width` is also the row stride of
// `pixels`. Pixels with no mark keep what they held, so a caption can be drawn over a picture.
void drawCaptionIndexed(std::span<uint8_t> pixels, int width, int height, int centreX, int y,
                        std::string_view text, int scale, uint8_t ink, uint8_t outline)
{
    scale = std::max(scale, 1);
    const CaptionSize size = measureCaption(text);
    const std::vector<uint8_t> marks = inkAndOutline(text, size.width, size.height);
    const int left = centreX - size.width * scale / 2;
    for (int my = 0; my < size.height; ++my)
        for (int mx = 0; mx < size.width; ++mx) {
            const uint8_t mark = marks[static_cast<std::size_t>(my) * size.width + mx];
            if (!mark)
                continue;
            for (int sy = 0; sy < scale; ++sy)
                for (int sx = 0; sx < scale; ++sx) {
                    const int px = left + mx * scale + sx, py = y + my * scale + sy;
                    const std::size_t at = static_cast<std::size_t>(py) * width + px;
                    // Clips a caption that runs over an edge. For a negative px or py `at` is
                    // meaningless, so the coordinates are tested before it is used.
                    if (px >= 0 && py >= 0 && px < width && py < height && at < pixels.size())
                        pixels[at] = mark == 2 ? ink : outline;
                }
        }
}

CaptionImage renderCaption(std::string_view text, const CaptionLook& look)
{
    const int scale = std::max(look.scale, 1);
    const CaptionSize size = measureCaption(text);
    CaptionImage image;
    // Padding is counted in font pixels and grows with the scale. Text 40 wide with padding 2 at
    // scale 3 gives (40 + 4) * 3 = 132; drawn around 66 it starts at 66 - 60 = 6, which is the
    // padding.
    image.width = (size.width + 2 * look.padding) * scale;
    image.height = (size.height + 2 * look.padding) * scale;
    enum : uint8_t { Box, Outline, Ink };
    std::vector<uint8_t> indexed(static_cast<std::size_t>(image.width) * image.height, Box);
    drawCaptionIndexed(indexed, image.width, image.height, image.width / 2, look.padding * scale,
                       text, scale, Ink, Outline);
    image.rgba.resize(indexed.size() * 4);
    for (std::size_t i = 0; i < indexed.size(); ++i) {
        // Ink is opaque white, the outline opaque black, and the box black at the look's alpha.
        const uint8_t grey = indexed[i] == Ink ? 255 : 0;
        const uint8_t alpha = indexed[i] == Box ? look.boxAlpha : 255;
        image.rgba[4 * i + 0] = grey;
        image.rgba[4 * i + 1] = grey;
        image.rgba[4 * i + 2] = grey;
        image.rgba[4 * i + 3] = alpha;
    }
    return image;
}

} // namespace show::captions
