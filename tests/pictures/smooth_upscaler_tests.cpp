#include "pictures/smooth_upscaler.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace show::pictures {
namespace {

constexpr int kWidth = kScreenWidth;

std::array<int, 4> shadeEntry(const SmoothUpscaler& upscaler, int start, int end)
{
    const auto& table = upscaler.shadeTable();
    const std::size_t at = 256 * start + 4 * end;
    return {table[at], table[at + 1], table[at + 2], table[at + 3]};
}

// Floor of n / 4 for any sign.
constexpr int floorQuarter(int n)
{
    return n >= 0 ? n / 4 : -((-n + 3) / 4);
}

TEST(ShadeTable, StepsFromStartTowardsEndRoundingDown)
{
    SmoothUpscaler upscaler;
    upscaler.buildShadeTable();
    struct Case {
        const char* name;
        int start;
        int end;
        std::array<int, 4> levels;
    };
    constexpr Case cases[] = {
        {"0 to 60", 0, 60, {15, 30, 45, 60}},   {"60 to 0", 60, 0, {45, 30, 15, 0}},
        {"0 to 2", 0, 2, {0, 1, 1, 2}},         {"2 to 0", 2, 0, {1, 1, 0, 0}},
        {"3 to 0", 3, 0, {2, 1, 0, 0}},         {"63 to 0", 63, 0, {47, 31, 15, 0}},
        {"1 to 0", 1, 0, {0, 0, 0, 0}},         {"0 to 1", 0, 1, {0, 0, 0, 1}},
        {"27 to 27", 27, 27, {27, 27, 27, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shadeEntry(upscaler, c.start, c.end), c.levels);
    }
    for (int a = 0; a < kShadeLevels; ++a)
        for (int b = 0; b < kShadeLevels; ++b)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(shadeEntry(upscaler, a, b)[k], a + floorQuarter((k + 1) * (b - a)))
                    << "A " << a << ", B " << b << ", step " << k;
}

class SmoothUpscaleTest : public ::testing::Test {
protected:
    SmoothUpscaleTest() { upscaler.buildShadeTable(); }

    // Source pixel (c, r) of the 80x60 frame at the start of FrameBuffer.
    void setSource(int c, int r, uint8_t value)
    {
        uint8_t& b = state->FrameBuffer[40 * r + c / 2];
        b = c % 2 ? static_cast<uint8_t>((b & 0xF0) | value)
                  : static_cast<uint8_t>((b & 0x0F) | value << 4);
    }
    void fillSource(uint8_t value)
    {
        state->FrameBuffer.fill(0x5A); // beyond the frame: the previous picture
        std::fill_n(state->FrameBuffer.begin(), kQuarterFrameSize, value * 0x11);
    }
    int level(int x, int y) const { return state->FrameBuffer[y * kWidth + x] - 64; }

    SmoothUpscaler upscaler;
    std::unique_ptr<ShowState> state = std::make_unique<ShowState>();
};

// All pixels v: level 4v, except that the last four rows fade to 0, and so do rows 232 to 235
// of the last four columns, where the grid's never-written end of row 59 lies below them.
TEST_F(SmoothUpscaleTest, UniformFrameFadesOnlyAtTheBottomAndRightEdges)
{
    for (int v : {1, 7, 15}) {
        SCOPED_TRACE("value " + std::to_string(v));
        fillSource(static_cast<uint8_t>(v));
        upscaler.smoothUpscale(*state);
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                int expected = 4 * v;
                if (y >= 236)
                    expected = x >= 316 ? 0 : (239 - y) * v;
                else if (x >= 316 && y >= 232)
                    expected = (235 - y) * v;
                ASSERT_EQ(level(x, y), expected) << "x " << x << ", y " << y;
            }
    }
}

// A lone 15 shows at level 60 at (4c - 1, 4r - 1) and falls off in straight lines to 0 four
// pixels away, along its row and its column.
TEST_F(SmoothUpscaleTest, SingleBrightPixelFallsOffLinearly)
{
    struct Case {
        const char* name;
        int c;
        int r;
    };
    constexpr Case cases[] = {
        {"near the top left", 1, 1}, {"middle", 40, 30}, {"near the end", 78, 58}};
    constexpr std::array<int, 9> Profile = {0, 15, 30, 45, 60, 45, 30, 15, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillSource(0);
        setSource(c.c, c.r, 15);
        upscaler.smoothUpscale(*state);
        const int px = 4 * c.c - 1;
        const int py = 4 * c.r - 1;
        for (int d = -4; d <= 4; ++d) {
            if (px + d >= 0) {
                EXPECT_EQ(level(px + d, py), Profile[d + 4]) << "along the row, offset " << d;
            }
            if (py + d >= 0) {
                EXPECT_EQ(level(px, py + d), Profile[d + 4]) << "along the column, offset " << d;
            }
        }
        EXPECT_EQ(state->WorkBuffer[80 * c.r + c.c], 15); // the unpacked working copy
        EXPECT_EQ(state->WorkBuffer[80 * c.r + c.c + 1], 0);
    }
}

// The last pixel of a row blends towards the first pixel of the next row: a lone 15 at (0, r)
// rises along the last four columns of source row r - 1, which show at output row 4r - 5.
TEST_F(SmoothUpscaleTest, LastPixelOfARowBlendsIntoTheNextRow)
{
    for (int r : {2, 30, 59}) {
        SCOPED_TRACE("source row " + std::to_string(r));
        fillSource(0);
        setSource(0, r, 15);
        upscaler.smoothUpscale(*state);
        const int y = 4 * r - 5;
        EXPECT_EQ(level(315, y), 0);
        EXPECT_EQ(level(316, y), 15);
        EXPECT_EQ(level(317, y), 30);
        EXPECT_EQ(level(318, y), 45);
        EXPECT_EQ(level(319, y), 60);
    }
}

TEST_F(SmoothUpscaleTest, BottomRowIsAlwaysColour64)
{
    uint32_t seed = 12345;
    for (std::size_t i = 0; i < kQuarterFrameSize; ++i) {
        seed = seed * 1103515245u + 12345u;
        state->FrameBuffer[i] = static_cast<uint8_t>(seed >> 16);
    }
    upscaler.smoothUpscale(*state);
    for (int x = 0; x < kWidth; ++x)
        ASSERT_EQ(state->FrameBuffer[239 * kWidth + x], 64) << "x " << x;
    for (uint8_t colour : state->FrameBuffer)
        ASSERT_TRUE(colour >= 64 && colour <= 124);
}

} // namespace
} // namespace show::pictures
