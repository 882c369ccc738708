// platform/wavetable_card.h - the wavetable sound card: 32 voices playing from 1 MiB of memory.
// Owns: the sample memory, the voice and global registers, the timers and the interrupt
// routing. The program reaches it only through its ports (the machine dispatches them); the
// host back end asks it for audio, and while it renders it raises its timer interrupt on the
// machine at the output sample where each timer period ends.
//
// Threads: the hosts render its audio on the thread that runs the machine; one lock guards the
// state the mixer shares with the ports all the same (for a host that would render elsewhere),
// held for each span of mixing between two timer interrupts and never while the interrupt runs.
#pragma once

#include "platform/devices.h"
#include "platform/mixer_kernels.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace show::platform {

class Machine;

class WavetableCard : public PortDevice, public AudioSource {
public:
    static constexpr uint16_t DefaultBasePort = 0x220;

    // Ports, relative to the base.
    static constexpr uint16_t MixControl = 0x000;   // written; reads only take time
    static constexpr uint16_t IrqStatus = 0x006;    // bit 3: timer 2 expired
    static constexpr uint16_t TimerCommand = 0x008; // selects the timer register behind 0x009
    static constexpr uint16_t TimerData = 0x009;
    static constexpr uint16_t IrqDmaLatch = 0x00B; // the IRQ latch when mix control bit 6 is set
    static constexpr uint16_t VoiceSelect = 0x102;
    static constexpr uint16_t RegisterSelect = 0x103;
    static constexpr uint16_t DataLow = 0x104;  // 16-bit data, or its low byte
    static constexpr uint16_t DataHigh = 0x105; // 8-bit data, or the high byte of 16-bit data
    static constexpr uint16_t DramData = 0x107;

    // Registers; reads of a voice register use its number + 0x80.
    enum Register : uint8_t {
        VoiceControl = 0x00,
        Frequency = 0x01,
        LoopStartHigh = 0x02,
        LoopStartLow = 0x03,
        EndHigh = 0x04,
        EndLow = 0x05,
        RampRate = 0x06,
        RampLowLimit = 0x07,
        RampHighLimit = 0x08,
        Volume = 0x09,
        PositionHigh = 0x0A,
        PositionLow = 0x0B,
        Pan = 0x0C,
        RampControl = 0x0D,
        ActiveVoices = 0x0E,
        VoiceIrqSource = 0x0F,
        DmaControl = 0x41,
        DramAddressLow = 0x43,
        DramAddressHigh = 0x44,
        TimerControl = 0x45,
        Timer1Count = 0x46,
        Timer2Count = 0x47,
        SamplingControl = 0x49,
        Reset = 0x4C,
    };

    static constexpr int kVoiceCount = 32;
    static constexpr uint32_t kMemoryBytes = 1u << 20;
    static constexpr uint32_t kAddressMask = kMemoryBytes - 1;

    // HW: the card runs one voice frame in turn for every active voice, so its frame rate falls
    // as voices are added. This model takes 620,544 / voices frames a second: 31,027.2 Hz with
    // 20 voices, where the frequency word F advances F / 1024 bytes a frame, F x 30.3 bytes a
    // second, the rate the show's frequency table is built on (44,324 Hz with 14 voices).
    static constexpr uint32_t kFrameRateTimesVoices = 620544;
    static constexpr int kMinActiveVoices = 14;

    // Timer 2 counts 320 us steps; time is kept in units of 1/1,200,000 s, 25 per output sample.
    static constexpr uint32_t kTimerUnitsPerStep = 384;
    static constexpr uint32_t kTimerUnitsPerSample = 25;

    explicit WavetableCard(Machine& machine, uint16_t basePort = DefaultBasePort);
    WavetableCard(const WavetableCard&) = delete;
    WavetableCard& operator=(const WavetableCard&) = delete;

    bool claims(uint16_t port) const override;
    void writePort(uint16_t port, uint8_t value) override;
    uint8_t readPort(uint16_t port) override;
    void writePort16(uint16_t port, uint16_t value) override;
    uint16_t readPort16(uint16_t port) override;

