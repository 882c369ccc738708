// The live core run inline (as the web page runs it) on a simulated wall clock: what it shows and
// plays must be exactly what the offline renderer gives for the same moments.
#include "export/offline_render.h"
#include "live/live_core.h"
#include "live/live_run.h"
#include "live/previewer.h"
#include "live/sound_ring.h"
#include "platform/machine.h"
#include "show/show.h"
#include "state/snapshot.h"

#include "tests/content_fixture.h"
#include "tests/start_state_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace show::live {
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
    uint64_t showPicture(const Picture& picture) override
    {
        dues[picture.frame] = picture.dueWallNs;
        if (picture.argb.empty())
            return 0; // the same picture as before
        pictures.push_back(fnv(picture.argb.data(), picture.argb.size_bytes()));
        last.assign(picture.argb.begin(), picture.argb.end());
        return 0;
    }
    void audio(std::span<const int16_t> stereo) override
    {
        sound.insert(sound.end(), stereo.begin(), stereo.end());
    }

    uint64_t soundLeadNs() const override { return lead; }

    uint64_t wall = 1000;
    uint64_t polls = 0;
    uint64_t lead = 0; // the sound device's latency as it says now
    std::function<void(LiveCore&)> onPoll;
    std::map<uint64_t, uint64_t> dues; // each retrace handed over: when it was due
    std::vector<uint64_t> pictures;    // digests of the ARGB pictures, in order
    std::vector<uint32_t> last;
    std::vector<int16_t> sound;
};

using fixture::contentOptions;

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
    exporting::OfflineRun offline(options);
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
        LiveCore core(frontEnd);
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
        ASSERT_EQ(runLive(core, options, {}, true), 0);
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

