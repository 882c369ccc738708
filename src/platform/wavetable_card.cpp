#include "platform/wavetable_card.h"

#include "platform/machine.h"

#include <algorithm>

namespace show::platform {

namespace {

constexpr uint8_t TimerControlCommand = 4; // timer command that selects the start/stop register
constexpr uint8_t TimerResetFlags = 0x80;

// HW: the IRQ latch's low three bits choose the line; 0 routes nothing. The bus's IRQ 2 pin
// reaches the secondary controller's line 9 on an AT.
constexpr std::array<int, 8> LatchLine = {-1, 9, 5, 3, 7, 11, 12, 15};
static_assert(LatchLine[5] == 11 && LatchLine[0] < 0);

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
    return (static_cast<uint32_t>(value & 0x1FFF) << 16) | (address9 & 0xFFFF);
}
uint32_t withLow(uint32_t address9, uint16_t value)
{
    return (address9 & 0x1FFF0000u) | value;
}

} // namespace

WavetableCard::WavetableCard(Machine& m, uint16_t basePort)
    : machine(m), base(basePort), memory(kMemoryBytes + 1, 0)
{
    for (Voice& voice : voices)
        updateGain(voice);
}

bool WavetableCard::claims(uint16_t port) const
{
    switch (static_cast<uint16_t>(port - base)) {
    case MixControl:
    case IrqStatus:
    case TimerCommand:
    case TimerData:
    case IrqDmaLatch:
    case VoiceSelect:
    case RegisterSelect:
    case DataLow:
    case DataHigh:
    case DramData:
        return true;
    default:
        return false;
    }
}

void WavetableCard::writePort(uint16_t port, uint8_t value)
{
    std::lock_guard lock(mutex);
    switch (static_cast<uint16_t>(port - base)) {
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
        if (mixControl & SelectIrqLatch)
            irqLatch = value;
        break;
    case VoiceSelect:
        selectedVoice = value & (kVoiceCount - 1);
        break;
    case RegisterSelect:
        selectedRegister = value;
        break;
    case DataLow:
        dataLowLatch = value;
        break;
    case DataHigh:
        // HW: a 16-bit register written bytewise takes effect with its high byte.
        if (isWideRegister(selectedRegister))
            writeRegister(selectedRegister, static_cast<uint16_t>(value << 8 | dataLowLatch), true);
        else
            writeRegister(selectedRegister, value, false);
        break;
    case DramData:
        memory[dramAddress] = static_cast<int8_t>(value);
        if (dramAddress == 0)
            memory[kMemoryBytes] = static_cast<int8_t>(value);
        break;
    default:
        break;
    }
}

uint8_t WavetableCard::readPort(uint16_t port)
{
    std::lock_guard lock(mutex);
    switch (static_cast<uint16_t>(port - base)) {
    case IrqStatus:
        return irqStatus;
    case TimerCommand: // the timer status: bit 7 any timer expired, bit 5 timer 2
        return (irqStatus & Timer2Expired) ? 0xA0 : 0x00;
    case VoiceSelect:
        return selectedVoice;
    case RegisterSelect:
        return selectedRegister;
    case DataLow:
        return static_cast<uint8_t>(readRegister(selectedRegister));
    case DataHigh: {
        const uint16_t value = readRegister(selectedRegister);
        return static_cast<uint8_t>(isWideRegister(selectedRegister) ? value >> 8 : value);
    }
    case DramData:
        return static_cast<uint8_t>(memory[dramAddress]);
    default:
        return 0xFF; // HW: the mix control port answers nothing; reading it only takes time
    }
}

void WavetableCard::writePort16(uint16_t port, uint16_t value)
{
    if (static_cast<uint16_t>(port - base) != DataLow) {
        writePort(port, static_cast<uint8_t>(value));
        writePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
        return;
    }
    std::lock_guard lock(mutex);
    if (isWideRegister(selectedRegister))
        writeRegister(selectedRegister, value, true);
    else
        writeRegister(selectedRegister, static_cast<uint8_t>(value >> 8), false);
}

uint16_t WavetableCard::readPort16(uint16_t port)
{
    if (static_cast<uint16_t>(port - base) != DataLow)
        return static_cast<uint16_t>(readPort(port) | readPort(static_cast<uint16_t>(port + 1))
                                                          << 8);
    std::lock_guard lock(mutex);
    const uint16_t value = readRegister(selectedRegister);
    return isWideRegister(selectedRegister) ? value : static_cast<uint16_t>(value << 8);
}