    void renderAudio(int16_t* stereo, std::size_t frames) override;
    // Runs the card through the next frames as renderAudio would (voice positions, loops,
    // ramps, the timer and its interrupts on their samples) without mixing them.
    void skipAudio(std::size_t frames) override;

    // For the host back end and tests: output frames rendered or skipped since power-on.
    uint64_t framesRendered() const;
    // The rendered output values that the output stage clipped: those past the reach of its
    // soft knee (platform/mixer_kernels.h).
    uint64_t clippedSamples() const;

    // Saved state (core/state_visiting.h): everything the card holds, taken and put back under
    // its lock. Not saved: the machine and the base port (the card's wiring), the mixer's
    // scratch buffers and the lanes the processor mixes with.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        std::lock_guard lock(self.guard);
        v("memory", self.memory);
        v("voices", self.voices);
        v("busyVoices", self.busyVoices);
        v("selectedVoice", self.selectedVoice);
        v("selectedRegister", self.selectedRegister);
        v("dataLowLatch", self.dataLowLatch);
        v("dramAddress", self.dramAddress);
        v("activeVoices", self.activeVoices);
        v("resetRegister", self.resetRegister);
        v("mixControl", self.mixControl);
        v("irqLatch", self.irqLatch);
        v("timerControl", self.timerControl);
        v("timerCommand", self.timerCommand);
        v("timer1Count", self.timer1Count);
        v("timer2Count", self.timer2Count);
        v("timer2Running", self.timer2Running);
        v("timer2Remaining", self.timer2Remaining);
        v("irqStatus", self.irqStatus);
        v("dmaControl", self.dmaControl);
        v("samplingControl", self.samplingControl);
        v("frames", self.frames);
        v("clipped", self.clipped);
    }