// Opened paused at a tick, the picture on screen is the offline picture of that tick (at the
// same display clock); a step draws exactly the next tick; Space resumes; a quit ends the show.
TEST(InlineLiveCore, OpensPausedAtTheStartTickAndStepsOneTick)
{
    struct Case {
        const char* name;
        const char* start;
        uint32_t tick;
        uint32_t landing; // the first tick the show draws from there
        uint32_t displayCentiHz;
    };
    const Case cases[] = {
        {"a half-resolution animation (scene 20)", "7300", 7300, 7300, 0},
        {"a ribbon's trail (scene 28)", "3750", 3750, 3750, 0},
        {"an object scene (scene 14)", "3200", 3200, 3200, 0},
        {"a ribbon's trail at 60 Hz", "3750", 3750, 3750, 6000},
        // At 60 Hz tick 8,281 comes in a retrace pulse: the show draws it never, and a start
        // there shows the frame of 8,282, as offline.
        {"a tick in a retrace pulse at 60 Hz", "8281", 8281, 8282, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayRate rate = c.displayCentiHz
                                     ? DisplayRate{DisplayRate::Kind::Fixed, c.displayCentiHz}
                                     : DisplayRate{DisplayRate::Kind::Registers, 0};
        Options offlineOptions = contentOptions();
        offlineOptions.framesDir = "unused";
        offlineOptions.atTicks = {c.tick};
        offlineOptions.endTick = c.tick + 5;
        offlineOptions.displayRate = rate;
        exporting::OfflineRun offline(offlineOptions);
        ASSERT_EQ(offline.run(), 0);
        ASSERT_EQ(offline.captured().size(), 1u);
        EXPECT_EQ(offline.captured()[0].showTick, c.landing);
        const std::vector<uint32_t> expected = argbOf(offline.captured()[0].rgb());

        Options options = contentOptions();
        options.start = c.start;
        options.startPaused = true;
        options.displayRate = rate;
        SimulatedFrontEnd frontEnd;
        LiveCore core(frontEnd);
        std::vector<uint32_t> drawnTicks; // showTick of every frame drawn after the step
        bool stepped = false;
        uint64_t pollsAtStep = 0;
        frontEnd.onPoll = [&](LiveCore& live) {
            if (!live.paused() || live.fastForwarding())
                return;
            if (!stepped) {
                EXPECT_EQ(frontEnd.pictures.size(), 1u);
                EXPECT_TRUE(frontEnd.last == expected) << "paused picture differs";
                EXPECT_EQ(live.showTick(), c.landing);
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
        ASSERT_EQ(runLive(core, options, hook, true), 0);
        ASSERT_TRUE(stepped);
        ASSERT_FALSE(drawnTicks.empty());
        // The frames drawn after the step: the paused tick's own frame, then the next tick's.
        for (uint32_t t : drawnTicks)
            EXPECT_TRUE(t == c.landing || t == c.landing + 1) << "drew tick " << t;
        EXPECT_EQ(drawnTicks.back(), c.landing + 1);
    }
}

// A pause waits for the next retrace; a second toggle before it gets there undoes it (a double
// click on the page's picture), and the show plays on as if neither had come.
TEST(InlineLiveCore, TwoTogglesInARowLeaveTheShowPlaying)
{
    Options options = contentOptions();
    options.start = "3000";
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd);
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
    ASSERT_EQ(runLive(core, options, {}, true), 0);
    ASSERT_TRUE(toggled);
    EXPECT_FALSE(pausedSince) << "the show paused";
    EXPECT_GT(lastTick, tickAtToggle + 10) << "the show stood still";
}

// A sound device that says its latency only once it plays (Firefox's output says 0 until
// then): the pictures after a resume wait for the lead it gives by then, those before for the
// one it gave when the sound started.
TEST(InlineLiveCore, PicturesWaitForTheSoundLeadTheDeviceGivesAtAResume)
{
    constexpr uint64_t kMs = 1000000;
    struct Run {
        std::map<uint64_t, uint64_t> dues;
        uint64_t lastBeforeResume = 0;
    };
    const auto run = [&](uint64_t leadLearnt) {
        Options options = contentOptions();
        options.start = "3000";
        SimulatedFrontEnd frontEnd;
        LiveCore core(frontEnd);
        Run out;
        uint64_t resumeAt = 0;
        frontEnd.onPoll = [&](LiveCore& live) {
            if (live.fastForwarding())
                return;
            if (!resumeAt) {
                if (frontEnd.wall < 500 * kMs)
                    return;
                live.togglePause();
                frontEnd.lead = leadLearnt;
                resumeAt = frontEnd.wall + 100 * kMs;
            } else if (live.paused() && frontEnd.wall >= resumeAt) {
                out.lastBeforeResume = frontEnd.dues.rbegin()->first;
                live.togglePause();
            } else if (frontEnd.wall > resumeAt + 500 * kMs) {
                live.requestQuit();
            }
        };
        EXPECT_EQ(runLive(core, options, {}, true), 0);
        out.dues = frontEnd.dues;
        return out;
    };
    const Run same = run(0);
    const Run learnt = run(40 * kMs);
    ASSERT_EQ(same.lastBeforeResume, learnt.lastBeforeResume);
    int before = 0, after = 0;
    for (const auto& [frame, due] : same.dues) {
        const auto other = learnt.dues.find(frame);
        if (other == learnt.dues.end())
            continue;
        if (frame <= same.lastBeforeResume) {
            ++before;
            EXPECT_EQ(other->second, due) << "retrace " << frame << ", before the resume";
        } else {
            ++after;
            EXPECT_EQ(other->second, due + 40 * kMs) << "retrace " << frame << ", after the resume";
        }
    }
    EXPECT_GT(before, 10);
    EXPECT_GT(after, 10);
}

// The offline picture of each tick asked for (the one on screen at the first retrace at or
// after it), as ARGB.
std::map<uint32_t, std::vector<uint32_t>> offlinePictures(std::vector<uint32_t> ticks)
{
    Options options = contentOptions();
    options.framesDir = "unused";
    options.atTicks = ticks;
    options.endTick = *std::max_element(ticks.begin(), ticks.end()) + 5;
    exporting::OfflineRun offline(options);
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
    LiveCore core(frontEnd);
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
    ASSERT_EQ(runLive(core, options, {}, true), 0);
    EXPECT_EQ(landed.size(), steps.size());
    EXPECT_EQ(core.seekFigures().count, steps.size());
}

// The show's state at the first picture of a run started at `tick` (--start): where a seek to
// the tick must land.
ShowSnapshot stateAtStart(uint32_t tick)
{
    return fixture::stateAtStart(std::to_string(tick));
}

// Keyframes that could not be built: a seek that needs one says why (once, however many seeks
// need one) and runs on from the last one built, landing in exactly the state of its tick all
// the same; a seek a keyframe was built for says nothing.
TEST(InlineLiveCore, ASeekPastTheKeyframesThatFailedSaysSoAndLandsExactly)
{
    constexpr uint32_t kFailFrom = 2000; // keyframes stand every 128 ticks: 2,048 is the first lost
    const std::string why = "keyframes from tick 2048 on could not be built (no room)";
    struct Step {
        uint32_t tick;
        std::size_t seeksReported; // seeks that needed a lost keyframe, so far
    };
    const std::vector<Step> steps = {{6000, 1}, {1000, 1}, {2100, 2}, {9000, 3}};
    std::map<uint32_t, ShowSnapshot> expected;
    for (const Step& step : steps)
        expected.emplace(step.tick, stateAtStart(step.tick));

    Options options = contentOptions();
    options.start = "7300";
    options.startPaused = true;
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd);
    bool failed = false;
    const KeyframeHook failing = [&](uint32_t tick) {
        if (tick < kFailFrom)
            return;
        failed = true;
        throw std::runtime_error("no room");
    };
    Show* live = nullptr;
    const PassHook pass = [&](platform::Machine&, Show& theShow) { live = &theShow; };
    std::size_t next = 0;
    bool waiting = false;
    std::size_t landed = 0;
    // A seek lands paused, with the machine at the retrace that --start stops at, before the
    // show draws on.
    core.onStandstill = [&] {
        if (!waiting)
            return;
        SCOPED_TRACE(steps[next - 1].tick);
        EXPECT_EQ(stateDifferences(expected.at(steps[next - 1].tick), *live, nullptr, nullptr),
                  std::vector<std::string>{});
        ++landed;
    };
    frontEnd.onPoll = [&](LiveCore& c) {
        // The keyframes are built in the show's spare time while it stands paused.
        if (!failed || c.fastForwarding() || c.seeking() || !c.paused())
            return;
        if (waiting) {
            waiting = false;
            const Step& step = steps[next - 1];
            SCOPED_TRACE(step.tick);
            EXPECT_EQ(landed, next);
            EXPECT_EQ(c.keyframeFailure().why, why);
            EXPECT_EQ(c.keyframeFailure().seeks, step.seeksReported);
        }
        if (next == steps.size()) {
            c.requestQuit();
            return;
        }
        EXPECT_TRUE(c.keyframeFailure().why.empty() || next > 0);
        c.seekTo(steps[next++].tick);
        waiting = true;
    };
    ASSERT_EQ(runLive(core, options, pass, true, failing), 0);
    core.onStandstill = nullptr;
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(core.seekFigures().count, steps.size());
}

// The same with the keyframes built on a thread of their own: the failure there is kept for the
// seeks. Seeks go on until one says so (the thread fails when it will), and that one lands in
// exactly the state of its tick.
TEST(ThreadedLiveCore, ASeekPastTheKeyframesThatFailedSaysSoAndLandsExactly)
{
    const ShowSnapshot expected = stateAtStart(6000);
    Options options = contentOptions();
    options.start = "7300";
    options.startPaused = true;
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd);
    const KeyframeHook failing = [](uint32_t tick) {
        if (tick >= 2000)
            throw std::runtime_error("no room");
    };
    Show* live = nullptr;
    const PassHook pass = [&](platform::Machine&, Show& theShow) { live = &theShow; };
    bool seeking = false;
    bool checked = false;
    core.onStandstill = [&] {
        if (!seeking || core.keyframeFailure().why.empty())
            return;
        EXPECT_EQ(stateDifferences(expected, *live, nullptr, nullptr), std::vector<std::string>{});
        checked = true;
    };
    frontEnd.onPoll = [&](LiveCore& c) {
        if (c.fastForwarding() || c.seeking() || !c.paused())
            return;
        if (checked) {
            c.requestQuit();
            return;
        }
        c.seekTo(6000);
        seeking = true;
    };
    ASSERT_EQ(runLive(core, options, pass, false, failing), 0);
    core.onStandstill = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(core.keyframeFailure().why,
              "keyframes from tick 2048 on could not be built (no room)");
    EXPECT_EQ(core.keyframeFailure().seeks, 1u);
}

