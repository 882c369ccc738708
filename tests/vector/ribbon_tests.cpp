/*
 * Runs the ribbon effect against an offline host and checks its point table, its fade table and
 * what one draw leaves behind. A draw takes its start angles from the clock and its steps from the
 * arguments, blends the rings into the image in WorkBuffer, doubles that image into FrameBuffer
 * and then fades it. FrameBuffer therefore shows the image before the fade and WorkBuffer the
 * image after it, which decides where each test looks.
 */
#include "vector/ribbon.h"

#include "display/display.h"
#include "display/palettes.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "vector/trig_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace show::vector {
namespace {

class RibbonTest : public ::testing::Test {
protected:
    // The body runs after all the members below are built, so the point table is ready before any
    // test draws.
    RibbonTest() { ribbon.buildRibbon(); }

    uint8_t frame(int x, int y) const { return state->FrameBuffer[y * kScreenWidth + x]; }
    uint8_t image(int x, int y) const { return state->WorkBuffer[y * kRibbonImageWidth + x]; }

    // Declaration order matters from here down: machine takes host, display takes machine, and
    // ribbon takes state and display.
    platform::OfflineHost host;
    platform::Machine machine{host};
    display::Display display{machine};
    std::unique_ptr<ShowState> state = std::make_unique<ShowState>();
    Ribbon ribbon{*state, display};
};

TEST_F(RibbonTest, PointsAreTheSeedsTurnedAboutZ)
{
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("seed " + std::to_string(k));
        EXPECT_EQ(ribbon.RibbonPoints[k][0].x, RibbonSeeds[k].x);
        EXPECT_EQ(ribbon.RibbonPoints[k][0].y, RibbonSeeds[k].y);
    }
    // A quarter turn takes (x, y) to (-y, x), a half turn to (-x, -y).
    EXPECT_EQ(ribbon.RibbonPoints[0][64].x, -100);
    EXPECT_EQ(ribbon.RibbonPoints[0][64].y, -300);
    EXPECT_EQ(ribbon.RibbonPoints[2][128].x, 130);
    EXPECT_EQ(ribbon.RibbonPoints[2][128].y, 20);
    EXPECT_EQ(state->view.angleZ.get(), 0);
}

// About five sixths of the index, never more; 43 indices hold the previous value.
TEST(FadeTable, FadesAnUncoveredPixelDownTo3)
{
    // Since each of the 255 steps either holds or adds 1, 43 holds put the last entry at 255 - 43
    // = 212, about five sixths of 255.
    int holds = 0;
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(FadeTable[i], i);
        EXPECT_TRUE(FadeTable[i] == FadeTable[i - 1] || FadeTable[i] == FadeTable[i - 1] + 1);
        holds += FadeTable[i] == FadeTable[i - 1] ? 1 : 0;
    }
    EXPECT_EQ(holds, 43);
    EXPECT_EQ(FadeTable[0], 0);

    constexpr uint8_t Start[] = {127, 106, 88, 73};
    uint8_t v = 127;
    for (uint8_t expected : Start) {
        EXPECT_EQ(v, expected);
        v = FadeTable[v];
    }
    // Starts with the value that follows 73, because the loop above has already stepped once past
    // it.
    std::vector<uint8_t> tail;
    for (int frames = 0; frames < 40; ++frames) {
        const uint8_t next = FadeTable[v];
        // An entry above 3 that mapped to itself would leave a trail that stops fading; 3 is where
        // the fade comes to rest.
        if (v > 3) {
            EXPECT_LT(next, v) << "from " << int(v);
        }
        tail.push_back(v);
        v = next;
    }
    EXPECT_EQ(v, 3);
    // The second 3 shows that the fade holds there, not just that it passes through.
    constexpr uint8_t End[] = {5, 4, 3, 3};
    EXPECT_NE(std::search(tail.begin(), tail.end(), std::begin(End), std::end(End)), tail.end());
}

// From an image of zeros, each pixel shows 128 - 128 / 2^k after k rings cover it.
TEST_F(RibbonTest, FirstFrameFromZerosShowsCoverageLevels)
{
    std::set<uint8_t> levels = {0};
    // Collects 64, 96, 112, 120, 124, 126 and 127. It has to stop at 127, which the blend maps to
    // itself.
    for (uint8_t v = 0; v < 127;) {
        v = static_cast<uint8_t>((v + 128) / 2);
        levels.insert(v);
    }
    ribbon.drawRibbon(4, 1, 2);
    std::set<uint8_t> seen(state->FrameBuffer.begin(), state->FrameBuffer.end());
    for (uint8_t v : seen)
        EXPECT_TRUE(levels.count(v)) << int(v);
    // A blank frame would pass the check above, so one, two and three coverings must really occur.
    for (uint8_t v : {64, 96, 112})
        EXPECT_TRUE(seen.count(v)) << int(v);
}

