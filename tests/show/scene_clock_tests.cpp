// The scene clock and the Timeline: what each tick does to the shared state.
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/scene_clock.h"
#include "show/scene_table.h"
#include "show/timeline.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace show {
namespace {

TEST(Timeline, SceneOfTick)
{
    struct Case {
        uint32_t tick;
        uint8_t scene;
    };
    // The table sits on the edges of runs: 433 and 434 straddle the first change of scene, 8608
    // and 8609 a later one. Tick 8813 is scene 43 again after scene 44, so scene numbers neither
    // run only once nor only rise. Tick 65,536 would give scene 0 if it were cut to 16 bits.
    constexpr Case cases[] = {
        {0, 0},      {433, 0},   {434, 1},   {1853, 6},  {1854, 9},
        {3706, 30},  {8405, 43}, {8608, 43}, {8609, 44}, {8813, 43},
        {10854, 48}, {11000, 6}, {11001, 6}, {65536, 6}, {0xFFFFFFFFu, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sceneOfTick(c.tick), c.scene) << "tick " << c.tick;
}

TEST(Timeline, RunsCoverTheShowAndMatchTheSceneLengths)
{
    // The tick the following run must start on, so a gap or an overlap stops the test at the run
    // that causes it.
    uint32_t next = 0;
    std::map<int, uint32_t> ticks;
    for (const auto& run : TimelineRuns) {
        ASSERT_EQ(run.firstTick, next);
        ASSERT_GE(run.lastTick, run.firstTick);
        next = run.lastTick + 1u;
        // Both ends of a run count, hence the 1: ticks 0 to 433 are 434. The sum is kept per scene
        // because a scene can run more than once, as 43 does.
        ticks[run.scene] += run.lastTick - run.firstTick + 1u;
    }
    EXPECT_EQ(next, kLastShowTick + 1);
    // Total ticks of a few scenes in the scene list.
    EXPECT_EQ(ticks[0], 434u);
    EXPECT_EQ(ticks[6], 572u);
    EXPECT_EQ(ticks[9], 115u);
    EXPECT_EQ(ticks[43], 407u);
    EXPECT_EQ(ticks[48], 617u);
    EXPECT_EQ(ticks.size(), 49u) << "every scene runs";
}

// Runs the clock through the whole Timeline, recording each run of a scene.
struct SceneRun {
    uint32_t scene;
    uint32_t firstTick;
    // The frame once the run's first tick has been handled, not before it.
    uint32_t firstFrame;
    uint32_t maxFrame = 0;
    // Times the frame went down inside the run; a drop on a change of scene is not counted.
    int wraps = 0;
    int32_t lastShiftX = 0;
    std::vector<int32_t> anglesX{};
};

std::vector<SceneRun> runWholeTimeline()
{
    platform::OfflineHost host;
    platform::Machine machine(host);
    machine.cpu.enableInterrupts();
    ShowState state;
    SceneClock clock(machine, state);
    std::vector<SceneRun> runs;
    uint32_t previousFrame = 0;
    // The counter already reads 1 when the first timerTick returns, so tick 0 is not recorded. The
    // loop goes 5 ticks past the show's end, and the caller's count of runs then also checks that
    // these open no extra run.
    for (uint32_t t = 1; t <= kLastShowTick + 5; ++t) {
        clock.timerTick();
        const uint32_t scene = state.clock.lastScene.get();
        const uint32_t frame = state.clock.animFrame.get();
        // Only a change of scene opens a run, so two neighbouring runs of the same scene would be
        // merged into one.
        if (runs.empty() || runs.back().scene != scene) {
            runs.push_back({.scene = scene, .firstTick = t, .firstFrame = frame, .anglesX = {}});
        } else if (frame < previousFrame) {
            ++runs.back().wraps;
        }
        SceneRun& r = runs.back();
        r.maxFrame = std::max(r.maxFrame, frame);
        r.lastShiftX = state.view.shiftX.get();
        if (r.anglesX.size() < 4)
            r.anglesX.push_back(state.view.angleX.get());
        previousFrame = frame;
        EXPECT_EQ(state.clock.showTick.get(), t);
    }
    return runs;
}

TEST(SceneClock, WholeTimelineScenesAndFrames)
{
    const auto runs = runWholeTimeline();
    // 70 runs; the clock starts at tick 1, inside the first run.
    EXPECT_EQ(runs.size(), TimelineRuns.size());
    // Returns run nth of a scene, counted from 0; nth goes down only on runs of that scene. After
    // a failure it returns the first run, so that the reference stays valid and the remaining
    // checks still execute.
    auto find = [&](uint32_t scene, int nth = 0) -> const SceneRun& {
        for (const auto& r : runs)
            if (r.scene == scene && nth-- == 0)
                return r;
        ADD_FAILURE() << "no run of scene " << scene;
        return runs.front();
    };
    EXPECT_EQ(find(0).maxFrame, 54u) << "scene 0 never reaches its hold frame";
    EXPECT_EQ(find(24).wraps, 1) << "63 frame steps: 0..33, then 1 onwards";
    EXPECT_EQ(find(10).wraps, 5);
    EXPECT_EQ(find(12).wraps, 5);
    for (auto [scene, maxFrame] : {std::pair{19u, 48u}, {21u, 31u}, {22u, 32u}}) {
        SCOPED_TRACE(scene);
        EXPECT_EQ(find(scene).maxFrame, maxFrame);
        EXPECT_EQ(find(scene).wraps, 0);
    }
    // 240 less 3 for each of 206 ticks is -378: the shift keeps its sign, while the angles wrap at
    // 256.
    EXPECT_EQ(find(14).lastShiftX, 240 - 3 * 206);
    EXPECT_EQ(find(14).anglesX, (std::vector<int32_t>{255, 254, 253, 252})) << "an 8-bit wrap";
    EXPECT_EQ(find(18).lastShiftX, 0) << "scene 18 keeps its object centred";
    EXPECT_EQ(find(43, 0).firstFrame, 0u);
    EXPECT_EQ(find(43, 1).firstFrame, 0u);
    EXPECT_EQ(find(43, 1).firstTick, 8813u);
}

TEST(SceneClock, Scene24RestartsAtFrameOne)
{
    platform::OfflineHost host;
    platform::Machine machine(host);
    machine.cpu.enableInterrupts();
    ShowState state;
    SceneClock clock(machine, state);
    clock.resetSceneState(24);
    // Set after the reset, so that it cannot overwrite the values the rule is to start from.
    state.clock.animFrame.set(33);
    state.clock.animPhase.set(200);
    clock.applyTickRule(24); // 200 + 80 carries: frame 34 reaches the limit
    EXPECT_EQ(state.clock.animFrame.get(), 1u);
    // 280 less 256 leaves 24: restarting the frame does not clear the phase.
    EXPECT_EQ(state.clock.animPhase.get(), 24);
}

TEST(SceneClock, ResetAndRibbonAngles)
{
    platform::OfflineHost host;
    platform::Machine machine(host);
    ShowState state;
    SceneClock clock(machine, state);
    clock.resetSceneState(18);
    EXPECT_EQ(state.view.shiftX.get(), 0);
    clock.resetSceneState(17);
    EXPECT_EQ(state.view.shiftX.get(), 240);
    for (int i = 0; i < 3; ++i)
        clock.applyTickRule(28);
    // 756 mod 256 is 244; adding 252 turns the angle back by 4 a tick, while X and Y gain 2 and 3.
    EXPECT_EQ(state.clock.ribbonAngleZ.get(), (3 * 252) % 256);
    EXPECT_EQ(state.clock.ribbonAngleX.get(), 6);
    EXPECT_EQ(state.clock.ribbonAngleY.get(), 9);
    clock.applyTickRule(16);
    EXPECT_EQ(state.view.angleX.get(), 64);
    // A turn of -3, held in 8 bits.
    EXPECT_EQ(state.view.angleY.get(), 253);
}

TEST(SceneClock, TimerProgramming)
{
    platform::OfflineHost host;
    platform::Machine machine(host);
    machine.cpu.enableInterrupts();
    ShowState state;
    SceneClock clock(machine, state);
    clock.startSceneClock();
    // The timer's input of 1,193,182 Hz divided by 19,274 is about 61.9 Hz, so one second holds 61
    // whole ticks.
    EXPECT_EQ(machine.pit.divisor(), 19274u);
    EXPECT_TRUE(machine.hasIrqHandler(0));
    const uint32_t eois = machine.pic.masterEoiCount();
    host.advanceTo(machine, 1000000000); // one second: 61 ticks
    EXPECT_EQ(state.clock.showTick.get(), 61u);
    EXPECT_EQ(machine.pic.masterEoiCount() - eois, 61u) << "every tick acknowledges the controller";
    clock.restoreTimerRate();
    EXPECT_EQ(machine.pit.divisor(), 65536u);
    // The time is absolute, so this adds one second, not two.
    host.advanceTo(machine, 2000000000);
    EXPECT_EQ(state.clock.showTick.get(), 61u + 18u) << "the routine stays, at 18.2 Hz";
}

} // namespace
} // namespace show