// With no keyframe built at all, a seek cannot start: it is dropped, and says why, and the show
// stands where it was.
TEST(InlineLiveCore, ASeekWithNoKeyframeBuiltIsDroppedAndSaysSo)
{
    Options options = contentOptions();
    options.start = "7300";
    options.startPaused = true;
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd);
    bool failed = false;
    const KeyframeHook failing = [&](uint32_t) {
        failed = true;
        throw std::runtime_error("no room");
    };
    bool asked = false;
    frontEnd.onPoll = [&](LiveCore& c) {
        if (!failed || c.fastForwarding() || !c.paused())
            return;
        if (!asked) {
            c.seekTo(6000);
            asked = true;
        } else if (!c.seeking()) {
            EXPECT_EQ(c.showTick(), 7300u);
            c.requestQuit();
        }
    };
    ASSERT_EQ(runLive(core, options, {}, true, failing), 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(core.keyframeFailure().why, "keyframes from tick 0 on could not be built (no room)");
    EXPECT_EQ(core.keyframeFailure().seeks, 1u);
    EXPECT_EQ(core.seekFigures().count, 0u);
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
    exporting::OfflineRun offline(offlineOptions);
    offline.onAudio = [&](const int16_t* stereo, std::size_t n) {
        expected.insert(expected.end(), stereo, stereo + 2 * n);
    };
    ASSERT_EQ(offline.run(), 0);
    ASSERT_GE(expected.size(), 2 * frames);

    Options options = contentOptions();
    options.start = "5000";
    SimulatedFrontEnd frontEnd;
    LiveCore core(frontEnd);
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
    ASSERT_EQ(runLive(core, options, {}, true), 0);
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

// A screen on the simulated wall clock that refreshes at a rate of its own (none: no vsync), a
// sound device that takes 10 ms of sound every 10 ms from a queue as deep as the native window's,
// and a show thread that stalls now and then for up to 40 ms, at random. It records which
// retrace's picture each refresh showed.
class ScreenFrontEnd : public LiveFrontEnd {
public:
    // `waits`: a present waits for the refresh; else it returns at once, as from a driver that
    // says it has vsync and has none (the refreshes it reports then come at random).
    ScreenFrontEnd(double hz, uint32_t seed, bool waits = true)
        : sound(frames(kQueueMs), frames(kQueueMs + 20)), hz(hz), waits(waits), random(seed)
    {
    }

    static constexpr uint64_t kMs = 1000000;
    static constexpr uint64_t kLongestStallNs = 40 * kMs;
    // As deep as the window's queue: the longest stall, the longest wait between two feeds of
    // the queue, the device's buffer and a margin.
    static constexpr double kQueueMs = 40 + 17 + 10 + 5;

    uint64_t wallNs() const override { return wall; }
    void waitUntil(uint64_t untilNs) override
    {
        stall();
        passTo(std::max(wall, untilNs));
    }
    void pollInput(LiveCore& core) override
    {
        if (onPoll)
            onPoll(core);
    }
    Screen screen() override { return hz > 0 ? Screen{Screen::Pacing::Vsync, hz} : Screen{}; }
    void displayModeSet(bool) override {}
    uint64_t showPicture(const Picture& picture) override
    {
        stall();
        if (!picture.argb.empty())
            content = fnv(picture.argb.data(), picture.argb.size_bytes());
        if (!hz) {
            shown.push_back({wall, picture.frame, content});
            return 0;
        }
        if (!waits) { // the copy to the screen takes a few milliseconds
            passTo(wall + std::uniform_int_distribution<uint64_t>(kMs, 4 * kMs)(random));
            shown.push_back({wall, picture.frame, content});
            return wall;
        }
        // The first refresh after the call: the present waits for it.
        uint64_t k = static_cast<uint64_t>(std::floor(wall * hz / 1e9));
        while (refreshNs(k) <= wall)
            ++k;
        passTo(refreshNs(k));
        if (!shown.empty() && shown.back().refresh == k)
            shown.back() = {k, picture.frame, content}; // two in one refresh: the first is lost
        else
            shown.push_back({k, picture.frame, content});
        return wall;
    }
    void audio(std::span<const int16_t> stereo) override { sound.write(stereo); }
    void holdSound(bool held) override { sound.hold(held); }
    uint64_t soundLeadNs() const override
    {
        return static_cast<uint64_t>((kQueueMs + 2 * 10) * kMs);
    }
    uint64_t soundQueuedNs() const override
    {
        return (sound.queuedFrames() + 480) * 1000000000ull / 48000;
    }

    uint64_t refreshNs(uint64_t k) const
    {
        return static_cast<uint64_t>(std::llround(k * 1e9 / hz));
    }

    struct Shown {
        uint64_t refresh; // the screen's refresh (no vsync: the wall time handed over)
        uint64_t frame;
        uint64_t content;
    };
    std::vector<Shown> shown;
    std::vector<std::pair<uint64_t, uint64_t>> stalls; // wall time from, to
    std::function<void(LiveCore&)> onPoll;
    SoundRing sound;
    uint64_t wall = 1000;

private:
    static std::size_t frames(double ms) { return static_cast<std::size_t>(ms * 48); }
    // Twice a second on average, at random moments.
    void stall()
    {
        if (wall < nextStallNs)
            return;
        const uint64_t to =
            wall + std::uniform_int_distribution<uint64_t>(1, kLongestStallNs)(random);
        stalls.emplace_back(wall, to);
        passTo(to);
        nextStallNs = wall + std::uniform_int_distribution<uint64_t>(0, 1000 * kMs)(random);
    }
    // The sound device takes its buffer every 10 ms of wall time.
    void passTo(uint64_t t)
    {
        int16_t buffer[2 * 480];
        for (; deviceNs + 10 * kMs <= t; deviceNs += 10 * kMs)
            sound.read(buffer, 480);
        wall = t;
    }

    const double hz;
    const bool waits;
    std::mt19937 random;
    uint64_t content = 0;
    uint64_t deviceNs = 1000;
    uint64_t nextStallNs = 0;
};

// The live show on that screen quits `playNs` of wall time after it starts to play (past any
// fast forward to its start); `startedNs` gets the wall time it started at.
void quitAfter(ScreenFrontEnd& frontEnd, uint64_t playNs, uint64_t& startedNs)
{
    frontEnd.onPoll = [&frontEnd, playNs, &startedNs](LiveCore& live) {
        if (live.fastForwarding())
            return;
        if (!startedNs)
            startedNs = frontEnd.wall;
        if (frontEnd.wall > startedNs + playNs)
            live.requestQuit();
    };
}

// The live core on screens of 60, 59.94, 75, 120 and 144 Hz and on one without vsync, its thread
// stalling at random: where the display clock locks to the screen (60, 59.94, 120) every
// picture stays on screen for the same number of refreshes; elsewhere each picture stays the
// whole number of refreshes below or above the screen's refreshes a frame; none is lost but in
// a stall. Every picture is the offline picture of its retrace at the same display clock, and
// the sound device never runs dry.
TEST(LiveCorePacing, EveryPictureOnItsRefreshesThroughStalls)
{
    struct Case {
        const char* name;
        double screenHz;
        bool locked;
        uint32_t displayCentiHz; // the display clock chosen (0: the registers')
    };
    const Case cases[] = {
        {"60 Hz", 60, true, 6000}, {"59.94 Hz", 60000.0 / 1001, true, 5994},
        {"75 Hz", 75, false, 0},   {"120 Hz", 120, true, 6000},
        {"144 Hz", 144, false, 0}, {"no vsync", 0, false, 0},
    };
    const uint32_t start = TimelineRuns[0].firstTick; // set below: scene 14's first tick
    (void)start;
    uint32_t scene14 = 0;
    for (const auto& run : TimelineRuns)
        if (run.scene == 14) {
            scene14 = run.firstTick;
            break;
        }
    constexpr uint64_t kPlayNs = 15000 * ScreenFrontEnd::kMs; // of wall time, after the start
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options = contentOptions();
        options.start = std::to_string(scene14);
        ScreenFrontEnd frontEnd(c.screenHz, 19);
        LiveCore core(frontEnd);
        uint64_t startedNs = 0;
        quitAfter(frontEnd, kPlayNs, startedNs);
        ASSERT_EQ(runLive(core, options, {}, true), 0);
        const DisplayClockChoice& clock = core.displayClock();
        EXPECT_EQ(clock.locked, c.locked);
        EXPECT_EQ(clock.rate.vgaCentiHz(), c.displayCentiHz);
        const auto& shown = frontEnd.shown;
        ASSERT_GT(shown.size(), 500u);

        // The offline pictures of the same retraces at the same display clock.
        Options offlineOptions = options;
        offlineOptions.displayRate = clock.rate;
        offlineOptions.endTick = scene14 + 62 * 20;
        std::map<uint64_t, uint64_t> offline;
        exporting::OfflineRun run(offlineOptions);
        run.onPicture = [&](uint64_t frame, std::span<const uint8_t> indices,
                            const platform::RgbPalette& colours) {
            std::vector<uint32_t> argb(indices.size());
            for (std::size_t i = 0; i < indices.size(); ++i)
                argb[i] = 0xFF000000u | uint32_t(colours[indices[i]][0]) << 16 |
                          uint32_t(colours[indices[i]][1]) << 8 | colours[indices[i]][2];
            offline[frame] = fnv(argb.data(), argb.size() * 4);
        };
        ASSERT_EQ(run.run(), 0);
        std::size_t differing = 0;
        for (const auto& s : shown)
            if (offline.count(s.frame) && offline.at(s.frame) != s.content)
                ++differing;
        EXPECT_EQ(differing, 0u) << "live pictures that are not the offline ones of their retrace";
        EXPECT_GE(offline.count(shown.back().frame), 1u) << "the offline run covers the live one";

        // Refreshes near a stall (or near the start) may show a picture late or lose one.
        const double period = c.screenHz > 0 ? 1e9 / c.screenHz : 1e9 / 59.71;
        auto nearStall = [&](uint64_t refresh) {
            const double t = c.screenHz > 0 ? refresh * period : static_cast<double>(refresh);
            if (t < startedNs + 0.5e9)
                return true;
            for (const auto& [from, to] : frontEnd.stalls)
                if (t >= from - 2 * period && t <= to + 3 * period)
                    return true;
            return false;
        };
        // Each picture's refreshes on screen: from the one it went out at to the next one's
        // (a present of the same picture again keeps it there).
        std::vector<ScreenFrontEnd::Shown> pictures;
        for (const auto& s : shown)
            if (pictures.empty() || pictures.back().frame != s.frame)
                pictures.push_back(s);
        std::size_t checked = 0, lost = 0, wrongLength = 0;
        const double perFrame = c.screenHz > 0 ? c.screenHz / clock.hz : 1;
        for (std::size_t i = 1; i + 1 < pictures.size(); ++i) {
            const auto& a = pictures[i];
            const auto& b = pictures[i + 1];
            if (nearStall(a.refresh) || nearStall(b.refresh) || nearStall(pictures[i - 1].refresh))
                continue;
            ++checked;
            if (b.frame != a.frame + 1)
                ++lost;
            if (c.screenHz == 0)
                continue;
            const uint64_t length = b.refresh - a.refresh;
            const bool right = c.locked ? length == static_cast<uint64_t>(std::lround(perFrame))
                                        : (length == static_cast<uint64_t>(std::floor(perFrame)) ||
                                           length == static_cast<uint64_t>(std::ceil(perFrame)));
            if (!right && wrongLength++ < 3)
                ADD_FAILURE() << "frame " << a.frame << " stayed " << length << " refreshes";
        }
        EXPECT_GT(checked, pictures.size() / 2) << "most pictures are away from the stalls";
        EXPECT_EQ(lost, 0u) << "pictures lost away from the stalls";
        EXPECT_EQ(wrongLength, 0u);
        EXPECT_GT(frontEnd.stalls.size(), 10u);
        EXPECT_EQ(frontEnd.sound.underruns(), 0u) << "the sound device ran dry";
        const SyncFigures sync = core.syncFigures();
        EXPECT_GT(sync.count, 0u);
        std::printf("%s: %zu pictures, %zu stalls; display: %s; picture ahead of the sound by "
                    "%.1f ms (median), %.1f ms at most\n",
                    c.name, shown.size(), frontEnd.stalls.size(),
                    describeDisplay(clock, core.pacingFigures()).c_str(), sync.medianMs,
                    sync.largestMs);
    }
}

