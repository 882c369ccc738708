// The live core run inline (as the web page runs it) on a simulated wall clock: what it shows and
// plays must be exactly what the offline renderer gives for the same moments.
#include "export/offline_render.h"
#include "live/live_core.h"
#include "live/live_run.h"
#include "live/previewer.h"
#include "platform/machine.h"
#include "show/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace show::frontends {
namespace {

uint64_t fnv(const void* data, std::size_t n, uint64_t h = 14695981039346656037ull)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A front end whose wall clock moves only while the show waits, so that it never lags and a run
// is repeatable.
class SimulatedFrontEnd : public LiveFrontEnd {
public:
    uint64_t wallNs() const override { return wall; }
    void waitUntil(uint64_t untilNs) override { wall = std::max(wall, untilNs); }
    void pollInput(LiveCore& core) override
    {
        ++polls;
        if (onPoll)
            onPoll(core);
    }
    void displayModeSet(bool) override {}
    void showPicture(std::span<const uint32_t> argb, uint64_t) override
    {
        pictures.push_back(fnv(argb.data(), argb.size_bytes()));
        last.assign(argb.begin(), argb.end());
    }
    void audio(std::span<const int16_t> stereo) override
    {
        sound.insert(sound.end(), stereo.begin(), stereo.end());
    }

