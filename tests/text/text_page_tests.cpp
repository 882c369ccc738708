#include "text/font.h"
#include "text/text_page.h"
#include "text/text_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace show::text {
namespace {

constexpr uint8_t kBackground = 77;
constexpr uint8_t kBeyondFrame = 0xAB;
constexpr int kWidth = kScreenWidth;

// A FrameBuffer of one background colour; WorkBuffer, which follows it in ShowState, marked so
// that a write past FrameBuffer's end shows.
class TextPageTest : public ::testing::Test {
protected:
    TextPageTest()
    {
        state->FrameBuffer.fill(kBackground);
        state->WorkBuffer.fill(kBeyondFrame);
    }

    uint8_t pixel(int x, int y) const { return state->FrameBuffer[y * kWidth + x]; }

    std::unique_ptr<ShowState> state = std::make_unique<ShowState>();
};

// The page as the rules describe the result: every set font pixel's 2x2 block in the text
// colour, its 2x2 shadow in colour 0 two right and one down where no block covers it, each
// position at offset 320Y + X, and nothing past FrameBuffer's end.
FrameBufferArray expectedPage(const TextPage& codes, uint8_t colour)
{
    FrameBufferArray frame;
    frame.fill(kBackground);
    std::vector<bool> text(frame.size() + 4 * kWidth, false);
    std::vector<bool> shadow(text.size(), false);
    for (int r = 0; r < kPageRows; ++r)
        for (int c = 0; c < kPageColumns; ++c)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    if (!glyphPixelSet(codes[r * kPageColumns + c], gx, gy))
                        continue;
                    const int x = 18 * c + 2 * gx;
                    const int y = 1 + 20 * r + 2 * gy;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            text[(y + dy) * kWidth + x + dx] = true;
                            shadow[(y + 1 + dy) * kWidth + x + 2 + dx] = true;
                        }
                }
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (text[i])
            frame[i] = colour;
        else if (shadow[i])
            frame[i] = 0;
    return frame;
}

int firstDifference(const FrameBufferArray& a, const FrameBufferArray& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return -1;
}

// Text wins over shadow within a glyph, and everything not covered keeps the background.
TEST_F(TextPageTest, EveryPageShowsItsGlyphsOverTheirShadows)
{
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const uint8_t colour = static_cast<uint8_t>(page % 2 ? 255 : 147);
        state->FrameBuffer.fill(kBackground);
        state->textColour = colour;
        drawTextPage(*state, page);
        const int at = firstDifference(state->FrameBuffer, expectedPage(TextPages[page], colour));
        EXPECT_EQ(at, -1) << "first wrong pixel at x " << at % kWidth << ", y " << at / kWidth;
    }
}

TEST_F(TextPageTest, SpacesAndRowZeroKeepTheBackground)
{
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        state->FrameBuffer.fill(kBackground);
        drawTextPage(*state, page);
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixel(x, 0), kBackground) << "x " << x;
        for (int r = 0; r < kPageRows; ++r)
            for (int c = 0; c < kPageColumns; ++c) {
                const bool wrapTarget = c == 0 && TextPages[page][r * kPageColumns + 17] != ' ';
                if (TextPages[page][r * kPageColumns + c] != ' ' || wrapTarget)
                    continue;
                for (int y = 1 + 20 * r; y < 21 + 20 * r && y < kScreenHeight; ++y)
                    for (int x = 18 * c; x < 18 * c + 18 && x < kWidth; ++x)
                        ASSERT_EQ(pixel(x, y), kBackground) << "row " << r << " column " << c;
            }
    }
}

