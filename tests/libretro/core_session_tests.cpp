// The core's session itself, without the module around it: keyframes that could not be built
// are reported by the seeks that need one.
#include "libretro/core_session.h"
#include "state/offline_show.h"

#include "tests/content_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace show::libretro {
namespace {

// The builder fails at the keyframe of tick 2,048 (every 128 ticks): a 30 s seek from the start
// lands before it and says nothing; the next needs a lost one, says why and lands all the same,
// on the tick an uninterrupted run reaches; so does the one after, counted too.
TEST(CoreSession, ASeekPastTheKeyframesThatFailedSaysSoAndLands)
{
    const KeyframeHook failing = [](uint32_t tick) {
        if (tick >= 2000)
            throw std::runtime_error("no room");
    };
    CoreSession session(fixture::contentOptions(), failing);
    const auto seekOn = [&] {
        session.runFrame(bit(Control::SeekForwardLong));
        session.runFrame(0); // let go
    };
    // Seeks that needed a lost keyframe, after each seek in turn.
    for (const std::size_t seeksWithout : {0u, 1u, 2u}) {
        const uint32_t from = session.showTick();
        seekOn();
        SCOPED_TRACE(from);
        EXPECT_GT(session.showTick(), from);
        EXPECT_EQ(session.seeksWithoutKeyframe(), seeksWithout);
        EXPECT_EQ(session.keyframeFailure(),
                  seeksWithout == 0 ? ""
                                    : "keyframes from tick 2048 on could not be built (no room)");
        OfflineShow uninterrupted(fixture::contentOptions());
        uninterrupted.startUp();
        ASSERT_TRUE(uninterrupted.runTo(session.showTick()));
        EXPECT_EQ(uninterrupted.showTick(), session.showTick());
    }
}

// With no keyframe built at all, a seek is dropped: the paused show stands where it was, and
// the seek says why.
TEST(CoreSession, ASeekWithNoKeyframeBuiltIsDroppedAndSaysSo)
{
    CoreSession session(fixture::contentOptions(),
                        [](uint32_t) { throw std::runtime_error("no room"); });
    session.runFrame(bit(Control::TogglePause));
    session.runFrame(0);
    ASSERT_TRUE(session.paused());
    const uint32_t at = session.showTick();
    session.runFrame(bit(Control::SeekForwardLong));
    EXPECT_EQ(session.showTick(), at);
    EXPECT_TRUE(session.paused());
    EXPECT_FALSE(session.ended());
    EXPECT_EQ(session.keyframeFailure(), "keyframes from tick 0 on could not be built (no room)");
    EXPECT_EQ(session.seeksWithoutKeyframe(), 1u);
}

} // namespace
} // namespace show::libretro