private:
    // HW: voice control and ramp control share their low bits.
    static constexpr uint8_t Stopped = 0x01; // read: the voice (ramp) is not running
    static constexpr uint8_t StopRequest = 0x02;
    static constexpr uint8_t LoopEnable = 0x08;
    static constexpr uint8_t RampDown = 0x40;

    // Reset register bits.
    static constexpr uint8_t ResetRun = 0x01; // 0 holds the card in reset
    static constexpr uint8_t ResetDacEnable = 0x02;
    static constexpr uint8_t ResetIrqEnable = 0x04;

    // Mix control bits.
    static constexpr uint8_t LineOutOff = 0x02;
    static constexpr uint8_t LatchesEnable = 0x08;
    static constexpr uint8_t SelectIrqLatch = 0x40;

    static constexpr uint8_t Timer2IrqEnable = 0x08; // timer control register
    static constexpr uint8_t Timer2Start = 0x02;     // timer data, with command 4
    static constexpr uint8_t Timer2Expired = 0x08;   // interrupt status

    struct Voice {
        uint8_t control = Stopped | StopRequest;
        uint8_t rampControl = Stopped | StopRequest;
        uint16_t frequency = 0;
        // Addresses in 1/512 bytes (20.9 fixed point), as the register pairs hold them.
        uint32_t loopStart9 = 0;
        uint32_t end9 = 0;
        uint64_t position32 = 0; // 32.32 fixed point, bytes
        uint16_t volume12 = 0;   // the top 12 bits of the volume word
        uint8_t rampRate = 0;
        uint8_t rampLow = 0;
        uint8_t rampHigh = 0;
        uint8_t pan = 7;
        uint32_t rampFrames = 0; // card frames since the ramp's last step
        uint32_t rampPhase = 0;  // fraction of a card frame, in units of 1 / (voices x 48,000)
        uint64_t step32 = 0;     // bytes per output sample, 32.32
        int32_t gainLeft = 0;    // Q12
        int32_t gainRight = 0;

        template <class Self, class V>
        static void visitState(Self& self, V& v)
        {
            v("control", self.control);
            v("rampControl", self.rampControl);
            v("frequency", self.frequency);
            v("loopStart9", self.loopStart9);
            v("end9", self.end9);
            v("position32", self.position32);
            v("volume12", self.volume12);
            v("rampRate", self.rampRate);
            v("rampLow", self.rampLow);
            v("rampHigh", self.rampHigh);
            v("pan", self.pan);
            v("rampFrames", self.rampFrames);
            v("rampPhase", self.rampPhase);
            v("step32", self.step32);
            v("gainLeft", self.gainLeft);
            v("gainRight", self.gainRight);
        }
    };

    void resetCard();
    // Keeps voice v's bit in busyVoices: set while it plays or ramps.
    void updateBusy(std::size_t v);
    void writeRegister(uint8_t reg, uint16_t value, bool wide);
    uint16_t readRegister(uint8_t reg);
    void writeTimerData(uint8_t value);
    void updateStep(Voice& voice);
    static void updateGain(Voice& voice);
    int irqLine() const;
    uint32_t timer2PeriodUnits() const;

    // The frames one pass of the mixer handles at most: its buffers stay small.
    static constexpr std::size_t kMaxRun = 256;

    // Renders (stereo set) or skips the next frames, raising the timer interrupt on its
    // sample; the lock is held for each span between interrupts and released to raise one.
    void run(int16_t* stereo, std::size_t frames);
    void mix(int32_t* mixed, std::size_t frames);
    void mixVoice(Voice& voice, int32_t* mixed, std::size_t frames);
    // Advances the ramp through the next frames; with gains set, stores each frame's gains
    // (left, right) as the ramp leaves them.
    void runRamp(Voice& voice, int32_t* gains, std::size_t frames) const;
    enum class Boundary { Playing, Stopped, Held };
    // At or past the end: loops back, stops, or holds on a loop that starts past its end.
    static Boundary passEnd(Voice& voice, uint64_t& position, uint64_t end);
    // Plays the voice through the next frames, adding to mixed unless it is null, at the
    // voice's gains or, with gains set, at each frame's own.
    void playVoice(Voice& voice, int32_t* mixed, const int32_t* gains, std::size_t frames);
    bool stepRamp(Voice& voice) const;

    Machine& machine;
    const uint16_t base;
    // Held for a port access or one span of mixing, and almost never contended: taking it is
    // one exchange and giving it back one store; a waiter yields until it is free.
    class Lock {
    public:
        void lock()
        {
            while (held.exchange(true, std::memory_order_acquire))
                while (held.load(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        void unlock() { held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held = false;
    };
    mutable Lock guard;

    // The byte after the last is a copy of byte 0, for interpolation; the rest is room for
    // the mixer's fetches past the end (platform/mixer_kernels).
    static constexpr uint32_t kMemoryPadding = mixer::kMemoryReach;
    std::vector<int8_t> memory;
    std::array<Voice, kVoiceCount> voices{};
    uint32_t busyVoices = 0;
    // Written and read by port accesses alone, outside the lock.
    std::atomic<uint8_t> selectedVoice = 0;
    std::atomic<uint8_t> selectedRegister = 0;
    std::atomic<uint8_t> dataLowLatch = 0;
    uint32_t dramAddress = 0;
    int activeVoices = kMinActiveVoices;
    uint8_t resetRegister = 0;
    uint8_t mixControl = LineOutOff | LatchesEnable | 0x01;
    uint8_t irqLatch = 0;
    uint8_t timerControl = 0;
    uint8_t timerCommand = 0;
    uint8_t timer1Count = 0;
    uint8_t timer2Count = 0;
    bool timer2Running = false;
    int64_t timer2Remaining = 0; // timer units until the period ends
    uint8_t irqStatus = 0;
    uint8_t dmaControl = 0;
    uint8_t samplingControl = 0;
    uint64_t frames = 0;
    uint64_t clipped = 0;
    std::vector<int32_t> mixBuffer; // left, right sums of sample (Q6) x gain (Q12)
    std::vector<int32_t> rampGains; // left, right for each frame of a ramping voice
    const bool wideLanes;           // the processor mixes eight frames at a time
};

} // namespace show::platform
