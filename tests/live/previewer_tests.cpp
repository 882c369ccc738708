// The previews: each is the offline picture of its tick (the one --frames takes there) reduced
// four times, whether made on the previewer's thread or a little at a time, from a keyframe or on
// from the preview before; a newer request replaces one not yet made.
#include "live/previewer.h"

#include "export/offline_render.h"
#include "state/keyframes.h"

#include "tests/content_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace show::live {
namespace {

using fixture::contentOptions;
using fixture::reducedQuarter;

// The offline pictures of the ticks, reduced, and the showTick each was drawn at.
struct Expected {
    std::vector<uint8_t> rgb;
    uint32_t showTick = 0;
};
std::map<uint32_t, Expected> offlinePreviews(const std::vector<uint32_t>& ticks)
{
    Options options = contentOptions();
    options.framesDir = "unused";
    options.atTicks = ticks;
    exporting::OfflineRun offline(options);
    EXPECT_EQ(offline.run(), 0);
    std::map<uint32_t, Expected> out;
    for (const auto& frame : offline.captured())
        out[frame.tick] = {reducedQuarter(frame.rgb()), frame.showTick};
    return out;
}

// Waits for the preview of the latest request (made on the thread): it stays there once made,
// until taken. A minute at most, for a loaded machine.
std::optional<Preview> waitForPreview(Previewer& previewer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto made = previewer.take())
            return made;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(Previewer, MakesTheOfflinePictureOfEachTickReduced)
{
    // Back and forth: from a keyframe, on from the preview before, back before it, a tick never
    // drawn (1,100: the picture is 1,101's), the first and the last tick.
    const std::vector<uint32_t> ticks = {7300, 7301, 7420, 3750, 3749, 1100, 0, 11000, 5442, 741};
    // Tick 0 passes before the show loop draws: as a seek there does, its preview shows the
    // loop's first picture, tick 1's.
    auto pictured = [](uint32_t tick) { return std::max(tick, 1u); };
    std::vector<uint32_t> offlineTicks;
    for (uint32_t tick : ticks)
        offlineTicks.push_back(pictured(tick));
    const auto expected = offlinePreviews(offlineTicks);
    for (const PreviewWork work : {PreviewWork::InSpareTime, PreviewWork::OnThread}) {
        const bool threaded = work == PreviewWork::OnThread;
        SCOPED_TRACE(threaded ? "on its thread" : "in spare time");
        KeyframeStore store;
        Previewer previewer(contentOptions(), store, work);
        // Asked before there is any keyframe, it waits for the first.
        previewer.request(ticks[0], 1);
        EXPECT_TRUE(previewer.pending());
        if (!threaded) {
            EXPECT_TRUE(previewer.work(std::chrono::milliseconds(5)));
        }
        EXPECT_FALSE(previewer.take());
        KeyframeBuilder(contentOptions(), store).build();
        ASSERT_TRUE(store.complete());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const uint32_t tick = ticks[i];
            SCOPED_TRACE(tick);
            if (i > 0)
                previewer.request(tick, 1000 + i);
            std::optional<Preview> made;
            if (threaded) {
                made = waitForPreview(previewer);
            } else {
                // A little at a time: a far tick takes several turns.
                for (int turn = 0; turn < 100000 && previewer.work(std::chrono::microseconds(200));
                     ++turn) {
                }
                made = previewer.take();
            }
            ASSERT_TRUE(made.has_value());
            EXPECT_FALSE(previewer.pending());
            EXPECT_EQ(made->tick, tick);
            EXPECT_EQ(made->askedNs, i > 0 ? 1000 + i : 1);
            EXPECT_EQ(made->showTick, expected.at(pictured(tick)).showTick);
            EXPECT_TRUE(made->rgb == expected.at(pictured(tick)).rgb)
                << "the preview is not the picture";
            EXPECT_FALSE(previewer.take()) << "taken twice";
        }
    }
}

TEST(Previewer, ANewerRequestReplacesOneNotMadeYet)
{
    KeyframeStore store;
    KeyframeBuilder(contentOptions(), store).build();
    const auto expected = offlinePreviews({9000});
    Previewer previewer(contentOptions(), store, PreviewWork::InSpareTime);
    previewer.request(2000, 1);
    previewer.request(9000, 2);
    previewer.request(9000, 3); // the same tick again: still the first ask's
    while (previewer.work(std::chrono::milliseconds(1))) {
    }
    const auto made = previewer.take();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->tick, 9000u);
    EXPECT_EQ(made->askedNs, 2u);
    EXPECT_TRUE(made->rgb == expected.at(9000).rgb);
    EXPECT_FALSE(previewer.take());
}

} // namespace
} // namespace show::live
