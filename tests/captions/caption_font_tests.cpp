// The captions' font and rasteriser: the glyphs' shapes by the font's own rules, and captions
// laid out, outlined and clipped in a front end's buffer.
#include "captions/caption_font.h"
#include "captions/captions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace show::captions {
namespace {

bool set(const CaptionGlyph& g, int row, int column)
{
    return g[row] & (0x80 >> column);
}

// The rows a glyph has pixels in.
std::pair<int, int> rowsOf(const CaptionGlyph& g)
{
    int top = -1, bottom = -1;
    for (int r = 0; r < kCaptionGlyphHeight; ++r)
        if (g[r]) {
            if (top < 0)
                top = r;
            bottom = r;
        }
    return {top, bottom};
}

TEST(CaptionFont, EveryPrintableCharacterHasAGlyphOfItsOwnWithRoomForItsOutline)
{
    std::set<CaptionGlyph> distinct;
    for (char c = kFirstCaptionChar; c <= kLastCaptionChar; ++c) {
        SCOPED_TRACE(std::string("'") + c + "'");
        const CaptionGlyph& g = captionGlyph(c);
        distinct.insert(g);
        EXPECT_EQ(rowsOf(g).first < 0, c == ' ') << "only the space is blank";
        // A free pixel all round: rows 0, 1 and 15 and column 0 are empty; column 7 too.
        EXPECT_EQ(g[0] | g[1] | g[15], 0);
        for (int r = 0; r < kCaptionGlyphHeight; ++r) {
            EXPECT_FALSE(set(g, r, 0));
            EXPECT_FALSE(set(g, r, 7));
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCaptionGlyphCount));
    EXPECT_EQ(&captionGlyph('\t'), &captionGlyph('?'));
    EXPECT_EQ(&captionGlyph('\x84'), &captionGlyph('?'));
}

TEST(CaptionFont, CapitalsDigitsAndSmallLettersStandOnOneBaseline)
{
    // Capitals and digits fill the cap height (cell rows 2 to 10); small letters' bodies start
    // at row 5; only g, j, p, q and y reach below the baseline.
    for (char c = 'A'; c <= 'Z'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const auto [top, bottom] = rowsOf(captionGlyph(c));
        EXPECT_EQ(top, 2);
        EXPECT_EQ(bottom, 10);
    }
    for (char c = '0'; c <= '9'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_EQ(rowsOf(captionGlyph(c)), std::make_pair(2, 10));
    }
    const std::string descenders = "gjpqy";
    const std::string ascenders = "bdfhklt";
    for (char c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const auto [top, bottom] = rowsOf(captionGlyph(c));
        EXPECT_EQ(bottom, descenders.find(c) != std::string::npos ? 13 : 10);
        if (ascenders.find(c) != std::string::npos)
            EXPECT_LE(top, 3);
        else if (c == 'i' || c == 'j')
            EXPECT_EQ(top, 3) << "the dot";
        else
            EXPECT_EQ(top, 5);
    }
}

TEST(CaptionLayout, WrapsBetweenWordsAndKeepsGroupsApart)
{
    struct Case {
        const char* name;
        const char* text;
        int columns;
        const char* expected;
    };
    constexpr Case cases[] = {
        {"lines joined", "Who\nis\nthe lord", 42, "Who is the lord"},
        {"broken before the word that would not fit", "aaa bbb ccc", 7, "aaa bbb\nccc"},
        {"exactly full", "aaa bbb", 7, "aaa bbb"},
        {"a long word on a line of its own", "a abcdefghij b", 4, "a\nabcdefghij\nb"},
        {"a gap starts a new line", "Music:\nKivikasvo\n\nCode:\nHalko", 42,
         "Music: Kivikasvo\nCode: Halko"},
        {"spaces collapse", "  a   b  ", 42, "a b"},
        {"0 keeps the lines", "a\nb\n\nc", 0, "a\nb\n\nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapCaption(c.text, c.columns), c.expected);
    }
}

TEST(CaptionLayout, RendersWhiteOnAnOutlineInATranslucentBox)
{
    const CaptionImage image = renderCaption("I\nIII", {.scale = 2, .padding = 4, .boxAlpha = 160});
    // Three glyphs wide, two lines high, 4 font pixels of padding round them, all doubled.
    ASSERT_EQ(image.width, (3 * 8 + 8) * 2);
    ASSERT_EQ(image.height, (2 * 16 + 8) * 2);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4));
    auto pixel = [&](int fx, int fy) { // a font pixel's top left screen pixel, from the box
        const std::size_t at = (static_cast<std::size_t>(fy) * 2 * image.width + fx * 2) * 4;
        return std::array<uint8_t, 4>{image.rgba[at], image.rgba[at + 1], image.rgba[at + 2],
                                      image.rgba[at + 3]};
    };
    constexpr std::array<uint8_t, 4> white = {255, 255, 255, 255};
    constexpr std::array<uint8_t, 4> black = {0, 0, 0, 255};
    constexpr std::array<uint8_t, 4> box = {0, 0, 0, 160};
    // The I's stem is column 3 of its cell; the lone I of line 1 is centred over the middle
    // I of line 2, so both stems are at text x = 8 + 3.
    const int stemX = 4 + 8 + 3;
    EXPECT_EQ(pixel(stemX, 4 + 5), white) << "line 1's I";
    EXPECT_EQ(pixel(stemX, 4 + 16 + 5), white) << "line 2's middle I";
    EXPECT_EQ(pixel(4 + 3, 4 + 16 + 5), white) << "line 2's first I";
    EXPECT_EQ(pixel(4 + 3, 4 + 5), box) << "no first I on line 1";
    // The outline: the eight neighbours of glyph pixels, black and opaque.
    EXPECT_EQ(pixel(stemX + 1, 4 + 5), black);
    EXPECT_EQ(pixel(stemX - 2, 4 + 1), black) << "diagonal of the serif's end";
    EXPECT_EQ(pixel(0, 0), box);
    EXPECT_EQ(pixel(stemX, 4 + 0), box) << "cell row 0 above the I's serif row 2";
}