void WavetableCard::writeTimerData(uint8_t value)
{
    if (timerCommand != TimerControlCommand)
        return;
    if (value & TimerResetFlags) {
        irqStatus = static_cast<uint8_t>(irqStatus & ~Timer2Expired);
        return;
    }
    const bool start = value & Timer2Start;
    if (start && !timer2Running)
        timer2Remaining = timer2PeriodUnits();
    timer2Running = start;
}

uint32_t WavetableCard::timer2PeriodUnits() const
{
    return (256u - timer2Count) * kTimerUnitsPerStep;
}

void WavetableCard::resetCard()
{
    for (Voice& voice : voices) {
        voice = Voice{};
        updateStep(voice);
        updateGain(voice);
    }
    timer2Running = false;
    timerControl = 0;
    irqStatus = 0;
}

void WavetableCard::updateStep(Voice& voice)
{
    // bytes per output sample = F / 1024 x (620,544 / voices) / 48,000 = F x 606 / (voices x
    // 48,000)
    const uint64_t numerator = (static_cast<uint64_t>(voice.frequency) * 606u) << 32;
    const uint64_t denominator = static_cast<uint64_t>(activeVoices) * kAudioRateHz;
    voice.step32 = (numerator + denominator / 2) / denominator;
}

void WavetableCard::updateGain(Voice& voice)
{
    // HW: the 12-bit volume is a 4-bit exponent and an 8-bit mantissa, 256 steps an octave;
    // 0xFFF is just under unity gain.
    const uint32_t exponent = voice.volume12 >> 8;
    const uint32_t mantissa = voice.volume12 & 0xFF;
    const int64_t gain = static_cast<int64_t>(((256u + mantissa) << exponent) >> 12); // Q12
    voice.gainPacked = ((gain * (15 - voice.pan) / 15) << 32) + gain * voice.pan / 15;
}

void WavetableCard::writeRegister(uint8_t reg, uint16_t value, bool wide)
{
    Voice& voice = voices[selectedVoice];
    const uint8_t byte = static_cast<uint8_t>(wide ? value : value & 0xFF);
    switch (reg) {
    case VoiceControl:
        voice.control =
            (byte & (Stopped | StopRequest)) ? static_cast<uint8_t>(byte | Stopped) : byte;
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
        voice.volume12 = static_cast<uint16_t>(value >> 4);
        updateGain(voice);
        break;
    case PositionHigh:
    case PositionLow: {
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
        voice.rampFrames = 0;
        break;
    case ActiveVoices:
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
        if (!(byte & ResetRun))
            resetCard();
        break;
    default:
        break;
    }
}

uint16_t WavetableCard::readRegister(uint8_t reg)
{
    const Voice& voice = voices[selectedVoice];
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

int WavetableCard::irqLine() const
{
    if (!(resetRegister & ResetIrqEnable) || !(mixControl & LatchesEnable))
        return -1;
    return LatchLine[irqLatch & 7];
}

uint64_t WavetableCard::framesRendered() const
{
    std::lock_guard lock(mutex);
    return frames;
}

uint64_t WavetableCard::clippedSamples() const
{
    std::lock_guard lock(mutex);
    return clipped;
}

void WavetableCard::renderAudio(int16_t* stereo, std::size_t count)
{
    while (count > 0) {
        int line = -1;
        std::size_t n = count;
        {
            std::lock_guard lock(mutex);
            const bool timing = timer2Running && (resetRegister & ResetRun);
            if (timing) {
                const uint64_t untilExpiry =
                    (static_cast<uint64_t>(timer2Remaining) + kTimerUnitsPerSample - 1) /
                    kTimerUnitsPerSample;
                n = static_cast<std::size_t>(
                    std::min<uint64_t>(n, std::max<uint64_t>(untilExpiry, 1)));
            }
            mixBuffer.assign(n, 0);
            if (resetRegister & ResetRun)
                mix(mixBuffer.data(), n);
            const bool audible = (resetRegister & ResetDacEnable) && !(mixControl & LineOutOff);
            if (audible) {
                uint32_t limitedCount = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    // Both sides in one word: left x 2^32 + right, each a sum of sample (Q6)
                    // x gain (Q12) products; 2^10 of them make one output step.
                    const int64_t both = mixBuffer[i];
                    const int32_t right = static_cast<int32_t>(static_cast<uint32_t>(both));
                    const int64_t left = (both - right) >> 32;
                    const int64_t l = left >> 10;
                    const int64_t r = right >> 10;
                    const int64_t limitedL = std::clamp<int64_t>(l, -32768, 32767);
                    const int64_t limitedR = std::clamp<int64_t>(r, -32768, 32767);
                    limitedCount += (limitedL != l) + (limitedR != r);
                    stereo[2 * i] = static_cast<int16_t>(limitedL);
                    stereo[2 * i + 1] = static_cast<int16_t>(limitedR);
                }
                clipped += limitedCount;
            } else {
                std::fill(stereo, stereo + n * 2, int16_t{0});
            }
            frames += n;
            if (timing) {
                timer2Remaining -= static_cast<int64_t>(n * kTimerUnitsPerSample);
                if (timer2Remaining <= 0) {
                    timer2Remaining += timer2PeriodUnits();
                    if (timerControl & Timer2IrqEnable) {
                        irqStatus |= Timer2Expired;
                        line = irqLine();
                    }
                }
            }
        }
        stereo += n * 2;
        count -= n;
        if (line >= 0)
            machine.raiseIrq(line);
    }
}

void WavetableCard::mix(int64_t* mixed, std::size_t count)
{
    for (int v = 0; v < activeVoices; ++v)
        mixVoice(voices[v], mixed, count);
}

bool WavetableCard::stepRamp(Voice& voice)
{
    // Card frames are counted exactly: 620,544 / voices of them a second against 48,000
    // output samples.
    voice.rampPhase += kFrameRateTimesVoices;
    const uint32_t samplesPerVoices = static_cast<uint32_t>(activeVoices) * kAudioRateHz;
    if (voice.rampPhase < samplesPerVoices)
        return false;
    voice.rampPhase -= samplesPerVoices;
    // HW: rate bits 7..6 step the ramp every 1, 8, 64 or 512 frames, by bits 5..0.
    const uint32_t every = 1u << (3 * (voice.rampRate >> 6));
    if (++voice.rampFrames < every)
        return false;
    voice.rampFrames = 0;
    const int increment = voice.rampRate & 0x3F;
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

void WavetableCard::mixVoice(Voice& voice, int64_t* mixed, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const bool playing = !(voice.control & (Stopped | StopRequest));
        if (voice.rampControl & (Stopped | StopRequest)) {
            if (playing)
                mixRun(voice, mixed + done, count - done);
            return;
        }
        // A ramp changes the gain from one card frame to the next: one sample at a time.
        stepRamp(voice);
        if (playing)
            mixRun(voice, mixed + done, 1);
        ++done;
    }
}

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
    position = loopStart + (position - end) % (end - loopStart);
    return Boundary::Playing;
}