    uint64_t wall = 1000;
    uint64_t polls = 0;
    std::function<void(LiveCore&)> onPoll;
    std::vector<uint64_t> pictures; // digests of the ARGB pictures, in order
    std::vector<uint32_t> last;
    std::vector<int16_t> sound;
};

Options contentOptions()
{
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    return options;
}

std::vector<uint32_t> argbOf(const std::vector<uint8_t>& rgb)
{
    std::vector<uint32_t> argb(rgb.size() / 3);
    for (std::size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 |
                  rgb[3 * i + 2];
    return argb;
}

std::map<uint32_t, std::vector<uint8_t>> offlinePreviews(const std::vector<uint32_t>& ticks);

// Whole shows, one without previews and one where the viewer keeps asking for them over the bar
// all along (made in the show's spare time, as on the web page): the pictures and the sound are
// the offline ones all the same, and every preview is the offline picture of its tick.
TEST(InlineLiveCore, PlaysExactlyTheOfflinePicturesAndSound)
{
    Options options = contentOptions();
    // The offline run: every retrace's picture (consecutive repeats of the same indices and
    // colours folded, as the core sends a picture only when those change) and the whole sound.
    std::vector<uint64_t> expected;
    uint64_t expectedSound = 14695981039346656037ull;
    uint64_t expectedAudioFrames = 0;
    OfflineRun offline(options);
    std::vector<uint8_t> lastIndices;
    platform::RgbPalette lastColours{};
    offline.onPicture = [&](uint64_t, std::span<const uint8_t> indices,
                            const platform::RgbPalette& colours) {
        if (indices.size() != std::size_t{kPictureWidth} * kPictureHeight)
            return; // mode 13h's 200 lines, before the show sets its own 240
        if (!expected.empty() && colours == lastColours &&
            std::equal(indices.begin(), indices.end(), lastIndices.begin(), lastIndices.end()))
            return;
        lastIndices.assign(indices.begin(), indices.end());
        lastColours = colours;
        std::vector<uint32_t> argb(indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i)
            argb[i] = 0xFF000000u | uint32_t(colours[indices[i]][0]) << 16 |
                      uint32_t(colours[indices[i]][1]) << 8 | colours[indices[i]][2];
        expected.push_back(fnv(argb.data(), argb.size() * 4));
    };
    offline.onAudio = [&](const int16_t* stereo, std::size_t frames) {
        expectedSound = fnv(stereo, frames * 4, expectedSound);
        expectedAudioFrames += frames;
    };
    ASSERT_EQ(offline.run(), 0);
    // The ticks the viewer points at, over and over, far apart and close together.
    const std::vector<uint32_t> pointedAt = {9000, 120, 3750, 3760, 7300, 5442, 10999, 2100};
    const auto previewsExpected = offlinePreviews(pointedAt);

    for (const bool previewing : {false, true}) {
        SCOPED_TRACE(previewing ? "previews asked for all along" : "no previews");
        SimulatedFrontEnd frontEnd;
        LiveCore core(frontEnd, Clocking::Inline);
        std::size_t asked = 0;
        std::size_t made = 0;
        if (previewing)
            frontEnd.onPoll = [&](LiveCore& live) {
                Previewer* previews = live.previews();
                ASSERT_NE(previews, nullptr);
                if (auto preview = previews->take()) {
                    ++made;
                    EXPECT_TRUE(preview->rgb == previewsExpected.at(preview->tick))
                        << "the preview of tick " << preview->tick;
                }
                // A new tick every 20 polls (a third of a second): time enough for most.
                if (frontEnd.polls % 20 == 0)
                    previews->request(pointedAt[asked++ % pointedAt.size()], frontEnd.wall);
            };
        ASSERT_EQ(runLive(core, options), 0);
        EXPECT_EQ(frontEnd.pictures.size(), expected.size());
        std::size_t same = 0;
        while (same < expected.size() && same < frontEnd.pictures.size() &&
               expected[same] == frontEnd.pictures[same])
            ++same;
        EXPECT_EQ(same, expected.size()) << "the live pictures differ from the offline ones from "
                                         << "picture " << same << " on";
        // The offline run's sound starts at the show's first retrace (before it, its card runs
        // unheard); the live sound from power-on.
        ASSERT_EQ(frontEnd.sound.size() / 2, offline.audioFrames());
        const std::size_t unheard = 2 * (offline.audioFrames() - expectedAudioFrames);
        EXPECT_EQ(fnv(frontEnd.sound.data() + unheard, (frontEnd.sound.size() - unheard) * 2),
                  expectedSound);
        if (previewing) {
            EXPECT_GT(asked, 100u);
            EXPECT_GT(made, asked / 2) << "of " << asked << " previews asked for";
        }
    }
}

// Opened paused at a tick, the picture on screen is the offline picture of that tick; a step
// draws exactly the next tick; Space resumes; a quit ends the show.
TEST(InlineLiveCore, OpensPausedAtTheStartTickAndStepsOneTick)
{
    struct Case {
        const char* name;
        const char* start;
        uint32_t tick;
    };
    const Case cases[] = {
        {"a half-resolution animation (scene 20)", "7300", 7300},
        {"a ribbon's trail (scene 28)", "3750", 3750},
        {"an object scene (scene 14)", "3200", 3200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options offlineOptions = contentOptions();
        offlineOptions.framesDir = "unused";
        offlineOptions.atTicks = {c.tick};
        offlineOptions.endTick = c.tick + 5;
        OfflineRun offline(offlineOptions);
        ASSERT_EQ(offline.run(), 0);
        ASSERT_EQ(offline.captured().size(), 1u);
        const std::vector<uint32_t> expected = argbOf(offline.captured()[0].rgb());

        Options options = contentOptions();
        options.start = c.start;
        options.startPaused = true;
        SimulatedFrontEnd frontEnd;
        LiveCore core(frontEnd, Clocking::Inline);
        std::vector<uint32_t> drawnTicks; // showTick of every frame drawn after the step
        bool stepped = false;
        uint64_t pollsAtStep = 0;
        frontEnd.onPoll = [&](LiveCore& live) {
            if (!live.paused() || live.fastForwarding())
                return;
            if (!stepped) {
                EXPECT_EQ(frontEnd.pictures.size(), 1u);
                EXPECT_TRUE(frontEnd.last == expected) << "paused picture differs";
                live.step();
                stepped = true;
                pollsAtStep = frontEnd.polls;
            } else if (frontEnd.polls > pollsAtStep + 50) {
                live.requestQuit();
            }
        };
        const PassHook hook = [&](platform::Machine&, Show& theShow) {
            theShow.onFrameDrawn = [&](const FrameTrace& frame) {
                if (stepped)
                    drawnTicks.push_back(frame.showTick);
            };
        };
        ASSERT_EQ(runLive(core, options, hook), 0);
        ASSERT_TRUE(stepped);
        ASSERT_FALSE(drawnTicks.empty());
        // The frames drawn after the step: the paused tick's own frame, then the next tick's.
        for (uint32_t t : drawnTicks)
            EXPECT_TRUE(t == c.tick || t == c.tick + 1) << "drew tick " << t;
        EXPECT_EQ(drawnTicks.back(), c.tick + 1);
    }
}

// A pause waits for the next retrace; a second toggle before it gets there undoes it (a double
// click on the page's picture), and the show plays on as if neither had come.
TEST(InlineLiveCore, TwoTogglesInARowLeaveTheShowPlaying)
{
    Options options = contentOptions();
    options.start = "3000";
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd, Clocking::Inline);
    bool toggled = false;
    uint64_t pollsAtToggle = 0;
    uint32_t tickAtToggle = 0;
    uint32_t lastTick = 0;
    bool pausedSince = false;
    frontEnd.onPoll = [&](LiveCore& live) {
        if (live.fastForwarding())
            return;
        if (!toggled) {
            live.togglePause();
            live.togglePause();
            toggled = true;
            pollsAtToggle = frontEnd.polls;
            tickAtToggle = live.showTick();
            return;
        }
        pausedSince = pausedSince || live.paused();
        lastTick = live.showTick();
        if (frontEnd.polls > pollsAtToggle + 200)
            live.requestQuit();
    };
    ASSERT_EQ(runLive(core, options, {}), 0);
    ASSERT_TRUE(toggled);
    EXPECT_FALSE(pausedSince) << "the show paused";
    EXPECT_GT(lastTick, tickAtToggle + 10) << "the show stood still";
}

// The offline picture of each tick asked for (the one on screen at the first retrace at or
// after it), as ARGB.
std::map<uint32_t, std::vector<uint32_t>> offlinePictures(std::vector<uint32_t> ticks)
{
    Options options = contentOptions();
    options.framesDir = "unused";
    options.atTicks = ticks;
    options.endTick = *std::max_element(ticks.begin(), ticks.end()) + 5;
    OfflineRun offline(options);
    EXPECT_EQ(offline.run(), 0);
    std::map<uint32_t, std::vector<uint32_t>> pictures;
    for (const auto& frame : offline.captured())
        pictures[frame.tick] = argbOf(frame.rgb());
    return pictures;
}

// The reduced offline picture of each tick, as a preview shows it (each 4x4 block's mean).
std::map<uint32_t, std::vector<uint8_t>> offlinePreviews(const std::vector<uint32_t>& ticks)
{
    std::map<uint32_t, std::vector<uint8_t>> out;
    for (const auto& [tick, argb] : offlinePictures(ticks)) {
        std::vector<uint8_t>& rgb = out[tick];
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                for (int shift : {16, 8, 0}) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx)
                            sum += (argb[(4 * y + dy) * 320 + 4 * x + dx] >> shift) & 0xFF;
                    rgb.push_back(static_cast<uint8_t>((sum + 8) / 16));
                }
    }
    return out;
}