// A screen that says it has vsync at 100 Hz and has none: its presents return within 1-4 ms, so the
// refreshes they report come whenever the show presents, now and then before the grid of
// refreshes predicted from the earlier ones. The pacing figures stay within what the wall time
// allows: no picture is counted as held on screen for a refresh that was never there.
TEST(LiveCorePacing, ARefreshReportedEarlyRestartsTheGridWithoutCountingBack)
{
    Options options = contentOptions();
    ScreenFrontEnd frontEnd(100, 7, false);
    LiveCore core(frontEnd);
    constexpr uint64_t kPlayNs = 5000 * ScreenFrontEnd::kMs;
    uint64_t startedNs = 0;
    quitAfter(frontEnd, kPlayNs, startedNs);
    ASSERT_EQ(runLive(core, options, {}, true), 0);
    const PacingFigures figures = core.pacingFigures();
    const uint64_t refreshes = (frontEnd.wall - startedNs) / (10 * ScreenFrontEnd::kMs);
    EXPECT_GT(figures.pictures, 200u);
    EXPECT_LE(figures.repeated, refreshes);
}

// A page on a 60 Hz screen whose requestAnimationFrame callbacks are timed by the engine, not by
// the refreshes (WebKitGTK's): the page keeps the pictures handed over and draws, at each
// callback, the newest one due by its time, and tells the core of the callback. Two seconds in,
// the callbacks move 4 ms later, and one of them comes 8 ms after the one before (an update
// the engine ran between two refreshes). Neither may walk the pictures' due times across the
// callbacks: from the first second on, every picture is drawn at a callback of its own and
// stays there for one refresh.
class PageFrontEnd : public LiveFrontEnd {
public:
    static constexpr uint64_t kMs = 1000000;
    static constexpr double kPeriodNs = 1e9 / 60;