void WavetableCard::mixRun(Voice& voice, int64_t* mixed, std::size_t count)
{
    const int8_t* mem = memory.data();
    const uint64_t end = static_cast<uint64_t>(voice.end9) << 23;
    const uint64_t step = voice.step32;
    const int64_t gain = voice.gainPacked;
    uint64_t position = voice.position32;
    Boundary state = passEnd(voice, position, end);
    while (count > 0 && state == Boundary::Playing) {
        std::size_t run = count;
        // Only when the end falls inside this run is it worth a division.
        if (step != 0 && position + step * count > end) {
            const uint64_t untilEnd = (end - position + step - 1) / step;
            if (untilEnd < run)
                run = static_cast<std::size_t>(untilEnd);
        }
        if (gain == 0) {
            position += step * run;
        } else {
            // Linear interpolation between neighbouring bytes, 15 bits of fraction, to a Q6
            // sample; one multiply by the packed gains gives both sides. The byte after the
            // last of memory is a copy of byte 0, so no index needs masking here.
            for (std::size_t i = 0; i < run; ++i) {
                const uint32_t index = static_cast<uint32_t>(position >> 32);
                const int32_t b0 = mem[index];
                const int32_t b1 = mem[index + 1];
                const int32_t fraction =
                    static_cast<int32_t>(static_cast<uint32_t>(position) >> 17);
                const int64_t sample = b0 * 64 + (((b1 - b0) * fraction) >> 9);
                mixed[i] += sample * gain;
                position += step;
            }
        }
        mixed += run;
        count -= run;
        state = passEnd(voice, position, end);
    }
    if (state == Boundary::Held) {
        const int64_t sample = mem[static_cast<uint32_t>(position >> 32) & kAddressMask] * 64;
        for (std::size_t i = 0; i < count; ++i)
            mixed[i] += sample * gain;
    }
    voice.position32 = position;
}

} // namespace show::platform
