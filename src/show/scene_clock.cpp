/*
 * Advances the show by one tick per timer interrupt and turns the tick count into animation state.
 * Each interrupt finds the scene of the new tick, resets the scene variables if the scene has
 * changed, then applies that scene's row of TickTable. The results go into the shared ShowState,
 * where the drawing code reads them. The handler is installed before the timer is switched to the
 * show's rate, so no fast tick reaches an older handler.
 */
#include "show/scene_clock.h"

#include "platform/machine.h"
#include "show/scene_table.h"

namespace show {

namespace {
constexpr uint8_t PitChannel0Square = 0x36; // channel 0, low then high byte, mode 3, binary
constexpr uint8_t EndOfInterrupt = 0x20;

// Wraps to 0..255, so a large step turns backwards: 10 + 254 = 264 becomes 8, the same as
// subtracting 2.
int32_t addAngle(int32_t angle, uint8_t step)
{
    return (angle + step) & 0xFF;
}
} // namespace

SceneClock::SceneClock(platform::Machine& m, ShowState& s) : machine(m), state(s) {}

// Interrupts stay off across the three writes so that a handler cannot come between the low and
// high byte. They are on at return, whatever their state was before. A pair of zeros counts as
// 65,536.
void SceneClock::programTimer(uint8_t low, uint8_t high)
{
    const bool previous = machine.cpu.disableInterrupts();
    machine.outb(platform::Pit::Control, PitChannel0Square);
    machine.outb(platform::Pit::Channel0Data, low);
    machine.outb(platform::Pit::Channel0Data, high);
    machine.cpu.restoreInterrupts(previous);
    machine.cpu.enableInterrupts();
}

void SceneClock::startSceneClock()
{
    const bool previous = machine.cpu.disableInterrupts();
    machine.setIrqHandler(0, [this] { timerTick(); });
    machine.cpu.restoreInterrupts(previous);
    programTimer(kShowTimerDivisor & 0xFF, kShowTimerDivisor >> 8);
}

void SceneClock::restoreTimerRate()
{
    programTimer(0, 0);
}

void SceneClock::timerTick()
{
    machine.outb(platform::Pic::MasterCommand, EndOfInterrupt);
    machine.cpu.enableInterrupts();
    auto& clock = state.clock;
    const uint32_t tick = clock.showTick.get() + 1;
    clock.showTick.set(tick);
    const uint32_t scene = sceneOfTick(tick);
    // The reset comes before the rule, so a scene's first tick already moves: in scene 14 angleX
    // goes from 0 to 255 and shiftX from 240 to 237.
    if (scene != clock.lastScene.get())
        resetSceneState(scene);
    clock.lastScene.set(scene);
    const bool previous = machine.cpu.disableInterrupts();
    applyTickRule(scene);
    machine.cpu.restoreInterrupts(previous);
}

void SceneClock::resetSceneState(uint32_t scene)
{
    auto& clock = state.clock;
    auto& view = state.view;
    clock.animPhase.set(0);
    clock.animFrame.set(0);
    clock.ribbonAngleX.set(0);
    clock.ribbonAngleY.set(0);
    clock.ribbonAngleZ.set(0);
    view.angleX.set(0);
    view.angleY.set(0);
    view.shiftX.set(scene == 18 ? 0 : 240);
    view.shiftY.set(0);
    view.viewDistance.set(0);
}

void SceneClock::applyTickRule(uint32_t scene)
{
    if (scene >= TickTable.size())
        return;
    const TickRule& rule = TickTable[scene];
    auto& clock = state.clock;
    auto& view = state.view;
    if (rule.frameStep) {
        // The sum is kept wider than the stored byte to catch the carry: phase 200 plus step 150
        // is 350, which stores 94 and advances the frame by one.
        const unsigned sum = clock.animPhase.get() + rule.frameStep;
        clock.animPhase.set(static_cast<uint8_t>(sum));
        uint32_t frame = clock.animFrame.get();
        if (sum > 0xFF)
            ++frame;
        if (frame >= rule.frameLimit)
            frame = rule.frameRestart;
        clock.animFrame.set(frame);
    }
    if (rule.setAngleX >= 0)
        view.angleX.set(rule.setAngleX);
    else if (rule.addAngleX)
        view.angleX.set(addAngle(view.angleX.get(), rule.addAngleX));
    if (rule.addAngleY)
        view.angleY.set(addAngle(view.angleY.get(), rule.addAngleY));
    if (rule.subShiftX)
        view.shiftX.set(view.shiftX.get() - rule.subShiftX);
    if (rule.addRibbonZ | rule.addRibbonX | rule.addRibbonY) {
        clock.ribbonAngleZ.set(addAngle(clock.ribbonAngleZ.get(), rule.addRibbonZ));
        clock.ribbonAngleX.set(addAngle(clock.ribbonAngleX.get(), rule.addRibbonX));
        clock.ribbonAngleY.set(addAngle(clock.ribbonAngleY.get(), rule.addRibbonY));
    }
}

} // namespace show
