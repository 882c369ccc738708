/*
 * Models a sound card whose voices play 8-bit samples out of its own memory. Port writes select a
 * voice and a register, and the data ports then hand a value to writeRegister, which stores it and
 * refreshes the step, gains or busy bit derived from it. On the output side, run cuts the
 * requested frames into spans ending no later than a timer expiry, has mix advance the busy voices
 * over each span and raises the interrupt between spans. Both sides share the registers under one
 * lock, which helpers such as writeRegister, mix and resetCard expect their caller to hold.
 */
#include "platform/wavetable_card.h"

#include "platform/machine.h"

#include <algorithm>
#include <bit>

namespace show::platform {

namespace {

constexpr uint8_t TimerControlCommand = 4; // timer command that selects the start/stop register
constexpr uint8_t TimerResetFlags = 0x80;

// HW: the IRQ latch's low three bits choose the line; 0 routes nothing. The bus's IRQ 2 pin
// reaches the secondary controller's line 9 on an AT.
constexpr std::array<int, 8> LatchLine = {-1, 9, 5, 3, 7, 11, 12, 15};
static_assert(LatchLine[5] == 11 && LatchLine[0] < 0);

// Decides how the data ports treat the selected register: a full 16-bit value, or a single byte
// that travels through the high data port. The 0x80 forms are the read numbers of the same voice
// registers. A register missing here loses its low byte on a word write.
bool isWideRegister(uint8_t reg)
{
    switch (reg) {
    case WavetableCard::Frequency:
    case WavetableCard::LoopStartHigh:
    case WavetableCard::LoopStartLow:
    case WavetableCard::EndHigh:
    case WavetableCard::EndLow:
    case WavetableCard::Volume:
    case WavetableCard::PositionHigh:
    case WavetableCard::PositionLow:
    case WavetableCard::DramAddressLow:
    case 0x80 | WavetableCard::Frequency:
    case 0x80 | WavetableCard::LoopStartHigh:
    case 0x80 | WavetableCard::LoopStartLow:
    case 0x80 | WavetableCard::EndHigh:
    case 0x80 | WavetableCard::EndLow:
    case 0x80 | WavetableCard::Volume:
    case 0x80 | WavetableCard::PositionHigh:
    case 0x80 | WavetableCard::PositionLow:
        return true;
    default:
        return false;
    }
}

// A register pair's 20.9 address: the first register holds address bits 19..7 in its bits
// 12..0, the second address bits 6..0 in bits 15..9 and the fraction in bits 8..0.
uint32_t withHigh(uint32_t address9, uint16_t value)
{
    // Only the upper half changes, so the pair may be written in either order. Byte address
    // 0x12345 is 0x2468A00 in 20.9 form: the high register takes 0x0246 and the low one 0x8A00.
    return (static_cast<uint32_t>(value & 0x1FFF) << 16) | (address9 & 0xFFFF);
}
uint32_t withLow(uint32_t address9, uint16_t value)
{
    return (address9 & 0x1FFF0000u) | value;
}

} // namespace

// The mix and gain buffers hold a left and a right value for each of the kMaxRun frames of one
// pass, plus the kernels' slack, so no span passed to mix may be longer than kMaxRun.
WavetableCard::WavetableCard(Machine& m, uint16_t basePort)
    : machine(m), base(basePort), memory(kMemoryBytes + kMemoryPadding, 0),
      mixBuffer(2 * (kMaxRun + mixer::kRunSlack)), rampGains(2 * (kMaxRun + mixer::kRunSlack)),
      wideLanes(mixer::hasWideLanes())
{
    for (Voice& voice : voices)
        updateGain(voice);
}

bool WavetableCard::claims(uint16_t port) const
{
    // Every access of the machine's bus asks: one bit test for each of the two port groups.
    constexpr uint32_t LowPorts = 1u << MixControl | 1u << IrqStatus | 1u << TimerCommand |
                                  1u << TimerData | 1u << IrqDmaLatch;
    constexpr uint32_t HighPorts = 1u << (VoiceSelect - 0x100) | 1u << (RegisterSelect - 0x100) |
                                   1u << (DataLow - 0x100) | 1u << (DataHigh - 0x100) |
                                   1u << (DramData - 0x100);
    static_assert(LowPorts == 0x0B41 && HighPorts == 0xBC);
    // Unsigned wrap does the range check: a port below the base becomes a large offset, and an
    // offset from 32 to 255 wraps again in the second subtraction, so both fail the tests against
    // 32.
    const auto offset = static_cast<uint16_t>(port - base);
    if (offset < 32)
        return (LowPorts >> offset) & 1;
    const auto high = static_cast<uint16_t>(offset - 0x100);
    return high < 32 && ((HighPorts >> high) & 1);
}

// A register access takes effect at its data port, using the voice and register selected at that
// moment, so the selects have to be written first. Offsets that match no case are ignored.
void WavetableCard::writePort(uint16_t port, uint8_t value)
{
    const auto offset = static_cast<uint16_t>(port - base);
    // The selects and the low data latch only steer later port accesses: they need no lock,
    // so a register write takes it once, for its data.
    switch (offset) {
    case VoiceSelect:
        // The mask keeps the number within 0..31, so it can index voices without a further check;
        // this relies on kVoiceCount being a power of two.
        selectedVoice.store(value & (kVoiceCount - 1), std::memory_order_relaxed);
        return;
    case RegisterSelect:
        selectedRegister.store(value, std::memory_order_relaxed);
        return;
    case DataLow:
        dataLowLatch.store(value, std::memory_order_relaxed);
        return;
    default:
        break;
    }
    std::lock_guard lock(guard);
    switch (offset) {
    case MixControl:
        mixControl = value;
        break;
    case TimerCommand:
        timerCommand = value;
        break;
    case TimerData:
        writeTimerData(value);
        break;
    case IrqDmaLatch:
        // The latch takes a value only after the mix control was written with the select bit;
        // without that bit the write is dropped and the old routing stays.
        if (mixControl & SelectIrqLatch)
            irqLatch = value;
        break;
    case DataHigh: {
        // HW: a 16-bit register written bytewise takes effect with its high byte.
        const uint8_t reg = selectedRegister.load(std::memory_order_relaxed);
        // The low byte comes from the latch, which keeps its last value: a program that writes
        // only the high byte gets the earlier low byte with it.
        if (isWideRegister(reg))
            writeRegister(
                reg,
                static_cast<uint16_t>(value << 8 | dataLowLatch.load(std::memory_order_relaxed)),
                true);
        else
            writeRegister(reg, value, false);
        break;
    }
    case DramData:
        // The address registers can only form 20-bit addresses, so the index stays inside the
        // sample memory. The address does not advance by itself; the program sets it for each
        // byte.
        memory[dramAddress] = static_cast<int8_t>(value);
        // Keeps the copy of byte 0 behind the last byte in step, so interpolating at the very end
        // of memory blends into byte 0.
        if (dramAddress == 0)
            memory[kMemoryBytes] = static_cast<int8_t>(value);
        break;
    default:
        break;
    }
}

uint8_t WavetableCard::readPort(uint16_t port)
{
    const auto offset = static_cast<uint16_t>(port - base);
    switch (offset) {
    case VoiceSelect:
        return selectedVoice.load(std::memory_order_relaxed);
    case RegisterSelect:
        return selectedRegister.load(std::memory_order_relaxed);
    case IrqStatus:
    case TimerCommand:
    case DataLow:
    case DataHigh:
    case DramData:
        break;
    default:
        return 0xFF; // HW: the mix control port answers nothing; reading it only takes time
    }
    std::lock_guard lock(guard);
    switch (offset) {
    case IrqStatus:
        return irqStatus;
    case TimerCommand: // the timer status: bit 7 any timer expired, bit 5 timer 2
        return (irqStatus & Timer2Expired) ? 0xA0 : 0x00;
    case DataLow: {
        const uint8_t reg = selectedRegister.load(std::memory_order_relaxed);
        return static_cast<uint8_t>(readRegister(reg));
    }
    case DataHigh: {
        const uint8_t reg = selectedRegister.load(std::memory_order_relaxed);
        const uint16_t value = readRegister(reg);
        // An 8-bit register shows its value at both data ports; a 16-bit one is split between
        // them.
        return static_cast<uint8_t>(isWideRegister(reg) ? value >> 8 : value);
    }
    default: // DramData
        return static_cast<uint8_t>(memory[dramAddress]);
    }
}

// A word at the low data port is one register write under one lock. A word at another port is
// split into two byte writes, low byte first, each of which does its own locking.
void WavetableCard::writePort16(uint16_t port, uint16_t value)
{
    if (static_cast<uint16_t>(port - base) != DataLow) {
        writePort(port, static_cast<uint8_t>(value));
        writePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
        return;
    }
    const uint8_t reg = selectedRegister.load(std::memory_order_relaxed);
    std::lock_guard lock(guard);
    // An 8-bit register takes the upper half of the word, the half that would have gone to the
    // high data port: 0x0300 written to such a register stores 3.
    if (isWideRegister(reg))
        writeRegister(reg, value, true);
    else
        writeRegister(reg, static_cast<uint8_t>(value >> 8), false);
}

uint16_t WavetableCard::readPort16(uint16_t port)
{
    if (static_cast<uint16_t>(port - base) != DataLow)
        return static_cast<uint16_t>(readPort(port) | readPort(static_cast<uint16_t>(port + 1))
                                                          << 8);
    const uint8_t reg = selectedRegister.load(std::memory_order_relaxed);
    std::lock_guard lock(guard);
    const uint16_t value = readRegister(reg);
    // Mirrors writePort16: an 8-bit value comes back in the upper half, with zero below it.
    return isWideRegister(reg) ? value : static_cast<uint16_t>(value << 8);
}

// Handles the start/stop register, the only timer data register modelled; data sent under another
// timer command is ignored.
void WavetableCard::writeTimerData(uint8_t value)
{
    if (timerCommand != TimerControlCommand)
        return;
    // A byte with the reset bit only clears the expiry flag. Its start bit is not looked at, so
    // acknowledging an interrupt neither stops nor restarts the timer.
    if (value & TimerResetFlags) {
        irqStatus = static_cast<uint8_t>(irqStatus & ~Timer2Expired);
        return;
    }
    const bool start = value & Timer2Start;
    // Only a change from stopped to running loads a full period. Writing the start bit again while
    // the timer runs leaves the current period undisturbed.
    if (start && !timer2Running)
        timer2Remaining = timer2PeriodUnits();
    timer2Running = start;
}

// The counter counts up to 256, so a larger count means a shorter period: 255 gives 384 units, or
// 320 us, and 0 gives 98,304 units, or 81.92 ms. A new count is first used when the next period is
// loaded.
uint32_t WavetableCard::timer2PeriodUnits() const
{
    return (256u - timer2Count) * kTimerUnitsPerStep;
}

// Silences the voices and stops the timer but leaves sample memory, the active voice count, the
// timer count and the IRQ latch as they were. A default voice has both stop bits set for playing
// and ramping, which is why busyVoices can simply be cleared.
void WavetableCard::resetCard()
{
    for (Voice& voice : voices) {
        voice = Voice{};
        updateStep(voice);
        updateGain(voice);
    }
    busyVoices = 0;
    timer2Running = false;
    timerControl = 0;
    irqStatus = 0;
}

// Has to follow each change of a voice's control or ramp control, since mix visits only voices
// whose bit is set: a missed update leaves a started voice silent.
void WavetableCard::updateBusy(std::size_t v)
{
    const Voice& voice = voices[v];
    const bool busy = !(voice.control & (Stopped | StopRequest)) ||
                      !(voice.rampControl & (Stopped | StopRequest));
    busyVoices = (busyVoices & ~(1u << v)) | (uint32_t{busy} << v);
}

void WavetableCard::updateStep(Voice& voice)
{
    // bytes per output sample = F / 1024 x (620,544 / voices) / 48,000 = F x 606 / (voices x
    // 48,000)
    const uint64_t numerator = (static_cast<uint64_t>(voice.frequency) * 606u) << 32;
    const uint64_t denominator = static_cast<uint64_t>(activeVoices) * kAudioRateHz;
    // Adding half the denominator rounds to the nearest step. With F = 1024 and 14 voices the step
    // is 620,544 / 672,000, about 0.923 bytes. The numerator stays below 2^58 for any 16-bit F, so
    // it cannot overflow.
    voice.step32 = (numerator + denominator / 2) / denominator;
}

// Must run after each change of volume or pan. Volume 0xFFF gives (511 << 15) >> 12 = 4088 of
// 4096; at pan 7 that splits into 2180 left and 1907 right. Volumes below 0x400 shift down to 0,
// which lets playVoice skip the mixing. Pan 0 is fully left and 15 fully right.
void WavetableCard::updateGain(Voice& voice)
{
    // HW: the 12-bit volume is a 4-bit exponent and an 8-bit mantissa, 256 steps an octave;
    // 0xFFF is just under unity gain.
    const uint32_t exponent = voice.volume12 >> 8;
    const uint32_t mantissa = voice.volume12 & 0xFF;
    const int64_t gain = static_cast<int64_t>(((256u + mantissa) << exponent) >> 12); // Q12
    voice.gainLeft = static_cast<int32_t>(gain * (15 - voice.pan) / 15);
    voice.gainRight = static_cast<int32_t>(gain * voice.pan / 15);
}

// Stores a value in the selected voice or in a global register. The caller holds the lock and has
// already moved an 8-bit register's value into the low byte. Read numbers and unknown registers
// fall through to the default and change nothing.
void WavetableCard::writeRegister(uint8_t reg, uint16_t value, bool wide)
{
    const uint8_t v = selectedVoice.load(std::memory_order_relaxed);
    Voice& voice = voices[v];
    const uint8_t byte = static_cast<uint8_t>(wide ? value : value & 0xFF);
    switch (reg) {
    case VoiceControl:
        // A stop request counts as stopped at once, so reading the register back shows the Stopped
        // bit. With both bits clear the voice plays on from its current position.
        voice.control =
            (byte & (Stopped | StopRequest)) ? static_cast<uint8_t>(byte | Stopped) : byte;
        updateBusy(v);
        break;
    case Frequency:
        voice.frequency = value;
        updateStep(voice);
        break;
    case LoopStartHigh:
        voice.loopStart9 = withHigh(voice.loopStart9, value);
        break;
    case LoopStartLow:
        voice.loopStart9 = withLow(voice.loopStart9, value);
        break;
    case EndHigh:
        voice.end9 = withHigh(voice.end9, value);
        break;
    case EndLow:
        voice.end9 = withLow(voice.end9, value);
        break;
    case RampRate:
        voice.rampRate = byte;
        break;
    case RampLowLimit:
        voice.rampLow = byte;
        break;
    case RampHighLimit:
        voice.rampHigh = byte;
        break;
    case Volume:
        // The low four bits of the volume word are dropped, and read back as zero.
        voice.volume12 = static_cast<uint16_t>(value >> 4);
        updateGain(voice);
        break;
    case PositionHigh:
    case PositionLow: {
        // The position is kept finer than the registers can express. It is cut to 20.9 form, one
        // half is replaced, and the result is shifted back by 32 - 9 = 23 bits, which clears the
        // fraction below 1/512 byte.
        const uint32_t current = static_cast<uint32_t>(voice.position32 >> 23) & 0x1FFFFFFF;
        const uint32_t next =
            reg == PositionHigh ? withHigh(current, value) : withLow(current, value);
        voice.position32 = static_cast<uint64_t>(next) << 23;
        break;
    }
    case Pan:
        voice.pan = byte & 0x0F;
        updateGain(voice);
        break;
    case RampControl:
        voice.rampControl =
            (byte & (Stopped | StopRequest)) ? static_cast<uint8_t>(byte | Stopped) : byte;
        // A new ramp waits its full number of card frames before its first step instead of
        // inheriting the count of the previous one.
        voice.rampFrames = 0;
        updateBusy(v);
        break;
    case ActiveVoices:
        // The register holds the count less one: 0xD3 gives 19 + 1 = 20 voices, and anything below
        // 14 is raised to 14. Each card frame's length depends on the count, so the steps of all
        // voices are recomputed, not just the selected one's.
        activeVoices = std::clamp((byte & 0x1F) + 1, kMinActiveVoices, kVoiceCount);
        for (Voice& v : voices)
            updateStep(v);
        break;
    case DmaControl:
        dmaControl = byte;
        break;
    case DramAddressLow:
        dramAddress = (dramAddress & 0xF0000u) | value;
        break;
    case DramAddressHigh:
        dramAddress = (static_cast<uint32_t>(byte & 0x0F) << 16) | (dramAddress & 0xFFFF);
        break;
    case TimerControl:
        timerControl = byte;
        // Turning the timer interrupt off also withdraws a pending expiry, so a program can
        // acknowledge it by clearing this bit and setting it again. The timer itself keeps
        // running.
        if (!(byte & Timer2IrqEnable))
            irqStatus = static_cast<uint8_t>(irqStatus & ~Timer2Expired);
        break;
    case Timer1Count:
        timer1Count = byte;
        break;
    case Timer2Count:
        timer2Count = byte;
        break;
    case SamplingControl:
        samplingControl = byte;
        break;
    case Reset:
        resetRegister = byte;
        // Each write without the run bit resets the card again. The register keeps the written
        // byte, and run freezes the voices and the timer until the run bit is set.
        if (!(byte & ResetRun))
            resetCard();
        break;
    default:
        break;
    }
}

// Voice registers answer at their number + 0x80, most global ones at their own number, and
// anything else reads as 0. The caller holds the lock.
uint16_t WavetableCard::readRegister(uint8_t reg)
{
    const Voice& voice = voices[selectedVoice.load(std::memory_order_relaxed)];
    switch (reg) {
    case 0x80 | VoiceControl:
        return voice.control;
    case 0x80 | Frequency:
        return voice.frequency;
    case 0x80 | LoopStartHigh:
        return static_cast<uint16_t>(voice.loopStart9 >> 16);
    case 0x80 | LoopStartLow:
        return static_cast<uint16_t>(voice.loopStart9);
    case 0x80 | EndHigh:
        return static_cast<uint16_t>(voice.end9 >> 16);
    case 0x80 | EndLow:
        return static_cast<uint16_t>(voice.end9);
    case 0x80 | RampRate:
        return voice.rampRate;
    case 0x80 | RampLowLimit:
        return voice.rampLow;
    case 0x80 | RampHighLimit:
        return voice.rampHigh;
    case 0x80 | Volume:
        return static_cast<uint16_t>(voice.volume12 << 4);
    case 0x80 | PositionHigh:
    case 0x80 | PositionLow: {
        const uint32_t position9 = static_cast<uint32_t>(voice.position32 >> 23) & 0x1FFFFFFF;
        return static_cast<uint16_t>(reg == (0x80 | PositionHigh) ? position9 >> 16 : position9);
    }
    case 0x80 | Pan:
        return voice.pan;
    case 0x80 | RampControl:
        return voice.rampControl;
    case 0x80 | ActiveVoices:
        return static_cast<uint16_t>(0xC0 | (activeVoices - 1));
    case 0x80 | VoiceIrqSource:
        return 0xE0; // HW: bits 7 and 6 set: no voice or ramp interrupt pending
    case DmaControl:
        return dmaControl;
    case TimerControl:
        return timerControl;
    case Timer2Count:
        return timer2Count;
    case SamplingControl:
        return samplingControl;
    case Reset:
        return resetRegister;
    default:
        return 0;
    }
}

// An interrupt gets out only if both the reset register and the mix control enable it; -1 means
// that nothing is to be raised.
int WavetableCard::irqLine() const
{
    if (!(resetRegister & ResetIrqEnable) || !(mixControl & LatchesEnable))
        return -1;
    return LatchLine[irqLatch & 7];
}

uint64_t WavetableCard::framesRendered() const
{
    std::lock_guard lock(guard);
    return frames;
}

uint64_t WavetableCard::clippedSamples() const
{
    std::lock_guard lock(guard);
    return clipped;
}

void WavetableCard::renderAudio(int16_t* stereo, std::size_t count)
{
    run(stereo, count);
}

void WavetableCard::skipAudio(std::size_t count)
{
    run(nullptr, count);
}

// Advances the card by count output frames, one span at a time. A null stereo skips the mixing,
// yet voices, ramps and the timer move exactly as they would when rendering.
void WavetableCard::run(int16_t* stereo, std::size_t count)
{
    while (count > 0) {
        int line = -1;
        std::size_t n = std::min(count, kMaxRun);
        {
            std::lock_guard lock(guard);
            const bool running = resetRegister & ResetRun;
            const bool timing = timer2Running && running;
            if (timing) {
                // Rounds up to the output sample in which the period ends: 384 units at 25 a
                // sample take 16 samples, not 15.36.
                const uint64_t untilExpiry =
                    (static_cast<uint64_t>(timer2Remaining) + kTimerUnitsPerSample - 1) /
                    kTimerUnitsPerSample;
                // At least one frame is taken, so the loop moves on even if no time is left in the
                // period.
                n = static_cast<std::size_t>(
                    std::min<uint64_t>(n, std::max<uint64_t>(untilExpiry, 1)));
            }
            const bool audible =
                stereo && running && (resetRegister & ResetDacEnable) && !(mixControl & LineOutOff);
            if (audible) {
                mix(mixBuffer.data(), n);
                clipped += mixer::limitAndClear(mixBuffer.data(), stereo, n, wideLanes);
            } else {
                // With the output switched off the voices still advance, so sound resumes at the
                // right place when it is switched on. In reset they stand still and the output is
                // plain silence.
                if (running)
                    mix(nullptr, n);
                if (stereo)
                    std::fill(stereo, stereo + 2 * n, int16_t{0});
            }
            // Counts frames of silence and reset too, so it follows output time and not what was
            // audible.
            frames += n;
            if (timing) {
                timer2Remaining -= static_cast<int64_t>(n * kTimerUnitsPerSample);
                if (timer2Remaining <= 0) {
                    // Adding the period to the overshoot, rather than reloading it, keeps the
                    // long-run rate exact. With 384-unit periods the first ends after 16 samples
                    // at -16, so the next has 368 left and ends after 15.
                    timer2Remaining += timer2PeriodUnits();
                    if (timerControl & Timer2IrqEnable) {
                        // The flag is set even when no line is routed, so a program may poll for
                        // it instead.
                        irqStatus |= Timer2Expired;
                        line = irqLine();
                    }
                }
            }
        }
        if (stereo)
            stereo += 2 * n;
        count -= n;
        // Raised only after the lock's scope has closed: the lock is not recursive, so an
        // interrupt handler that touched the card's ports would otherwise spin forever on its own
        // thread.
        if (line >= 0)
            machine.raiseIrq(line);
    }
}

// Runs each busy voice below the active count; voices above it keep their state but do not move. A
// count of 32 needs its own mask because shifting a 32-bit value by 32 is undefined.
void WavetableCard::mix(int32_t* mixed, std::size_t count)
{
    // Most voices are silent and still most of the time: only those playing or ramping run.
    const uint32_t active = activeVoices == 32 ? ~0u : (1u << activeVoices) - 1;
    // Walks a copy of the bits, clearing the lowest one each time, so updateBusy can drop a voice
    // that stopped in this span without disturbing the loop.
    for (uint32_t busy = busyVoices & active; busy != 0; busy &= busy - 1) {
        const auto v = static_cast<std::size_t>(std::countr_zero(busy));
        mixVoice(voices[v], mixed, count);
        updateBusy(v);
    }
}

void WavetableCard::mixVoice(Voice& voice, int32_t* mixed, std::size_t count)
{
    const bool playing = !(voice.control & (Stopped | StopRequest));
    if (voice.rampControl & (Stopped | StopRequest)) {
        if (playing)
            playVoice(voice, mixed, nullptr, count);
        return;
    }
    // A ramp changes the gain from one card frame to the next: the ramp runs first and
    // leaves each output frame's gains for the voice to play at.
    if (!playing) {
        runRamp(voice, nullptr, count);
        return;
    }
    // Without mixing, the gains of the single frames are not needed; the ramp still runs, for its
    // effect on the volume.
    int32_t* gains = mixed ? rampGains.data() : nullptr;
    runRamp(voice, gains, count);
    playVoice(voice, mixed, gains, count);
}

// Moves the ramp on by one output sample. rampPhase gathers card frames as a fraction, and
// rampFrames counts the whole ones up to the next volume step.
bool WavetableCard::stepRamp(Voice& voice) const
{
    // Card frames are counted exactly: 620,544 / voices of them a second against 48,000
    // output samples.
    voice.rampPhase += kFrameRateTimesVoices;
    // With 14 voices or more this is at least 672,000, above the 620,544 added per sample, so a
    // sample adds less than one card frame and a single subtraction is enough.
    const uint32_t samplesPerVoices = static_cast<uint32_t>(activeVoices) * kAudioRateHz;
    if (voice.rampPhase < samplesPerVoices)
        return false;
    voice.rampPhase -= samplesPerVoices;
    // HW: rate bits 7..6 step the ramp every 1, 8, 64 or 512 frames, by bits 5..0.
    const uint32_t every = 1u << (3 * (voice.rampRate >> 6));
    // Rate 0x44, for example, has 1 in its top bits and 4 below: the volume moves by 4 on every
    // eighth card frame.
    if (++voice.rampFrames < every)
        return false;
    voice.rampFrames = 0;
    const int increment = voice.rampRate & 0x3F;
    // Held in a signed int because a downward step may pass below zero before it is clamped to the
    // limit. The 8-bit limits are the top bits of the 12-bit volume, so 0xFF stands for 0xFF0.
    int volume = voice.volume12;
    if (voice.rampControl & RampDown) {
        const int low = voice.rampLow << 4;
        volume -= increment;
        if (volume <= low) {
            volume = low;
            voice.rampControl |= Stopped;
        }
    } else {
        const int high = voice.rampHigh << 4;
        volume += increment;
        if (volume >= high) {
            volume = high;
            voice.rampControl |= Stopped;
        }
    }
    voice.volume12 = static_cast<uint16_t>(volume);
    updateGain(voice);
    return true;
}

void WavetableCard::runRamp(Voice& voice, int32_t* gains, std::size_t count) const
{
    std::size_t i = 0;
    for (; i < count && !(voice.rampControl & Stopped); ++i) {
        stepRamp(voice);
        if (gains) {
            gains[2 * i] = voice.gainLeft;
            gains[2 * i + 1] = voice.gainRight;
        }
    }
    if (gains) {
        // Once the ramp has reached its limit, the rest of the span plays at the final gains;
        // without this the voice would use values left by an earlier voice or span.
        for (; i < count; ++i) {
            gains[2 * i] = voice.gainLeft;
            gains[2 * i + 1] = voice.gainRight;
        }
    }
}

// Settles where a voice goes once its position reaches the end address, which is itself no longer
// played. Position and end are both 32.32 byte addresses.
WavetableCard::Boundary WavetableCard::passEnd(Voice& voice, uint64_t& position, uint64_t end)
{
    if (position < end)
        return Boundary::Playing;
    if (!(voice.control & LoopEnable)) {
        voice.control |= Stopped; // HW: the voice stops where it passed its end
        return Boundary::Stopped;
    }
    const uint64_t loopStart = static_cast<uint64_t>(voice.loopStart9) << 23;
    if (loopStart >= end) {
        // HW: a loop that starts at or after its end holds the voice on that byte.
        position = loopStart;
        return Boundary::Held;
    }
    // Past the end by less than the loop's length, as a step shorter than the loop leaves it,
    // needs no division.
    const uint64_t past = position - end;
    const uint64_t length = end - loopStart;
    // Keeps the overshoot so the loop stays in tune. For a loop from 100 to 110, position 113.5
    // continues at 103.5; position 135 is 25 past, more than two loops, and continues at 105.
    position = loopStart + (past < length ? past : past % length);
    return Boundary::Playing;
}

// Plays in stretches that stop at the end address, letting passEnd loop, stop or hold the voice
// between them, so the kernel never has to test for the end itself.
void WavetableCard::playVoice(Voice& voice, int32_t* mixed, const int32_t* gains, std::size_t count)
{
    const int8_t* mem = memory.data();
    const uint64_t end = static_cast<uint64_t>(voice.end9) << 23;
    const uint64_t step = voice.step32;
    // Constant zero gains make the voice inaudible, so only its position is advanced. Per-frame
    // gains are not examined, as they may rise within the span.
    const bool silent = !mixed || (!gains && voice.gainLeft == 0 && voice.gainRight == 0);
    const std::array<int32_t, 2> constantGains = {voice.gainLeft, voice.gainRight};
    uint64_t position = voice.position32;
    // Checked before the first sample too, since the program may have moved the position or the
    // end, or started a voice already past its end.
    Boundary state = passEnd(voice, position, end);
    while (count > 0 && state == Boundary::Playing) {
        std::size_t n = count;
        // Only when the end falls inside this run is it worth a division.
        if (step != 0 && position + step * count > end) {
            // Rounds up to the number of samples that still start before the end. With 10 bytes
            // left and a step of 3, four are played, at 0, 3, 6 and 9, and the position lands 2
            // bytes past the end. Because the position is below the end here, the result is at
            // least 1.
            const uint64_t untilEnd = (end - position + step - 1) / step;
            if (untilEnd < n)
                n = static_cast<std::size_t>(untilEnd);
        }
        if (silent)
            position += step * n;
        else
            position = mixer::addSamples(mem, position, step, gains ? gains : constantGains.data(),
                                         gains != nullptr, wideLanes, mixed, n);
        if (mixed)
            mixed += 2 * n;
        if (gains)
            gains += 2 * n;
        count -= n;
        state = passEnd(voice, position, end);
    }
    if (state == Boundary::Held && !silent) {
        // A held voice adds one unchanging byte for the frames that remain; mixed and gains
        // already point at the first of them. The factor 64 brings the byte to the Q6 scale of the
        // mix buffer.
        const int32_t sample = mem[static_cast<uint32_t>(position >> 32) & kAddressMask] * 64;
        for (std::size_t i = 0; i < count; ++i) {
            mixed[2 * i] += sample * (gains ? gains[2 * i] : voice.gainLeft);
            mixed[2 * i + 1] += sample * (gains ? gains[2 * i + 1] : voice.gainRight);
        }
    }
    // Written back for a stopped voice as well, so the position registers show where it came to
    // rest.
    voice.position32 = position;
}

} // namespace show::platform