// Column 17 spans x = 306 to 323: the shadows of glyph column 6 land at x = 0 and 1, one pixel
// row lower than the rows they belong to; the text itself stays at x = 318 and 319.
TEST_F(TextPageTest, ColumnSeventeenShadowsWrapOntoTheNextPixelRow)
{
    struct Case {
        const char* name;
        int page;
        int row;
        uint8_t letter;
    };
    constexpr Case cases[] = {
        {"page 2, the o of Kivikasvo", 2, 10, 'o'},
        {"page 14, the n of Golgatan", 14, 8, 'n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TextPages[c.page][c.row * kPageColumns + 17], c.letter);
        state->FrameBuffer.fill(kBackground);
        state->textColour = 255;
        drawTextPage(*state, c.page);
        const int y0 = 1 + 20 * c.row;
        std::vector<bool> shadowRow(kScreenHeight, false);
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            if (!glyphPixelSet(c.letter, 6, gy))
                continue;
            const int y = y0 + 2 * gy;
            EXPECT_EQ(pixel(318, y), 255) << "glyph row " << gy;
            EXPECT_EQ(pixel(319, y + 1), 255) << "glyph row " << gy;
            shadowRow[y + 2] = shadowRow[y + 3] = true;
        }
        for (int y = y0; y < y0 + 20; ++y) {
            const uint8_t expected = shadowRow[y] ? 0 : kBackground;
            EXPECT_EQ(pixel(0, y), expected) << "y " << y;
            EXPECT_EQ(pixel(1, y), expected) << "y " << y;
            EXPECT_EQ(pixel(2, y), kBackground) << "y " << y; // glyph column 7 is empty
        }
    }
}

// Row 11 starts at pixel row 221 (the l of elämä reaches the cell's top) and its lowest
// shadows reach row 239 (the bottom of the ä below them).
TEST_F(TextPageTest, LastTextRowStartsAtPixelRow221)
{
    state->textColour = 110;
    drawTextPage(*state, 23);
    ASSERT_EQ(TextPages[23][11 * kPageColumns + 3], 'l');
    const int xl = 18 * 3;
    for (int x = xl; x < xl + 18; ++x)
        EXPECT_EQ(pixel(x, 220), kBackground) << "x " << x;
    for (int gx = 0; gx < kGlyphWidth; ++gx) {
        const uint8_t expected = glyphPixelSet('l', gx, 0) ? 110 : kBackground;
        EXPECT_EQ(pixel(xl + 2 * gx, 221), expected) << "glyph column " << gx;
    }
    ASSERT_EQ(TextPages[23][11 * kPageColumns + 4], 132);
    const int xa = 18 * 4 + 2 * 1; // glyph column 1 of the bottom row of ä is set
    ASSERT_TRUE(glyphPixelSet(132, 1, 8));
    EXPECT_EQ(pixel(xa, 237), 110);
    EXPECT_EQ(pixel(xa + 2, 239), 0);
}

// No page puts a glyph with its two rightmost columns set at row 11, column 17; one that did
// would spill shadows past FrameBuffer's end (here into WorkBuffer), and those are dropped.
TEST_F(TextPageTest, WritesPastTheEndOfFrameBufferAreDropped)
{
    TextPage codes{};
    codes.fill(' ');
    codes[11 * kPageColumns + 17] = 'j';
    ASSERT_TRUE(glyphPixelSet('j', 6, 8)); // its bottom shadow starts at offset 76,800
    state->textColour = 255;
    drawTextCodes(*state, codes);
    const int at = firstDifference(state->FrameBuffer, expectedPage(codes, 255));
    EXPECT_EQ(at, -1) << "first wrong pixel at x " << at % kWidth << ", y " << at / kWidth;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(state->WorkBuffer[i], kBeyondFrame) << "byte " << i << " past the end";
}

TEST(Font8x9, GlyphsFollowTheFontsShape)
{
    // Capitals fill all nine rows; small letters' bodies start at row 2; column 7 is empty in
    // every glyph the pages use except j.
    struct Case {
        const char* name;
        uint8_t code;
        int firstRow;
    };
    constexpr Case cases[] = {
        {"A", 'A', 0}, {"T", 'T', 0}, {"a", 'a', 2}, {"o", 'o', 2}, {"E", 'E', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int first = 0;
        while (first < kGlyphHeight && Font8x9[c.code][first] == 0)
            ++first;
        EXPECT_EQ(first, c.firstRow);
        EXPECT_NE(Font8x9[c.code][8], 0);
    }
    for (const auto& page : TextPages)
        for (uint8_t code : page)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                ASSERT_FALSE(code != 'j' && glyphPixelSet(code, 7, gy)) << "code " << int(code);
}

} // namespace
} // namespace show::text
