// The captions' layout rule over a table of rooms, from a phone held upright to a wide, low
// window: where the caption goes, its glyphs' size against the picture's, the box in the room
// and clear of the picture but where it lies over its foot, and the text wrapped to the box.
#include "captions/caption_font.h"
#include "captions/caption_layout.h"
#include "captions/captions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace show::captions {
namespace {

struct Case {
    const char* name;
    double width, height;
    CaptionRect picture;
    double footReserve;
    CaptionFontKind font;
    CaptionPlace place;
    int glyphPx;
    int scale;
};

constexpr auto Bitmap = CaptionFontKind::Bitmap;
constexpr auto Page = CaptionFontKind::Page;

// The pictures as the window and the page place them in these rooms (centred, 4:3).
// clang-format off
const Case Cases[] = {
    //  the room                                   the picture in it     foot  font    place                 glyph scale
    {"window: phone upright 390x844",         390, 844, {0, 276, 390, 292},       0, Bitmap, CaptionPlace::Below,  14, 2},
    {"window: 1280x800",                      1280, 800, {160, 40, 960, 720},     0, Bitmap, CaptionPlace::Over,   22, 3},
    {"window: 1280x1024 full screen",         1280, 1024, {0, 32, 1280, 960},     0, Bitmap, CaptionPlace::Over,   29, 4},
    {"window: 1100x700, the picture filling", 1100, 700, {83, 0, 933, 700},       0, Bitmap, CaptionPlace::Over,   21, 3},
    {"window: 1100x700, a whole multiple",    1100, 700, {230, 110, 640, 480},    0, Bitmap, CaptionPlace::Over,   15, 2},
    {"window: 200x150",                       200, 150, {0, 0, 200, 150},         0, Bitmap, CaptionPlace::Over,   14, 2},
    {"window: wide 1920x600",                 1920, 600, {560, 0, 800, 600},      0, Bitmap, CaptionPlace::Beside, 15, 2},
    {"window: 960x1200, tall",                960, 1200, {0, 240, 960, 720},      0, Bitmap, CaptionPlace::Below,  22, 3},
    {"page: phone upright 390x844",           390, 844, {0, 275.667, 390, 292.333}, 44, Page, CaptionPlace::Below, 14, 0},
    {"page: 1280x800",                        1280, 800, {160, 40, 960, 720},    44, Page,   CaptionPlace::Beside, 18, 0},
    {"page: 1280x1024 full screen",           1280, 1024, {0, 32, 1280, 960},    44, Page,   CaptionPlace::Over,   29, 0},
    {"page: 200x150",                         200, 150, {0, 0, 200, 150},        44, Page,   CaptionPlace::Over,   14, 0},
    {"page: wide 1920x600",                   1920, 600, {560, 0, 800, 600},     44, Page,   CaptionPlace::Beside, 15, 0},
};
// clang-format on

bool overlaps(const CaptionRect& a, const CaptionRect& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

int longestLine(std::string_view text)
{
    int most = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        most = std::max(most, static_cast<int>(end - start));
        start = end + 1;
    }
    return most;
}

TEST(CaptionLayout, PlaceAndSizeFollowTheRoomAndThePicture)
{
    const CaptionTexts texts = englishCaptions();
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const CaptionLayout l = layOutCaption({.width = c.width,
                                               .height = c.height,
                                               .picture = c.picture,
                                               .footReserve = c.footReserve,
                                               .font = c.font,
                                               .text = texts[4]});
        EXPECT_EQ(captionPlaceName(l.place), std::string(captionPlaceName(c.place)));
        EXPECT_EQ(l.glyphPx, c.glyphPx);
        EXPECT_EQ(l.scale, c.scale);
        // The glyphs as drawn: at least 2.5% of the picture's height, never under 14 px.
        EXPECT_GE(l.capHeight, 0.025 * c.picture.height);
        EXPECT_GE(l.capHeight, 14);
        if (c.font == Bitmap) {
            EXPECT_EQ(l.capHeight, 9 * l.scale);
        }
        // In the room, and off the picture but over its foot.
        EXPECT_GE(l.box.left, 0);
        EXPECT_GE(l.box.top, 0);
        EXPECT_LE(l.box.left + l.box.width, c.width + 1e-9);
        EXPECT_LE(l.box.top + l.box.height, c.height + 1e-9);
        if (l.place == CaptionPlace::Below) {
            EXPECT_LE(l.box.top + l.box.height, c.height - c.footReserve + 1e-9);
        }
        EXPECT_EQ(overlaps(l.box, c.picture), l.place == CaptionPlace::Over);
        if (l.place == CaptionPlace::Over) {
            EXPECT_EQ(l.box, c.picture);
        }
        // The text in lines the box holds.
        EXPECT_GE(l.columns, 10);
        EXPECT_LE(l.columns, kCaptionOverColumns + (l.place == CaptionPlace::Beside ? 30 : 0));
        EXPECT_LE(l.columns * l.advance, l.box.width);
        EXPECT_LE(longestLine(l.lines), l.columns);
        EXPECT_FALSE(l.lines.empty());
    }
}

// Every caption wraps into the box, whatever its length; only a word longer than a line (none
// of the captions has one) may run over.
TEST(CaptionLayout, EveryCaptionWrapsToTheBox)
{
    const CaptionTexts texts = englishCaptions();
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& text : texts) {
            const CaptionLayout l = layOutCaption({.width = c.width,
                                                   .height = c.height,
                                                   .picture = c.picture,
                                                   .footReserve = c.footReserve,
                                                   .font = c.font,
                                                   .text = text});
            EXPECT_LE(longestLine(l.lines), l.columns) << text;
            EXPECT_EQ(l.lines.find("  "), std::string::npos) << l.lines;
        }
    }
}

// The size of the glyphs steps with the picture: a taller picture never has smaller ones, and
// the bitmap font's scale goes up in whole steps exactly when the asked size passes 9 px ones.
TEST(CaptionLayout, GlyphsGrowWithThePicture)
{
    int lastGlyph = 0, lastScale = 0;
    for (int h = 150; h <= 2160; h += 10) {
        const double w = h * 4.0 / 3;
        const CaptionLayout l = layOutCaption({.width = w,
                                               .height = double(h),
                                               .picture = {0, 0, w, double(h)},
                                               .font = Bitmap,
                                               .text = {}});
        ASSERT_EQ(l.place, CaptionPlace::Over) << h;
        EXPECT_GE(l.glyphPx, lastGlyph) << h;
        EXPECT_GE(l.scale, lastScale) << h;
        EXPECT_EQ(l.scale, (l.glyphPx + 8) / 9) << h;
        EXPECT_GE(l.capHeight, std::max(14.0, 0.03 * h)) << h;
        lastGlyph = l.glyphPx;
        lastScale = l.scale;
    }
    EXPECT_GT(lastScale, 2);
}

} // namespace
} // namespace show::captions