    uint64_t wallNs() const override { return wall; }
    void waitUntil(uint64_t untilNs) override
    {
        for (uint64_t at = nextCallback(); at <= untilNs; at = nextCallback()) {
            wall = std::max(wall, at);
            callback(at);
        }
        wall = std::max(wall, untilNs);
    }
    void pollInput(LiveCore& core) override
    {
        for (const uint64_t at : reported)
            core.screenRefreshed(at);
        reported.clear();
        if (onPoll)
            onPoll(core);
    }
    Screen screen() override { return {Screen::Pacing::Page, 60}; }
    void displayModeSet(bool) override {}
    uint64_t showPicture(const Picture& picture) override
    {
        waiting.push_back({picture.frame, picture.dueWallNs});
        return 0;
    }
    void audio(std::span<const int16_t>) override {}

    struct Drawn {
        uint64_t atNs;
        uint64_t frame;
    };
    std::vector<Drawn> drawn;      // the newest picture due at each callback that drew one
    uint64_t shiftNs = UINT64_MAX; // the callbacks move later from here on
    std::function<void(LiveCore&)> onPoll;
    uint64_t wall = 1000;

private:
    struct Waiting {
        uint64_t frame;
        uint64_t dueNs;
    };
    // The refreshes at a phase of their own against the wall clock's origin.
    uint64_t refreshNs(uint64_t k) const
    {
        return static_cast<uint64_t>(std::llround(k * kPeriodNs)) + 5 * kMs;
    }
    // The time of the next callback: the next refresh's, 4 ms late once shifted, and before the
    // first shifted one, the odd one 8 ms after the refresh before it.
    uint64_t nextCallback() const
    {
        const uint64_t at = refreshNs(refresh);
        if (at < shiftNs)
            return at;
        if (!oddDone)
            return refreshNs(refresh - 1) + 8 * kMs;
        return at + 4 * kMs;
    }
    void callback(uint64_t at)
    {
        if (refreshNs(refresh) >= shiftNs && !oddDone)
            oddDone = true;
        else
            ++refresh;
        std::size_t due = 0;
        while (due < waiting.size() && waiting[due].dueNs <= at)
            ++due;
        if (due) {
            drawn.push_back({at, waiting[due - 1].frame});
            waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(due));
        }
        reported.push_back(at);
    }

    std::vector<Waiting> waiting;
    std::vector<uint64_t> reported;
    uint64_t refresh = 1;
    bool oddDone = false;
};

