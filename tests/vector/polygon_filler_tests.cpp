/*
 * Loads triangles into the filler, runs a sort or one fill, and reads the result back from the
 * shared buffers. The shaded fill is checked in FrameBuffer, at screen width, and the translucent
 * one in WorkBuffer, at the width of the ribbon image. The test framework builds a new fixture for
 * each test, so tests start apart from one another, but table loops inside a test share one state
 * and must clear what they count.
 */
#include "vector/polygon_filler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace show::vector {
namespace {

class FillerTest : public ::testing::Test {
protected:
    uint8_t pixel(int x, int y) const { return state->FrameBuffer[y * kScreenWidth + x]; }
    uint8_t imagePixel(int x, int y) const { return state->WorkBuffer[y * kRibbonImageWidth + x]; }
    void setTriangle(TriangleVertices t) { filler.Triangle = t; }
    int nonZeroPixels() const
    {
        return static_cast<int>(std::count_if(state->FrameBuffer.begin(), state->FrameBuffer.end(),
                                              [](uint8_t v) { return v != 0; }));
    }

    // Must stay above filler: members are initialised in declaration order, and filler is built
    // from *state.
    std::unique_ptr<ShowState> state = std::make_unique<ShowState>();
    PolygonFiller filler{*state};
};

TEST_F(FillerTest, VertexOrderIsByYWithTiesInNumberOrder)
{
    struct Case {
        const char* name;
        int32_t y0, y1, y2;
        VertexOrder expected;
    };
    const Case cases[] = {
        {"5, 5, 1", 5, 5, 1, {2, 0, 1}},           {"already sorted", 1, 2, 3, {0, 1, 2}},
        {"reversed", 3, 2, 1, {2, 1, 0}},          {"all equal", 7, 7, 7, {0, 1, 2}},
        {"tie at the bottom", 9, 0, 9, {1, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // x and colour are zero for all three vertices, so y alone decides. With 5, 5, 1 vertex 2
        // is on top, and 0 and 1 keep their number order below it.
        setTriangle({{{0, c.y0, 0}, {0, c.y1, 0}, {0, c.y2, 0}}});
        filler.sortTriangleVertices();
        EXPECT_EQ(filler.order.top, c.expected.top);
        EXPECT_EQ(filler.order.middle, c.expected.middle);
        EXPECT_EQ(filler.order.bottom, c.expected.bottom);
    }
}

// The step is added before each store, so row y holds the edge at height y + 1; the bottom row
// is not filled and the span stops short of its larger end.
TEST_F(FillerTest, RightTriangleFillsRowsAboveItsBottom)
{
    // The edge from vertex 0 to 1 moves one column a row and the edge from 0 to 2 stays at x 0.
    // Here LeftEdgeX holds the larger x, so the fill has to cope with the two edges in either
    // order. Row 3 has ends 4 and 0 and fills columns 0 to 3.
    setTriangle({{{0, 0, 50}, {10, 10, 50}, {0, 10, 50}}});
    filler.fillShadedTriangle();
    for (int r = 0; r <= 9; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(filler.LeftEdgeX[r], r + 1);
        EXPECT_EQ(filler.RightEdgeX[r], 0);
        for (int x = 0; x <= r; ++x)
            EXPECT_EQ(pixel(x, r), 50) << "x " << x;
        EXPECT_EQ(pixel(r + 1, r), 0);
    }
    EXPECT_EQ(nonZeroPixels(), 55); // 1 + 2 + ... + 10; row 10 stays empty
}

TEST_F(FillerTest, OneRowTriangleSpansItsTwoLowestNumberedVertices)
{
    struct Case {
        const char* name;
        int32_t x0, x1, x2;
        // first is the smaller of x0 and x1 and count is their distance; x2 has no say. For 100,
        // 10, 30 that is 10 and 90, not 10 and 20.
        int first, count;
    };
    const Case cases[] = {
        {"third to the right", 10, 30, 100, 10, 20},
        {"first two swapped", 30, 10, 100, 10, 20},
        {"third in between", 100, 10, 30, 10, 90},
        {"first two equal", 40, 40, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nonZeroPixels counts the whole buffer, so pixels left by the case before would be added
        // to this one.
        state->FrameBuffer.fill(0);
        setTriangle({{{c.x0, 5, 9}, {c.x1, 5, 9}, {c.x2, 5, 9}}});
        filler.fillShadedTriangle();
        EXPECT_EQ(nonZeroPixels(), c.count);
        for (int x = c.first; x < c.first + c.count; ++x)
            EXPECT_EQ(pixel(x, 5), 9) << "x " << x;
    }
}

// Rows outside the screen are skipped, x is clamped to 0..319, and column 319 is never written.
TEST_F(FillerTest, ClipsRowByRowAndNeverWritesTheLastColumn)
{
    struct Case {
        const char* name;
        TriangleVertices t;
        int expectedRows; // rows with any pixel written
    };
    // In the first case rows -10 to -1 are off the screen and row 0 is the unfilled bottom row, so
    // nothing is drawn. In the third both edges clamp to 319, which leaves empty spans.
    const Case cases[] = {
        {"top above the screen, bottom on row 0", {{{5, -10, 7}, {50, 0, 7}, {20, 0, 7}}}, 0},
        {"wholly below the screen", {{{5, 240, 7}, {50, 250, 7}, {20, 260, 7}}}, 0},
        {"wholly right of the screen", {{{320, 10, 7}, {400, 50, 7}, {330, 90, 7}}}, 0},
        // Rows 10..98: row 99 holds both edges at the apex's height, an empty span.
        {"past both sides", {{{-50, 10, 7}, {400, 10, 7}, {175, 100, 7}}}, 89},
        {"over the whole screen", {{{-1000, -1000, 7}, {1000, -1000, 7}, {0, 5000, 7}}}, 240},
        {"far outside the sort's bounds",
         {{{-10, -3000000, 7}, {30000000, 3000000, 7}, {-10, 3000000, 7}}},
         240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->FrameBuffer.fill(0);
        setTriangle(c.t);
        filler.fillShadedTriangle();
        int rows = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            EXPECT_EQ(pixel(kScreenWidth - 1, y), 0) << "row " << y;
            bool any = false;
            for (int x = 0; x < kScreenWidth; ++x)
                any = any || pixel(x, y) != 0;
            rows += any ? 1 : 0;
        }
        EXPECT_EQ(rows, c.expectedRows);
    }
    // "past both sides": its first row runs from the left edge to column 318.
    state->FrameBuffer.fill(0);
    // Picked by position: a case inserted above it in the table would change which triangle is
    // drawn here.
    setTriangle(cases[3].t);
    filler.fillShadedTriangle();
    EXPECT_EQ(pixel(0, 10), 7);
    EXPECT_EQ(pixel(318, 10), 7);
}

TEST_F(FillerTest, ShadedSpanStepsFromColourToColour)
{
    // Row 50: the long edge keeps vertex 0 (x 100, colour 64), the second edge vertex 1 (x 110,
    // colour 74), so the span runs from 100 with 10 pixels.
    setTriangle({{{100, 50, 64}, {110, 50, 74}, {200, 50, 0}}});
    filler.fillShadedTriangle();
    // The colour step is (74 - 64) / 10 = 1 and is added before the store, so pixel 100 gets 65
    // and pixel 109 gets the end colour 74.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pixel(100 + i, 50), 65 + i) << "pixel " << i;
    EXPECT_EQ(pixel(110, 50), 0);
    EXPECT_EQ(pixel(99, 50), 0);
}

TEST_F(FillerTest, TranslucentBlendWrapsBeforeHalving)
{
    struct Case {
        uint8_t before, after;
    };
    // The sum with 128 is cut to 8 bits and then halved: 100 gives 228 / 2 = 114, while 200 gives
    // 328 - 256 = 72, then 36. 128 is the first value that wraps, to 0.
    constexpr Case cases[] = {{0, 64}, {100, 114}, {127, 127}, {128, 0}, {200, 36}};
    for (int i = 0; i < 5; ++i)
        state->WorkBuffer[3 * kRibbonImageWidth + 10 + i] = cases[i].before;
    filler.blendColour = 128;
    setTriangle({{{10, 3, 0}, {15, 3, 0}, {0, 3, 0}}});
    filler.fillTranslucentTriangle();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("from " + std::to_string(cases[i].before));
        EXPECT_EQ(imagePixel(10 + i, 3), cases[i].after);
    }
    EXPECT_EQ(imagePixel(15, 3), 0);
}

TEST_F(FillerTest, TranslucentCoverageFromZeroApproaches127)
{
    filler.blendColour = 128;
    // On row 35 the edges lie near x 23 and x 55, so the sampled pixel (35, 35) is well inside and
    // is covered once by each fill.
    const TriangleVertices t = {{{20, 20, 0}, {60, 30, 0}, {30, 70, 0}}};
    constexpr uint8_t FirstThree[] = {64, 96, 112};
    uint8_t expected = 0;
    for (int cover = 1; cover <= 10; ++cover) {
        SCOPED_TRACE("covered " + std::to_string(cover) + " times");
        setTriangle(t);
        filler.fillTranslucentTriangle();
        // Runs 64, 96, 112, 120, 124, 126, 127 and then stays, since (127 + 128) / 2 is 127 again;
        // the last three of the ten passes check that it holds.
        expected = static_cast<uint8_t>((expected + 128) / 2);
        if (cover <= 3) {
            EXPECT_EQ(expected, FirstThree[cover - 1]);
        }
        EXPECT_EQ(imagePixel(35, 35), expected);
    }
    EXPECT_EQ(expected, 127);
}

TEST_F(FillerTest, TranslucentStaysInsideTheImage)
{
    setTriangle({{{-1000, -1000, 0}, {1000, -1000, 0}, {0, 5000, 0}}});
    filler.fillTranslucentTriangle();
    for (int y = 0; y < kRibbonImageHeight; ++y) {
        // This test does not set blendColour, so 64 from a zero pixel also depends on the filler's
        // initial value.
        EXPECT_EQ(imagePixel(0, y), 64) << "row " << y;
        EXPECT_EQ(imagePixel(kRibbonImageWidth - 1, y), 0) << "row " << y;
    }
    // WorkBuffer goes on past the image; a row too many would show up in these bytes.
    EXPECT_TRUE(std::all_of(state->WorkBuffer.begin() + kRibbonImageWidth * kRibbonImageHeight,
                            state->WorkBuffer.end(), [](uint8_t v) { return v == 0; }));
}

} // namespace
} // namespace show::vector
