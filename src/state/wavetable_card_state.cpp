/*
 * Compares, saves and restores the state of the wavetable card. saveState and restoreState copy
 * the same set of fields in opposite directions, each holding the card's lock for the whole copy
 * so that code taking the same lock cannot change the card midway. Sample memory passes through
 * SharedBytes and may share chunks with an earlier state, while voices and registers are copied
 * outright.
 */
#include "state/wavetable_card_state.h"

namespace show::platform {

bool WavetableCard::State::operator==(const State& o) const
{
    // Voices are compared field by field, so a field added to Voice must be added here as well, or
    // states that differ in it would count as equal.
    const auto sameVoice = [](const Voice& a, const Voice& b) {
        return a.control == b.control && a.rampControl == b.rampControl &&
               a.frequency == b.frequency && a.loopStart9 == b.loopStart9 && a.end9 == b.end9 &&
               a.position32 == b.position32 && a.volume12 == b.volume12 &&
               a.rampRate == b.rampRate && a.rampLow == b.rampLow && a.rampHigh == b.rampHigh &&
               a.pan == b.pan && a.rampFrames == b.rampFrames && a.rampPhase == b.rampPhase &&
               a.step32 == b.step32 && a.gainLeft == b.gainLeft && a.gainRight == b.gainRight;
    };
    for (std::size_t v = 0; v < voices.size(); ++v)
        if (!sameVoice(voices[v], o.voices[v]))
            return false;
    // The same applies to State: each member has to be named in this chain, in saveState and in
    // restoreState.
    return memory == o.memory && busyVoices == o.busyVoices && selectedVoice == o.selectedVoice &&
           selectedRegister == o.selectedRegister && dataLowLatch == o.dataLowLatch &&
           dramAddress == o.dramAddress && activeVoices == o.activeVoices &&
           resetRegister == o.resetRegister && mixControl == o.mixControl &&
           irqLatch == o.irqLatch && timerControl == o.timerControl &&
           timerCommand == o.timerCommand && timer1Count == o.timer1Count &&
           timer2Count == o.timer2Count && timer2Running == o.timer2Running &&
           timer2Remaining == o.timer2Remaining && irqStatus == o.irqStatus &&
           dmaControl == o.dmaControl && samplingControl == o.samplingControl &&
           frames == o.frames && clipped == o.clipped;
}

WavetableCard::State WavetableCard::saveState(const State* base) const
{
    std::lock_guard lock(guard);
    State s;
    // The length is given as the number of elements, which is the number of bytes because each
    // element is one byte wide.
    s.memory = SharedBytes({reinterpret_cast<const uint8_t*>(memory.data()), memory.size()},
                           base ? &base->memory : nullptr);
    s.voices = voices;
    s.busyVoices = busyVoices;
    // These three registers are atomics and are read with load. Relaxed order makes each read
    // whole but orders nothing else; for the plain fields that is the lock's work.
    s.selectedVoice = selectedVoice.load(std::memory_order_relaxed);
    s.selectedRegister = selectedRegister.load(std::memory_order_relaxed);
    s.dataLowLatch = dataLowLatch.load(std::memory_order_relaxed);
    s.dramAddress = dramAddress;
    s.activeVoices = activeVoices;
    s.resetRegister = resetRegister;
    s.mixControl = mixControl;
    s.irqLatch = irqLatch;
    s.timerControl = timerControl;
    s.timerCommand = timerCommand;
    s.timer1Count = timer1Count;
    s.timer2Count = timer2Count;
    s.timer2Running = timer2Running;
    s.timer2Remaining = timer2Remaining;
    s.irqStatus = irqStatus;
    s.dmaControl = dmaControl;
    s.samplingControl = samplingControl;
    s.frames = frames;
    s.clipped = clipped;
    return s;
}

void WavetableCard::restoreState(const State& s)
{
    std::lock_guard lock(guard);
    // Written into the card's existing memory without resizing it, so the state must come from a
    // card with the same amount of memory.
    s.memory.restore({reinterpret_cast<uint8_t*>(memory.data()), memory.size()});
    voices = s.voices;
    busyVoices = s.busyVoices;
    selectedVoice.store(s.selectedVoice, std::memory_order_relaxed);
    selectedRegister.store(s.selectedRegister, std::memory_order_relaxed);
    dataLowLatch.store(s.dataLowLatch, std::memory_order_relaxed);
    dramAddress = s.dramAddress;
    activeVoices = s.activeVoices;
    resetRegister = s.resetRegister;
    mixControl = s.mixControl;
    irqLatch = s.irqLatch;
    timerControl = s.timerControl;
    timerCommand = s.timerCommand;
    timer1Count = s.timer1Count;
    timer2Count = s.timer2Count;
    timer2Running = s.timer2Running;
    timer2Remaining = s.timer2Remaining;
    irqStatus = s.irqStatus;
    dmaControl = s.dmaControl;
    samplingControl = s.samplingControl;
    frames = s.frames;
    clipped = s.clipped;
}

} // namespace show::platform