TEST(LiveCorePacing, APageWhoseCallbacksShiftKeepsOnePictureARefresh)
{
    uint32_t scene14 = 0;
    for (const auto& run : TimelineRuns)
        if (run.scene == 14) {
            scene14 = run.firstTick;
            break;
        }
    Options options = contentOptions();
    options.start = std::to_string(scene14);
    PageFrontEnd frontEnd;
    LiveCore core(frontEnd);
    uint64_t startedNs = 0;
    frontEnd.onPoll = [&](LiveCore& live) {
        if (live.fastForwarding())
            return;
        if (!startedNs) {
            startedNs = frontEnd.wall;
            frontEnd.shiftNs = startedNs + 2000 * PageFrontEnd::kMs;
        }
        if (frontEnd.wall > startedNs + 5000 * PageFrontEnd::kMs)
            live.requestQuit();
    };
    ASSERT_EQ(runLive(core, options, {}, true), 0);
    ASSERT_TRUE(core.displayClock().locked);
    std::vector<PageFrontEnd::Drawn> played;
    for (const auto& d : frontEnd.drawn)
        if (d.atNs > startedNs + 1000 * PageFrontEnd::kMs)
            played.push_back(d);
    ASSERT_GT(played.size(), 200u);
    std::size_t skipped = 0, held = 0;
    for (std::size_t i = 1; i < played.size(); ++i) {
        const uint64_t step = played[i].frame - played[i - 1].frame;
        const double refreshes = (played[i].atNs - played[i - 1].atNs) / PageFrontEnd::kPeriodNs;
        if (step != 1 && skipped++ < 5)
            ADD_FAILURE() << "frame " << played[i].frame << " after " << played[i - 1].frame;
        // Held: no new picture for more than a refresh.
        if (std::lround(refreshes) > 1 && held++ < 5)
            ADD_FAILURE() << "frame " << played[i - 1].frame << " for " << refreshes
                          << " refreshes";
    }
    EXPECT_EQ(skipped, 0u) << "pictures never drawn";
    EXPECT_EQ(held, 0u) << "pictures held for more than one refresh";
}

} // namespace
} // namespace show::live