// The frame is the image doubled, whatever FrameBuffer held; the image is then faded in place.
TEST_F(RibbonTest, DoubledImageCoversAllOfFrameBufferThenFades)
{
    struct Case {
        const char* name;
        uint8_t previousFrame;
    };
    const Case cases[] = {{"over 0x55", 0x55}, {"over 0xAA", 0xAA}};
    std::vector<uint8_t> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the bytes behind the image too, so that the last check of the loop can detect
        // writes there.
        state->WorkBuffer.fill(0);
        std::fill_n(state->WorkBuffer.begin(), kRibbonImageSize, 127); // earlier frames' trails
        state->FrameBuffer.fill(c.previousFrame);
        // Both cases start from the same angles and the same image, so a difference between their
        // frames can come only from the old contents of FrameBuffer.
        state->clock.ribbonAngleX.set(10);
        state->clock.ribbonAngleY.set(20);
        state->clock.ribbonAngleZ.set(30);
        ribbon.drawRibbon(7, 3, 252);
        for (int y = 0; y < kRibbonImageHeight; ++y)
            for (int x = 0; x < kRibbonImageWidth; ++x) {
                const uint8_t shown = frame(2 * x, 2 * y);
                ASSERT_EQ(frame(2 * x + 1, 2 * y), shown);
                ASSERT_EQ(frame(2 * x, 2 * y + 1), shown);
                ASSERT_EQ(frame(2 * x + 1, 2 * y + 1), shown);
                ASSERT_EQ(image(x, y), FadeTable[shown]) << x << "," << y;
            }
        if (first.empty())
            first.assign(state->FrameBuffer.begin(), state->FrameBuffer.end());
        else
            EXPECT_TRUE(std::equal(first.begin(), first.end(), state->FrameBuffer.begin()));
        EXPECT_TRUE(std::all_of(state->WorkBuffer.begin() + kRibbonImageSize,
                                state->WorkBuffer.end(), [](uint8_t v) { return v == 0; }));
    }
}

// 134 rings: the working angles end 134 steps on, the shifts hold the last ring's sway; the
// ribbon's palette is loaded.
TEST_F(RibbonTest, LeavesTheViewVariablesAfter134RingsAndLoadsItsPalette)
{
    struct Case {
        const char* name;
        uint8_t stepZ, stepX, stepY;
    };
    // Steps are bytes added modulo 256, so 252 turns back by 4 and 249 by 7.
    const Case cases[] = {{"scene 7", 4, 1, 2}, {"scene 28", 7, 3, 252}, {"scene 39", 8, 3, 249}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->clock.ribbonAngleX.set(10);
        state->clock.ribbonAngleY.set(20);
        state->clock.ribbonAngleZ.set(30);
        ribbon.drawRibbon(c.stepZ, c.stepX, c.stepY);
        // Scene 7 ends at Z (30 + 536) % 256 = 54, X 144 and Y 32.
        EXPECT_EQ(state->view.angleZ.get(), (30 + 134 * c.stepZ) % 256);
        EXPECT_EQ(state->view.angleX.get(), (10 + 134 * c.stepX) % 256);
        EXPECT_EQ(state->view.angleY.get(), (20 + 134 * c.stepY) % 256);
        // The factor is 133 because a ring takes its sway before the angles step on: for scene 7
        // the last ring reads sine entry 143 and cosine entry 286 - 256 = 30.
        EXPECT_EQ(state->view.shiftX.get(), SinTable[(10 + 133 * c.stepX) % 256] >> 6);
        EXPECT_EQ(state->view.shiftY.get(), CosTable[(20 + 133 * c.stepY) % 256] >> 6);
    }
    const auto& dac = machine.vga.dac();
    for (int i = 0; i < 256; ++i)
        for (int rgb = 0; rgb < 3; ++rgb)
            EXPECT_EQ(dac[i][rgb], display::PaletteC[3 * i + rgb]) << "entry " << i;
}

} // namespace
} // namespace show::vector
