// show/scene_clock.h - the show's time base: the timer interrupt and what each tick does.
// Owns: nothing but references; the clock's variables live in ShowState (shared with the draw
// side). The show's start-up starts it, shut-down slows the timer back down; timerTick runs as
// the IRQ 0 routine on the machine's timer thread (live) or in the offline scheduler.
#pragma once

#include "core/show_state.h"

#include <cstdint>

namespace show::platform {
class Machine;
}

namespace show {

constexpr uint16_t kShowTimerDivisor = 19274; // 1,193,182 / 19,274 = 61.91 ticks a second

class SceneClock {
public:
    SceneClock(platform::Machine& machine, ShowState& state);

    // Installs timerTick on IRQ 0 and programs channel 0 to the show's rate.
    void startSceneClock();
    // Divisor 65,536, the standard 18.2 Hz; timerTick stays installed.
    void restoreTimerRate();

    void timerTick();
    void resetSceneState(uint32_t scene);
    void applyTickRule(uint32_t scene);

private:
    void programTimer(uint8_t low, uint8_t high);

    platform::Machine& machine;
    ShowState& state;
};

} // namespace show
