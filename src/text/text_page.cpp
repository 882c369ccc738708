#include "text/text_page.h"

#include "text/font.h"

#include <array>
#include <cstring>

namespace show::text {

namespace {

constexpr int kRow = kScreenWidth;

// The set pixels of a glyph as offsets of their 2x2 blocks from the cell's origin, in drawing
// order (row by row, left to right), so a blank glyph costs one test.
struct GlyphPixels {
    uint8_t count = 0;
    std::array<uint16_t, kGlyphWidth * kGlyphHeight> offset{};
};

constexpr std::array<GlyphPixels, kGlyphCount> GlyphPixelTable = [] {
    std::array<GlyphPixels, kGlyphCount> table{};
    for (int code = 0; code < kGlyphCount; ++code) {
        auto& glyph = table[code];
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < kGlyphWidth; ++gx)
                if (glyphPixelSet(static_cast<uint8_t>(code), gx, gy))
                    glyph.offset[glyph.count++] = static_cast<uint16_t>(2 * gy * kRow + 2 * gx);
    }
    return table;
}();
static_assert(GlyphPixelTable[' '].count == 0 && GlyphPixelTable['I'].count == 27);

// The furthest byte a glyph can write past its cell's origin: the shadow of its bottom right
// pixel, (2 * 7 + 3, 2 * 8 + 2).
constexpr std::size_t kCellReach = (2 * (kGlyphHeight - 1) + 2) * kRow + 2 * (kGlyphWidth - 1) + 3;

void storePair(uint8_t* at, uint8_t colour)
{
    const uint16_t pair = static_cast<uint16_t>(colour * 0x0101);
    std::memcpy(at, &pair, 2);
}

// The order within a pixel makes text win over the shadows of the pixels before it: the
// shadow's upper half, the block's upper half, the shadow's lower half, the block's lower half.
void drawGlyph(uint8_t* cell, const GlyphPixels& glyph, uint8_t colour)
{
    for (int i = 0; i < glyph.count; ++i) {
        uint8_t* at = cell + glyph.offset[i];
        storePair(at + kRow + 2, kShadowColour);
        storePair(at, colour);
        storePair(at + 2 * kRow + 2, kShadowColour);
        storePair(at + kRow, colour);
    }
}

// The same, for the one cell whose wrapped shadows could reach past FrameBuffer's end.
void drawGlyphClipped(FrameBufferArray& frame, std::size_t cell, const GlyphPixels& glyph,
                      uint8_t colour)
{
    auto put = [&](std::size_t at, uint8_t value) {
        if (at < frame.size())
            frame[at] = value;
        if (at + 1 < frame.size())
            frame[at + 1] = value;
    };
    for (int i = 0; i < glyph.count; ++i) {
        const std::size_t at = cell + glyph.offset[i];
        put(at + kRow + 2, kShadowColour);
        put(at, colour);
        put(at + 2 * kRow + 2, kShadowColour);
        put(at + kRow, colour);
    }
}

} // namespace

void drawTextPage(ShowState& state, int page)
{
    if (page >= 0 && page < kPageCount)
        drawTextCodes(state, TextPages[page]);
}

void drawTextCodes(ShowState& state, const TextPage& codes)
{
    const uint8_t colour = state.textColour;
    for (int r = 0; r < kPageRows; ++r) {
        for (int c = 0; c < kPageColumns; ++c) {
            const GlyphPixels& glyph = GlyphPixelTable[codes[r * kPageColumns + c]];
            if (glyph.count == 0)
                continue;
            const std::size_t cell =
                static_cast<std::size_t>((kTextTop + kCellHeight * r) * kRow + kCellWidth * c);
            if (cell + kCellReach < state.FrameBuffer.size())
                drawGlyph(state.FrameBuffer.data() + cell, glyph, colour);
            else
                drawGlyphClipped(state.FrameBuffer, cell, glyph, colour);
        }
    }
}

} // namespace show::text
