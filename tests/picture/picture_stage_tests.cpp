/*
 * Checks how a 320 by 240 picture is fitted into a room and scaled to the size chosen. Most tests
 * follow the same path: they make palette indices, build a Stage for one look and output size,
 * render to RGB bytes and examine those. At whole multiples and whole reductions the result must
 * equal the platform's own converters byte for byte. At other sizes the tests measure properties
 * instead, such as the width each source pixel gets or how many pixels are blended.
 */
#include "picture/picture_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace show::picture {
namespace {

constexpr Size kSource{320, 240};

// Red rises, green falls and blue rises at half the rate: index 100 gives 100, 155, 50. Since the
// channels differ, swapping two of them would show in the comparisons.
platform::RgbPalette greyRamp()
{
    platform::RgbPalette p{};
    for (int i = 0; i < 256; ++i)
        p[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                static_cast<uint8_t>(i / 2)};
    return p;
}

std::vector<uint8_t> noise(Size size)
{
    std::vector<uint8_t> indices(static_cast<std::size_t>(size.width) * size.height);
    // The fixed seed repeats the same picture on every run, and the top byte is taken because the
    // generator's low bits have short periods.
    uint32_t seed = 12345;
    for (auto& i : indices) {
        seed = seed * 1103515245u + 12345u;
        i = static_cast<uint8_t>(seed >> 24);
    }
    return indices;
}

TEST(LookNames, ParseNameAndCycle)
{
    for (Look look : {Look::Sharp, Look::Smooth, Look::Crt})
        EXPECT_EQ(parseLook(lookName(look)), look);
    EXPECT_FALSE(parseLook("CRT2").has_value());
    EXPECT_EQ(nextLook(Look::Sharp), Look::Smooth);
    EXPECT_EQ(nextLook(Look::Smooth), Look::Crt);
    EXPECT_EQ(nextLook(Look::Crt), Look::Sharp);
}

TEST(FitPicture, TheRoomsRule)
{
    struct Case {
        Look look;
        bool wholeOnly;
        Size room;
        Size expected;
    };
    // The fitted size keeps the 4:3 shape and rounds to the nearest pixel: a height of 200 gives a
    // width of 266.67, so 267, and a width of 330 gives a height of 247.5, so 248. With wholeOnly,
    // 1100x700 falls back to 2x, but a room below 1x still gets a reduced picture.
    const Case cases[] = {
        // 2x would fill 69% of the 2.92x that fits: the picture fills the height instead.
        {Look::Sharp, false, {1100, 700}, {933, 700}},
        // 3x fills 94% of the 3.2x that fits: kept.
        {Look::Sharp, false, {1366, 768}, {960, 720}},
        {Look::Smooth, false, {1366, 768}, {1024, 768}},
        {Look::Crt, false, {1100, 700}, {933, 700}},
        {Look::Sharp, false, {960, 720}, {960, 720}},
        {Look::Sharp, true, {1100, 700}, {640, 480}},
        // Smaller than the picture: the whole of it, reduced.
        {Look::Sharp, false, {200, 150}, {200, 150}},
        {Look::Sharp, true, {200, 150}, {200, 150}},
        {Look::Sharp, false, {1000, 200}, {267, 200}},
        {Look::Smooth, false, {330, 1000}, {330, 248}},
    };
    for (const Case& c : cases) {
        const Size got = fitPicture(c.look, c.wholeOnly, kSource, c.room);
        EXPECT_EQ(got, c.expected)
            << lookName(c.look) << (c.wholeOnly ? " whole" : "") << " in " << c.room.width << "x"
            << c.room.height << ": " << got.width << "x" << got.height;
    }
}

// At whole multiples sharp and smooth are the scan-out's own pixels, byte for byte, from
// palette indices and from the live core's pixels alike.
TEST(Stage, WholeMultiplesAreTheScanOutsPixels)
{
    const auto indices = noise(kSource);
    const auto palette = greyRamp();
    std::vector<uint32_t> argb(indices.size());
    // The same colours as the palette gives, packed as opaque alpha, red, green and blue from the
    // top byte down, so both forms of render must agree.
    for (std::size_t i = 0; i < indices.size(); ++i)
        argb[i] = 0xFF000000u | palette[indices[i]][0] << 16 | palette[indices[i]][1] << 8 |
                  palette[indices[i]][2];
    for (Look look : {Look::Sharp, Look::Smooth})
        for (int k : {1, 2, 3, 4}) {
            Stage stage(look, kSource, {320 * k, 240 * k});
            EXPECT_EQ(stage.wholeMultiple(), k);
            std::vector<uint8_t> expected, fromIndices, fromArgb;
            platform::indicesToRgb(indices, 320, 240, palette, k, expected);
            stage.render(indices, palette, fromIndices);
            stage.render(argb, fromArgb);
            EXPECT_EQ(fromIndices, expected) << lookName(look) << " " << k << "x";
            EXPECT_EQ(fromArgb, expected) << lookName(look) << " " << k << "x";
        }
}

TEST(Stage, WholeReductionsAreTheBlocksMeans)
{
    const auto indices = noise(kSource);
    const auto palette = greyRamp();
    for (int factor : {2, 4}) {
        // Factors 2 and 4 divide both sides evenly, to 160x120 and 80x60, so each output pixel
        // stands for a whole block of source pixels.
        Stage stage(Look::Smooth, kSource, {320 / factor, 240 / factor});
        std::vector<uint8_t> expected, got;
        platform::indicesToReducedRgb(indices, 320, 240, palette, factor, expected);
        stage.render(indices, palette, got);
        EXPECT_EQ(got, expected) << factor;
    }
}

// Columns (or rows) of alternating black and white source pixels, and the lengths of the runs
// of output pixels closer to white or to black along a line of the output.
std::vector<int> runLengths(Size out, bool alongRows)
{
    std::vector<uint8_t> indices(320 * 240);
    // The stripes are one source pixel wide and cross the direction measured, so each run of
    // output pixels is the share of one source pixel.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            indices[y * 320 + x] = ((alongRows ? x : y) % 2) ? 255 : 0;
    platform::RgbPalette palette{};
    palette[255] = {255, 255, 255};
    Stage stage(Look::Smooth, kSource, out);
    std::vector<uint8_t> rgb;
    stage.render(indices, palette, rgb);
    std::vector<int> runs;
    const int length = alongRows ? out.width : out.height;
    bool last = false;
    for (int i = 0; i < length; ++i) {
        // Walks along the middle row or down the middle column.
        const std::size_t at = alongRows ? static_cast<std::size_t>(out.height / 2) * out.width + i
                                         : static_cast<std::size_t>(i) * out.width + out.width / 2;
        // Red alone decides, because the palette in use has only black and white.
        const bool white = rgb[at * 3] >= 128;
        if (runs.empty() || white != last)
            runs.push_back(0);
        ++runs.back();
        last = white;
    }
    return runs;
}

TEST(Stage, SmoothGivesEverySourcePixelTheSameShareWithinOne)
{
    for (Size room : {Size{1100, 700}, Size{1366, 768}}) {
        const Size out = fitPicture(Look::Smooth, false, kSource, room);
        EXPECT_EQ(out.height, room.height) << "fills the height";
        for (bool alongRows : {true, false}) {
            const auto runs = runLengths(out, alongRows);
            // One run for each source pixel: a lost pixel would merge its two neighbours, which
            // have the same colour, and lower the count.
            EXPECT_EQ(runs.size(), alongRows ? 320u : 240u) << room.width << "x" << room.height;
            const auto [least, most] = std::minmax_element(runs.begin(), runs.end());
            // At 933 pixels for 320 the scale is about 2.92, so runs of 2 and 3 are fine, but 2
            // and 4 are not.
            EXPECT_LE(*most - *least, 1) << room.width << "x" << room.height
                                         << (alongRows ? " along a row" : " down a column");
            EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0),
                      alongRows ? out.width : out.height);
        }
    }
}

