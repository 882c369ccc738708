// The live display clock's choice on the screens a viewer may have, and the sound queue between
// the show's thread and the device's.
#include "live/display_clock.h"
#include "live/sound_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace show::live {
namespace {

// About 59.713 Hz, the rate that the expected lines below print as 59.71.
constexpr double kRegistersHz = 25175000.0 / (800 * 527);

// Runs chooseDisplayClock over a table of screens and checks the lock, the rate and its kind, and,
// where locked, the refreshes a frame.
TEST(DisplayClock, FollowsTheScreenWhereItIsAWholeMultipleOfARateNearTheRegisters)
{
    using Kind = DisplayRate::Kind;
    const DisplayRate screen{Kind::Screen, 0};
    struct Case {
        const char* name;
        DisplayRate asked;
        double screenHz;
        bool locked;
        uint32_t centiHz; // the rate the machines take (0: the registers')
        int refreshesPerFrame;
    };
    // A lock needs the screen's rate, divided by a whole number, to come near the wanted one: 120
    // / 2 = 60 does, while 144 / 2 = 72 and 165 / 3 = 55 are too far from 59.71. A measured rate
    // snaps to the nearer nominal one: 59.99 is 0.01 from 60 and takes 6000, 59.95 is 0.01 from
    // 59.94 and takes 5994. With no nominal rate close by, 59.5 is kept as 5950.
    const Case cases[] = {
        {"60 Hz", screen, 60, true, 6000, 1},
        {"59.94 Hz", screen, 60000.0 / 1001, true, 5994, 1},
        {"a 60 Hz screen measured a little off", screen, 59.99, true, 6000, 1},
        {"a 59.95 Hz screen: the nearer nominal rate", screen, 59.95, true, 5994, 1},
        {"120 Hz", screen, 120, true, 6000, 2},
        {"119.88 Hz", screen, 120000.0 / 1001, true, 5994, 2},
        {"240 Hz", screen, 240, true, 6000, 4},
        {"59.5 Hz, within 1% of the registers'", screen, 59.5, true, 5950, 1},
        {"50 Hz", screen, 50, false, 0, 1},
        {"75 Hz", screen, 75, false, 0, 1},
        {"144 Hz", screen, 144, false, 0, 1},
        {"165 Hz", screen, 165, false, 0, 1},
        {"unknown", screen, 0, false, 0, 1},
        {"vga on a 60 Hz screen", {Kind::Registers, 0}, 60, false, 0, 1},
        {"60 Hz asked for on a 120 Hz screen", {Kind::Fixed, 6000}, 120, true, 6000, 2},
        {"60 Hz asked for on a 60.01 Hz screen", {Kind::Fixed, 6000}, 60.01, true, 6000, 1},
        {"60 Hz asked for on a 75 Hz screen", {Kind::Fixed, 6000}, 75, false, 6000, 1},
        {"50 Hz asked for on no known screen", {Kind::Fixed, 5000}, 0, false, 5000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayClockChoice choice = chooseDisplayClock(c.asked, c.screenHz, kRegistersHz);
        EXPECT_EQ(choice.locked, c.locked);
        EXPECT_EQ(choice.rate.vgaCentiHz(), c.centiHz);
        EXPECT_EQ(choice.rate.kind, c.centiHz ? Kind::Fixed : Kind::Registers);
        // The clock runs at the chosen rate, not the measured one: the 59.99 Hz screen must give
        // exactly 60.
        EXPECT_DOUBLE_EQ(choice.hz, c.centiHz ? c.centiHz / 100.0 : kRegistersHz);
        // Without a lock the table's 1 is just a filler and is not compared.
        if (c.locked) {
            EXPECT_EQ(choice.refreshesPerFrame, c.refreshesPerFrame);
        }
    }
}

TEST(DisplayClock, ThePicturesShareOfTheRefreshesAndTheStatsLine)
{
    const DisplayRate screen{DisplayRate::Kind::Screen, 0};
    struct Case {
        double screenHz;
        int share;
        const char* line;
    };
    // Unlocked, the share is the whole number of registers' frames in the screen's rate: 144 /
    // 59.71 is about 2.4, giving 2, and 75 / 59.71 is about 1.3, giving 1. An unknown rate gives 1
    // as well.
    const Case cases[] = {
        {60, 1, "60.00 Hz locked to the screen; pictures 3, shown twice 2, never shown 1"},
        {120, 2,
         "60.00 Hz locked to the screen (120.00 Hz, 2 refreshes a frame); pictures 3, shown twice "
         "2, never shown 1"},
        {75, 1, "59.71 Hz (registers), screen 75.00 Hz; pictures 3, shown twice 2, never shown 1"},
        {144, 2,
         "59.71 Hz (registers), screen 144.00 Hz; pictures 3, shown twice 2, never shown 1"},
        {0, 1,
         "59.71 Hz (registers), screen refresh unknown; pictures 3, shown twice 2, never "
         "shown 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenHz);
        const DisplayClockChoice choice = chooseDisplayClock(screen, c.screenHz, kRegistersHz);
        EXPECT_EQ(refreshesPerPicture(choice), c.share);
        // The braces hold the pictures, those shown twice and those never shown, in the order the
        // line prints them. The whole text is compared, so any change of wording has to be made
        // here too.
        EXPECT_EQ(describeDisplay(choice, {3, 2, 1}), c.line);
    }
}

// Stereo frames numbered from, from + 1, ... (both samples the frame's number).
std::vector<int16_t> numbered(int from, int count)
{
    std::vector<int16_t> stereo;
    for (int i = 0; i < count; ++i) {
        stereo.push_back(static_cast<int16_t>(from + i));
        stereo.push_back(static_cast<int16_t>(from + i));
    }
    return stereo;
}

std::vector<int16_t> take(SoundRing& ring, int frames)
{
    // Prefilled with -1, which is neither silence nor a frame number used here, so a sample that
    // read leaves unwritten makes the comparison fail.
    std::vector<int16_t> out(2 * frames, -1);
    ring.read(out.data(), frames);
    return out;
}

TEST(SoundRing, PlaysFromItsStartDepthAndCountsOnlyTheUnderrunsOfAPlayingShow)
{
    // Playing starts at 4 queued frames, and more than 8 is too many.
    SoundRing ring(4, 8);
    ring.write(numbered(1, 3));
    EXPECT_EQ(take(ring, 2), std::vector<int16_t>(4, 0)) << "silence while it fills";
    EXPECT_EQ(ring.queuedFrames(), 3u);
    ring.write(numbered(4, 3));
    EXPECT_EQ(take(ring, 2), numbered(1, 2)) << "plays from the oldest once 4 are queued";
    // This read empties the ring exactly. That is not yet an underrun; the next read, which finds
    // nothing, is.
    EXPECT_EQ(take(ring, 4), numbered(3, 4));
    EXPECT_EQ(ring.underruns(), 0u);
    // Dry: what there is, then silence; counted once, and silence again until 4 are queued.
    EXPECT_EQ(take(ring, 2), std::vector<int16_t>(4, 0));
    EXPECT_EQ(ring.underruns(), 1u);
    ring.write(numbered(10, 2));
    EXPECT_EQ(take(ring, 1), std::vector<int16_t>(2, 0));
    EXPECT_EQ(ring.underruns(), 1u) << "filling up again is no underrun";
    // Held (paused): the queue goes, writes are dropped, running dry is no underrun.
    ring.write(numbered(12, 4));
    // Six frames are queued here (10, 11 and 12 to 15), enough to play, so the zero that follows
    // comes from the hold.
    ring.hold(true);
    EXPECT_EQ(ring.queuedFrames(), 0u);
    ring.write(numbered(20, 4));
    EXPECT_EQ(take(ring, 3), std::vector<int16_t>(6, 0));
    EXPECT_EQ(ring.underruns(), 1u);
    ring.hold(false);
    ring.write(numbered(30, 4));
    // Starting at 30 shows that neither the frames queued before the hold nor those written during
    // it come back.
    EXPECT_EQ(take(ring, 4), numbered(30, 4));
}

TEST(SoundRing, TooMuchQueuedDropsTheOldestDownToTheStartDepth)
{
    SoundRing ring(4, 8);
    ring.write(numbered(1, 6));
    ring.write(numbered(7, 5)); // 11 > 8: the oldest go, leaving the newest 4
    EXPECT_EQ(ring.queuedFrames(), 4u);
    // Frames 1 to 11 were written, so the newest four are 8 to 11.
    EXPECT_EQ(take(ring, 4), numbered(7 + 1, 4));
    // Wrapping round the ring keeps the order.
    for (int round = 0; round < 5; ++round) {
        // Six frames go in and out each round, 30 in all, so the positions pass the ring's end
        // several times. Six is above the start depth and below the limit, so each round plays at
        // once and drops nothing.
        ring.write(numbered(100 + 6 * round, 6));
        EXPECT_EQ(take(ring, 6), numbered(100 + 6 * round, 6)) << round;
    }
}

} // namespace
} // namespace show::live
