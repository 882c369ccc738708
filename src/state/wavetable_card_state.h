// state/wavetable_card_state.h - a saved copy of the wavetable card.
// Owns: nothing live; WavetableCard::State is a value holding the card's registers, voices,
// timers, counters and sample memory at one moment. Snapshots of a whole show keep one; the
// sample memory, written while the module loads and only read afterwards, is held in shared
// chunks, so that a run of copies holds it once.
#pragma once

#include "platform/wavetable_card.h"
#include "state/shared_bytes.h"

namespace show::platform {

struct WavetableCard::State {
    SharedBytes memory;
    std::array<Voice, kVoiceCount> voices{};
    uint32_t busyVoices = 0;
    uint8_t selectedVoice = 0;
    uint8_t selectedRegister = 0;
    uint8_t dataLowLatch = 0;
    uint32_t dramAddress = 0;
    int activeVoices = 0;
    uint8_t resetRegister = 0;
    uint8_t mixControl = 0;
    uint8_t irqLatch = 0;
    uint8_t timerControl = 0;
    uint8_t timerCommand = 0;
    uint8_t timer1Count = 0;
    uint8_t timer2Count = 0;
    bool timer2Running = false;
    int64_t timer2Remaining = 0;
    uint8_t irqStatus = 0;
    uint8_t dmaControl = 0;
    uint8_t samplingControl = 0;
    uint64_t frames = 0;
    uint64_t clipped = 0;

    bool operator==(const State& other) const;
};

} // namespace show::platform