// Seeks, paused and playing, back and forward: each lands on exactly the offline picture of its
// tick, keeps the pause state, and comma then full stop comes back to the same picture.
TEST(InlineLiveCore, SeeksLandOnTheExactPictureOfTheirTick)
{
    // The timer's rate as the show programs it: 1,193,182 Hz over its divisor.
    const double rateHz = 1193182.0 / 19274;
    const auto seconds = [&](double s) { return static_cast<int>(std::llround(s * rateHz)); };
    struct Step {
        const char* name;
        std::function<void(LiveCore&)> act;
        uint32_t tick; // where it lands
    };
    const std::vector<Step> steps = {
        {"back to a ribbon's trail", [](LiveCore& c) { c.seekTo(3750); }, 3750},
        {"comma: one tick back", [](LiveCore& c) { c.stepBy(-1); }, 3749},
        {"full stop: one tick on", [](LiveCore& c) { c.stepBy(+1); }, 3750},
        {"right arrow: 5 s on", [](LiveCore& c) { c.seekBy(5); },
         static_cast<uint32_t>(3750 + seconds(5))},
        {"page down: the next run", [](LiveCore& c) { c.seekToRun(+1); }, 4219},
        {"page up: back to the run's start", [](LiveCore& c) { c.seekToRun(-1); }, 3909},
        {"down arrow: 30 s back", [](LiveCore& c) { c.seekBy(-30); },
         static_cast<uint32_t>(3909 - seconds(30))},
        // Tick 0 passes before the show loop draws: its first frame is tick 1's.
        {"home", [](LiveCore& c) { c.seekTo(0); }, 1},
        // Tick 1,100 is one the show never draws (two ticks fall within one frame there): a seek
        // to it lands on 1,101, and comma from there goes over it to 1,099.
        {"to a tick never drawn", [](LiveCore& c) { c.seekTo(1100); }, 1101},
        {"comma over it", [](LiveCore& c) { c.stepBy(-1); }, 1099},
    };
    std::vector<uint32_t> ticks = {7300};
    for (const auto& step : steps)
        ticks.push_back(step.tick);
    const auto expected = offlinePictures(ticks);

    Options options = contentOptions();
    options.start = "7300";
    options.startPaused = true;
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd, Clocking::Inline);
    std::size_t next = 0;
    std::size_t picturesBefore = 0;
    bool waiting = false;
    std::vector<uint32_t> landed;
    frontEnd.onPoll = [&](LiveCore& live) {
        if (live.fastForwarding() || live.seeking() || !live.paused())
            return;
        if (waiting) {
            waiting = false;
            const Step& step = steps[next - 1];
            SCOPED_TRACE(step.name);
            landed.push_back(live.showTick());
            EXPECT_NEAR(live.tickRateHz(), rateHz, 1e-9);
            EXPECT_EQ(live.showTick(), step.tick);
            EXPECT_LE(frontEnd.pictures.size(), picturesBefore + 1);
            EXPECT_TRUE(frontEnd.last == expected.at(step.tick))
                << "the picture differs from the offline one";
        }
        if (next == steps.size()) {
            live.requestQuit();
            return;
        }
        picturesBefore = frontEnd.pictures.size();
        steps[next++].act(live);
        waiting = true;
    };
    ASSERT_EQ(runLive(core, options), 0);
    EXPECT_EQ(landed.size(), steps.size());
    EXPECT_EQ(core.seekFigures().count, steps.size());
}