// Between two source pixels smooth mixes at most one output pixel: edges stay sharp.
TEST(Stage, SmoothBlendsOnlyAtTheEdgesOfPixels)
{
    std::vector<uint8_t> indices(320 * 240);
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y)
            indices[y * 320 + x] = (x / 8) % 2 ? 255 : 0;
    platform::RgbPalette palette{};
    palette[255] = {255, 255, 255};
    const Size out{933, 700};
    Stage stage(Look::Smooth, kSource, out);
    std::vector<uint8_t> rgb;
    stage.render(indices, palette, rgb);
    int mixed = 0;
    for (int x = 0; x < out.width; ++x) {
        const uint8_t v = rgb[(static_cast<std::size_t>(350) * out.width + x) * 3];
        // Adds 1 for each pixel that is neither pure black nor pure white.
        mixed += v != 0 && v != 255;
    }
    // 39 edges between the 40 bands of 8 pixels.
    EXPECT_GT(mixed, 0);
    // At most one mixed pixel for each edge. The check above wants at least one, since at a scale
    // of about 2.92 not every edge can fall between two output pixels.
    EXPECT_LE(mixed, 39);
}

// A room smaller than the picture shows all of it: its frame is at the output's edges.
TEST(Stage, ASmallRoomShowsTheWholePicture)
{
    std::vector<uint8_t> indices(320 * 240, 0);
    // The frame is one source pixel thick. At 200x150 an output pixel spans 1.6 source pixels, so
    // the frame covers 1 / 1.6 = 62.5% of an edge pixel, about 159 of 255 in a plain average and
    // above the 128 asked for below.
    for (int x = 0; x < 320; ++x)
        indices[x] = indices[239 * 320 + x] = 1;
    for (int y = 0; y < 240; ++y)
        indices[y * 320] = indices[y * 320 + 319] = 1;
    platform::RgbPalette palette{};
    palette[1] = {255, 0, 0};
    for (Look look : {Look::Sharp, Look::Smooth, Look::Crt}) {
        const Size out = fitPicture(look, false, kSource, {200, 150});
        Stage stage(look, kSource, out);
        // Every look is drawn as smooth when the picture is reduced, whichever was asked for.
        EXPECT_EQ(stage.drawn(), Look::Smooth) << lookName(look);
        std::vector<uint8_t> rgb;
        stage.render(indices, palette, rgb);
        auto red = [&](int x, int y) {
            return rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
        };
        for (int x = 0; x < out.width; ++x) {
            EXPECT_GT(red(x, 0), 128) << x;
            EXPECT_GT(red(x, out.height - 1), 128) << x;
        }
        for (int y = 0; y < out.height; ++y) {
            EXPECT_GT(red(0, y), 128) << y;
            EXPECT_GT(red(out.width - 1, y), 128) << y;
        }
        // The middle has to stay almost black, or a picture that was red all over would pass.
        EXPECT_LT(red(out.width / 2, out.height / 2), 10);
    }
}

} // namespace
} // namespace show::picture