TEST(CaptionLayout, DrawsIntoAnIndexedBufferAndClipsAtItsEdges)
{
    struct Case {
        const char* name;
        int centreX;
        int y;
    };
    constexpr Case cases[] = {
        {"inside", 40, 4},         {"over the left edge", 2, 4}, {"over the right edge", 78, 4},
        {"over the top", 40, -10}, {"over the bottom", 40, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int w = 80, h = 30, guard = 64;
        std::vector<uint8_t> buffer(guard + w * h + guard, 7);
        std::span<uint8_t> pixels(buffer.data() + guard, w * h);
        drawCaptionIndexed(pixels, w, h, c.centreX, c.y, "HI", 1, 1, 2);
        for (int i = 0; i < guard; ++i) {
            ASSERT_EQ(buffer[i], 7) << "before the buffer";
            ASSERT_EQ(buffer[guard + w * h + i], 7) << "after the buffer";
        }
        // Every pixel written is ink or outline, and every ink pixel is where the glyphs say.
        const int left = c.centreX - 8;
        int ink = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = pixels[y * w + x];
                const int gx = x - left, gy = y - c.y;
                const bool inGlyphs = gx >= 0 && gx < 16 && gy >= 0 && gy < 16;
                const bool glyphPixel = inGlyphs && set(captionGlyph("HI"[gx / 8]), gy, gx % 8);
                EXPECT_EQ(v == 1, glyphPixel) << x << "," << y;
                ink += v == 1;
            }
        if (std::string(c.name) == "inside") {
            EXPECT_GT(ink, 20);
        }
    }
}

TEST(CaptionLayout, EveryCaptionFitsAWindowOfTheDefaultScaleTwice)
{
    // The window is 960 pixels wide at its default scale: a caption at scale 2 fits it.
    for (const std::string& text : englishCaptions()) {
        SCOPED_TRACE(text);
        const CaptionImage image = renderCaption(text);
        EXPECT_LE(image.width, 960);
        EXPECT_GT(image.width, 0);
    }
}

} // namespace
} // namespace show::captions