// After a seek the sound is the offline sound from that moment on (the same samples as a render
// started there), faded in over its first 10 ms, so that it starts without a click.
TEST(InlineLiveCore, SoundAfterASeekIsTheOfflineSoundFadedIn)
{
    constexpr uint32_t target = 6000; // in the middle of the song
    constexpr std::size_t frames = 48000;
    constexpr int fade = 480; // 10 ms at 48 kHz
    Options offlineOptions = contentOptions();
    offlineOptions.start = std::to_string(target);
    offlineOptions.endTick = target + 120;
    std::vector<int16_t> expected;
    OfflineRun offline(offlineOptions);
    offline.onAudio = [&](const int16_t* stereo, std::size_t n) {
        expected.insert(expected.end(), stereo, stereo + 2 * n);
    };
    ASSERT_EQ(offline.run(), 0);
    ASSERT_GE(expected.size(), 2 * frames);

    Options options = contentOptions();
    options.start = "5000";
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd, Clocking::Inline);
    bool asked = false;
    std::size_t from = 0; // where the sound after the seek begins
    frontEnd.onPoll = [&](LiveCore& live) {
        if (live.fastForwarding() && !asked)
            return; // still on the way to the start
        if (!asked && live.showTick() >= 5100) {
            live.seekTo(target);
            asked = true;
        } else if (asked && !from && !live.seeking()) {
            from = frontEnd.sound.size();
        } else if (from && frontEnd.sound.size() >= from + 2 * frames) {
            live.requestQuit();
        }
    };
    ASSERT_EQ(runLive(core, options), 0);
    ASSERT_TRUE(from > 0);
    ASSERT_GE(frontEnd.sound.size(), from + 2 * frames);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const int done = static_cast<int>(std::min<std::size_t>(i / 2, fade));
        const int want = done < fade ? expected[i] * done / fade : expected[i];
        if (frontEnd.sound[from + i] != want && wrong++ < 5)
            ADD_FAILURE() << "sample " << i << " after the seek: " << frontEnd.sound[from + i]
                          << ", not " << want;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(frontEnd.sound[from], 0); // the first frame is silent
}

} // namespace
} // namespace show::frontends
