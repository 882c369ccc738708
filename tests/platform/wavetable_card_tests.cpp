// The wavetable card model: what its registers make it play, measured from its output.
#include "platform/machine.h"
#include "platform/mixer_kernels.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace show::platform {
namespace {

using Card = WavetableCard;

// The output stage by its rule, for a level v in output steps after its gain of 2.75: linear
// up to the knee at 26,214, then v - (v - 26,214)^2 / (4 x 6,553), reaching full scale at
// 39,320 with slope 0, and full scale beyond; the same for either sign.
double outputStage(double v)
{
    const double magnitude = std::abs(v);
    double out = 32767;
    if (magnitude <= 26214)
        out = magnitude;
    else if (magnitude < 39320)
        out = magnitude - (magnitude - 26214) * (magnitude - 26214) / (4 * 6553);
    return v < 0 ? -out : out;
}

// A machine with the card, and the port accesses the tests program it with.
struct CardRig {
    static constexpr uint16_t Base = 0x220;

    CardRig()
    {
        machine.attachCard(&card, &card);
        machine.cpu.enableInterrupts();
        reg8(Card::Reset, 7);         // run, output and interrupts on
        out8(Card::MixControl, 0x01); // line output on
        reg8(Card::ActiveVoices, 0xC0 + 20 - 1);
    }

    void out8(uint16_t offset, uint8_t value) { machine.outb(Base + offset, value); }
    void reg8(uint8_t reg, uint8_t value)
    {
        out8(Card::RegisterSelect, reg);
        out8(Card::DataHigh, value);
    }
    void reg16(uint8_t reg, uint16_t value)
    {
        out8(Card::RegisterSelect, reg);
        machine.outw(Base + Card::DataLow, value);
    }
    uint8_t read8(uint8_t reg)
    {
        out8(Card::RegisterSelect, reg);
        return machine.inb(Base + Card::DataHigh);
    }
    uint16_t read16(uint8_t reg)
    {
        out8(Card::RegisterSelect, reg);
        return machine.inw(Base + Card::DataLow);
    }
    void voice(uint8_t v) { out8(Card::VoiceSelect, v); }
    // A byte address in the register pair format: first = A >> 7, second = (A mod 128) << 9.
    void address(uint8_t first, uint32_t a)
    {
        reg16(first, static_cast<uint16_t>(a >> 7));
        reg16(static_cast<uint8_t>(first + 1), static_cast<uint16_t>((a & 0x7F) << 9));
    }
    uint32_t position()
    {
        return (uint32_t{read16(0x80 | Card::PositionHigh)} << 7) +
               (read16(0x80 | Card::PositionLow) >> 9);
    }
    void poke(uint32_t a, int8_t value)
    {
        reg16(Card::DramAddressLow, static_cast<uint16_t>(a));
        reg8(Card::DramAddressHigh, static_cast<uint8_t>(a >> 16));
        out8(Card::DramData, static_cast<uint8_t>(value));
    }
    // A looping sine of `period` bytes, `cycles` of them, with the byte after the loop's end
    // continuing the wave.
    void loadSine(uint32_t at, int period, int cycles, int amplitude)
    {
        for (int i = 0; i <= period * cycles; ++i)
            poke(at + static_cast<uint32_t>(i),
                 static_cast<int8_t>(
                     std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    }
    void play(uint8_t v, uint32_t start, uint32_t loopStart, uint32_t end, uint8_t mode,
              uint16_t frequency, uint16_t volume, uint8_t pan)
    {
        voice(v);
        reg8(Card::VoiceControl, 3);
        address(Card::PositionHigh, start);
        address(Card::LoopStartHigh, loopStart);
        address(Card::EndHigh, end);
        reg16(Card::Frequency, frequency);
        reg8(Card::RampControl, 3);
        reg16(Card::Volume, volume);
        reg8(Card::Pan, pan);
        reg8(Card::VoiceControl, mode);
    }
    std::vector<int16_t> render(std::size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        card.renderAudio(out.data(), frames);
        return out;
    }

    void startTimer(uint8_t latch, uint8_t count)
    {
        out8(Card::MixControl, 0x4B);
        out8(Card::IrqDmaLatch, latch);
        out8(Card::MixControl, 0x09);
        reg8(Card::Timer2Count, count);
        reg8(Card::TimerControl, 8);
        out8(Card::TimerCommand, 4);
        out8(Card::TimerData, 2);
    }
    // Every line acknowledges the card and counts; `onInterrupt` then runs inside the routine.
    void hookLines()
    {
        for (int line = 3; line < 16; ++line) {
            machine.setIrqHandler(line, [this, line] {
                machine.outb(Pic::SlaveCommand, Pic::NonSpecificEoi);
                machine.outb(Pic::MasterCommand, Pic::NonSpecificEoi);
                reg8(Card::TimerControl, 0);
                reg8(Card::TimerControl, 8);
                ++interrupts[static_cast<std::size_t>(line)];
                frameOfInterrupt.push_back(card.framesRendered());
                if (onInterrupt)
                    onInterrupt();
            });
            machine.setIrqMask(line, false);
        }
    }

    OfflineHost host;
    Machine machine{host};
    Card card{machine, Base};
    std::array<int, 16> interrupts{};
    std::vector<uint64_t> frameOfInterrupt;
    std::function<void()> onInterrupt;
};

class CardTest : public testing::Test, public CardRig {};

// Rising zero crossings of one channel, interpolated between samples: the frequency in Hz.
double measuredFrequency(const std::vector<int16_t>& stereo, int channel)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 2 + channel; i < stereo.size(); i += 2) {
        const double before = stereo[i - 2];
        const double now = stereo[i];
        if (before < 0 && now >= 0) {
            const double t = static_cast<double>(i / 2 - 1) + (-before) / (now - before);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / (last - first) * kAudioRateHz;
}

// A word F plays F x 30.3 bytes a second with 20 voices; the card's frame rate, and with it the
// pitch, is inversely proportional to the active voices.
TEST_F(CardTest, FrequencyWordPlaysAtItsPitch)
{
    struct Case {
        const char* name;
        uint16_t word;
        int voices;
    };
    constexpr Case cases[] = {
        {"period 428's word 276", 276, 20},
        {"word 2000", 2000, 20},
        {"word 8000", 8000, 20},
        {"word 276 with 14 voices", 276, 14},
        {"word 1000 with 32 voices", 1000, 32},
    };
    constexpr int kPeriod = 64;
    loadSine(0, kPeriod, 16, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reg8(Card::ActiveVoices, static_cast<uint8_t>(0xC0 + c.voices - 1));
        play(0, 0, 0, kPeriod * 16, 8, c.word, 0xF000, 0);
        const auto out = render(2 * kAudioRateHz);
        const double expected = c.word * 30.3 * (20.0 / c.voices) / kPeriod;
        EXPECT_NEAR(measuredFrequency(out, 0), expected, expected * 0.002);
    }
}

// The output follows the bytes linearly interpolated at the voice's position: volume 0xF000
// at pan 0 is half gain on the left, 128 output steps per byte step. The card keeps samples to
// 1/64 of a byte (2 output steps here) and fractions to 15 bits (under 1 step): within 3 steps.
// Rendered in pieces that fit no lane width, at steps below and above a byte a frame.
TEST_F(CardTest, OutputInterpolatesBetweenBytes)
{
    struct Case {
        const char* name;
        uint16_t word;
    };
    constexpr Case cases[] = {{"0.63 bytes a frame", 1000}, {"5.7 bytes a frame", 9000}};
    constexpr uint32_t kBytes = 20000;
    const auto byteAt = [](uint32_t i) {
        return static_cast<int8_t>(static_cast<int>((i * 37u + i / 7u) % 256u) - 128);
    };
    for (uint32_t i = 0; i <= kBytes; ++i)
        poke(i, byteAt(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(0, 0, 0, kBytes, 0, c.word, 0xF000, 0);
        std::vector<int16_t> out;
        for (int piece = 0; piece < 150; ++piece) {
            const auto part = render(13);
            out.insert(out.end(), part.begin(), part.end());
        }
        const double step = c.word * 606.0 / (20 * 48000.0);
        for (std::size_t k = 0; k < out.size() / 2; ++k) {
            const double at = static_cast<double>(k) * step;
            const auto index = static_cast<uint32_t>(at);
            const double b0 = byteAt(index);
            const double b1 = byteAt(index + 1);
            // One voice at 0xF000 fully left: 128 output steps a byte before the output gain.
            const double expected = outputStage(2.75 * 128 * (b0 + (b1 - b0) * (at - index)));
            ASSERT_NEAR(out[2 * k], expected, 2.75 * 3.0) << "frame " << k;
            ASSERT_EQ(out[2 * k + 1], 0) << "frame " << k;
        }
    }
}

TEST_F(CardTest, LoopsHoldTheirPointsAndPlayOnceStopsAtTheEnd)
{
    for (uint32_t i = 0; i < 400; ++i)
        poke(i, static_cast<int8_t>(i % 2 ? 90 : -90));
    play(0, 0, 100, 300, 8, 4000, 0xF000, 7); // about 2.5 bytes an output sample
    play(1, 0, 0, 300, 0, 4000, 0xF000, 7);
    bool sawLow = false;
    bool sawHigh = false;
    for (int chunk = 0; chunk < 200; ++chunk) {
        render(37);
        voice(0);
        const uint32_t p = position();
        if (chunk > 10) { // well past the first pass through the loop
            EXPECT_GE(p, 100u);
            EXPECT_LE(p, 300u);
        }
        sawLow = sawLow || (p >= 100 && p < 150);
        sawHigh = sawHigh || (p >= 250 && p <= 300);
    }
    EXPECT_TRUE(sawLow && sawHigh) << "the voice keeps cycling through its loop";
    EXPECT_EQ(read8(0x80 | Card::VoiceControl) & 1, 0) << "a looping voice keeps playing";

    voice(1);
    EXPECT_EQ(read8(0x80 | Card::VoiceControl) & 1, 1) << "a voice without a loop stops";
    const uint32_t stoppedAt = position();
    EXPECT_GE(stoppedAt, 300u);
    EXPECT_LT(stoppedAt, 304u);
    render(100);
    EXPECT_EQ(position(), stoppedAt) << "and stays where it stopped";
}

// A ramp starts from the current volume and ends on its limit (the limit's high byte).
// With rate 0x3F the volume moves 63 twelve-bit steps a card frame (0.6464 frames an output
// sample at 20 voices); rate 0x7F moves as much every 8 frames.
TEST_F(CardTest, RampReachesItsLimitAtItsRate)
{
    struct Case {
        const char* name;
        uint16_t from;
        uint8_t low;
        uint8_t high;
        uint8_t direction;
        uint8_t rate;
        uint16_t target;
    };
    constexpr Case cases[] = {
        {"up 0x40 to 0xC0", 0x4000, 0x20, 0xC0, 0x00, 0x3F, 0xC000},
        {"down 0xC0 to 0x40", 0xC000, 0x40, 0xF0, 0x40, 0x3F, 0x4000},
        {"up every 8th frame", 0x4000, 0x20, 0xC0, 0x00, 0x7F, 0xC000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        voice(2);
        reg16(Card::Volume, c.from);
        reg8(Card::RampRate, c.rate);
        reg8(Card::RampLowLimit, c.low);
        reg8(Card::RampHighLimit, c.high);
        reg8(Card::RampControl, c.direction);
        // 2,048 twelve-bit units in steps of 63: 33 steps.
        const double frames = 33.0 * (c.rate >> 6 ? 8 : 1);
        const auto samples = static_cast<std::size_t>(frames * kAudioRateHz / 31027.2);
        render(samples - 5);
        voice(2);
        EXPECT_NE(read16(0x80 | Card::Volume), c.target) << "not there early";
        EXPECT_EQ(read8(0x80 | Card::RampControl) & 1, 0);
        render(10);
        voice(2);
        EXPECT_EQ(read16(0x80 | Card::Volume), c.target);
        EXPECT_EQ(read8(0x80 | Card::RampControl) & 1, 1) << "the ramp stops at its limit";
    }
}

TEST_F(CardTest, PanExtremesSilenceTheOtherSide)
{
    struct Case {
        const char* name;
        uint8_t pan;
        int loud;
        int silent;
    };
    constexpr Case cases[] = {{"pan 0 is left", 0, 0, 1}, {"pan 15 is right", 15, 1, 0}};
    loadSine(0, 32, 8, 120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(0, 0, 0, 256, 8, 1000, 0xF000, c.pan);
        const auto out = render(4800);
        int peakLoud = 0;
        int peakSilent = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            peakLoud = std::max(peakLoud, std::abs(out[i + c.loud]));
            peakSilent = std::max(peakSilent, std::abs(out[i + c.silent]));
        }
        EXPECT_GT(peakLoud, 15000);
        EXPECT_EQ(peakSilent, 0);
    }
}

TEST_F(CardTest, LogarithmicVolumeHalvesPerExponentStep)
{
    // Bytes of 30 keep every level below the output stage's knee, where it is linear.
    for (uint32_t i = 0; i < 300; ++i)
        poke(i, 30);
    const auto levelAt = [&](uint16_t volume) {
        play(0, 0, 0, 256, 8, 0, volume, 0); // frequency 0: the voice holds on byte 0
        return render(10)[18];
    };
    const int full = levelAt(0xF000);
    EXPECT_NEAR(full, 2.75 * 30 * 256 / 2, 100) << "mantissa 0: half of the octave above";
    EXPECT_NEAR(levelAt(0xE000), full / 2, 2);
    EXPECT_NEAR(levelAt(0xD000), full / 4, 2);
    EXPECT_NEAR(levelAt(0xF800), full * 1.5, 2) << "mantissa 0x80: half way up the octave";
}

TEST_F(CardTest, OutputSaturatesInsteadOfWrapping)
{
    for (uint32_t i = 0; i < 300; ++i)
        poke(i, 127);
    for (uint8_t v = 0; v < 20; ++v)
        play(v, 0, 0, 256, 8, 500, 0xFFF0, 0);
    const auto out = render(1001);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 32767) << "frame " << i / 2;
        ASSERT_EQ(out[i + 1], 0) << "frame " << i / 2;
    }
    EXPECT_EQ(card.clippedSamples(), 1001u) << "every left sample, no right one";
}

// The output stage on sums given directly: sums of 4,096 x k are 11 x k output steps before the
// knee, and the bend is rounded down. Both the wide and the narrow loops, on blocks that are all
// linear and on blocks with one value past the knee, and on the values after the last whole block.
TEST(OutputStage, LinearToTheKneeThenBentToFullScaleThenClipped)
{
    struct Case {
        int32_t k;
        int16_t out;
        bool clipped;
    };
    constexpr Case cases[] = {
        {0, 0, false},        {90, 990, false},       {2383, 26213, false}, // just below the knee
        {2384, 26224, false}, // 10 past it: bent by 100 / 26,212, nothing yet
        {2727, 29452, false}, // 29,997 - 3,783^2 / 26,212
        {3574, 32767, false}, // 39,314: full scale, reached by the bend
        {3575, 32767, true},  // 39,325: past the bend's reach
        {6000, 32767, true},  {-2727, -29452, false}, {-6000, -32767, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        // The card rounds the bend down, so its output is at most one step above the rule's.
        EXPECT_NEAR(c.out, outputStage(11.0 * c.k), 1.0);
    }
    for (const bool wide : {false, mixer::hasWideLanes()}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        // Blocks of sixteen values: the first all linear, then each case alone in a block of
        // its own (so that each must be seen by itself), then a tail shorter than a block.
        constexpr std::size_t kBlocks = 1 + std::size(cases);
        constexpr std::size_t kFrames = 8 * kBlocks + 3;
        std::vector<int32_t> sums(2 * kFrames + 2 * mixer::kRunSlack);
        std::vector<int32_t> expected(2 * kFrames);
        uint32_t expectedClipped = 0;
        for (std::size_t i = 0; i < 2 * kFrames; ++i) {
            const int32_t k = static_cast<int32_t>(i * 37 % 2000) - 1000;
            sums[i] = 4096 * k;
            expected[i] = 11 * k;
        }
        const auto place = [&](std::size_t i, const Case& c) {
            sums[i] = 4096 * c.k;
            expected[i] = c.out;
            expectedClipped += c.clipped;
        };
        for (std::size_t b = 1; b < kBlocks; ++b)
            place(16 * b + (5 * b + 1) % 16, cases[b - 1]);
        place(2 * kFrames - 3, cases[std::size(cases) - 1]);
        std::vector<int16_t> out(2 * kFrames);
        const uint32_t clipped = mixer::limitAndClear(sums.data(), out.data(), kFrames, wide);
        for (std::size_t i = 0; i < 2 * kFrames; ++i) {
            ASSERT_EQ(out[i], expected[i]) << "value " << i;
            ASSERT_EQ(sums[i], 0) << "value " << i << " is cleared";
        }
        EXPECT_EQ(clipped, expectedClipped);
    }
}

using CardTimerTest = CardTest;

// Count 253 runs 3 steps of 320 us: 960 us, 46.08 output samples. Interrupt k falls on the
// first output sample at or after k x 960 us.
TEST_F(CardTimerTest, Count253InterruptsEvery960Microseconds)
{
    hookLines();
    startTimer(0x45, 253);
    for (int i = 0; i < 48; ++i)
        render(1000);
    ASSERT_EQ(interrupts[11], 1041) << "48,000 samples hold 1,041 whole periods";
    for (std::size_t k = 1; k <= frameOfInterrupt.size(); ++k) {
        const uint64_t expected = (k * 4608 + 99) / 100;
        ASSERT_EQ(frameOfInterrupt[k - 1], expected) << "interrupt " << k;
    }
}

TEST_F(CardTimerTest, LatchRoutesTheInterruptToItsLine)
{
    struct Case {
        const char* name;
        uint8_t latch;
        int line; // -1: no line
    };
    constexpr Case cases[] = {
        {"code 5 is line 11", 0x45, 11},     {"code 1 is the AT's line 9", 0x41, 9},
        {"code 2 is line 5", 0x42, 5},       {"code 7 is line 15", 0x47, 15},
        {"code 0 raises nothing", 0x40, -1},
    };
    hookLines();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interrupts = {};
        reg8(Card::Reset, 0);
        reg8(Card::Reset, 7);
        startTimer(c.latch, 0); // 256 steps: 81.92 ms
        render(48000);
        for (int line = 0; line < 16; ++line)
            EXPECT_EQ(interrupts[static_cast<std::size_t>(line)], line == c.line ? 12 : 0)
                << "line " << line;
    }
}

TEST_F(CardTimerTest, ResetSilencesVoicesAndStopsTheTimer)
{
    hookLines();
    loadSine(0, 32, 8, 120);
    play(0, 0, 0, 256, 8, 1000, 0xF000, 0);
    startTimer(0x45, 253);
    render(4800);
    ASSERT_GT(interrupts[11], 0);
    reg8(Card::Reset, 0);
    const int before = interrupts[11];
    const auto out = render(4800);
    EXPECT_EQ(interrupts[11], before);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    reg8(Card::Reset, 7);
    render(4800);
    EXPECT_EQ(interrupts[11], before) << "the timer waits to be started again";
    voice(0);
    EXPECT_EQ(read8(0x80 | Card::VoiceControl) & 1, 1) << "voices come out of reset stopped";
}

// A scene that exercises everything skipping must keep: a loop, a voice that reaches its end,
// a slow ramp, a loop that holds, and timer interrupts whose routine retunes a voice.
void setUpBusyScene(CardRig& rig)
{
    rig.loadSine(0, 64, 16, 100);
    rig.play(0, 0, 0, 64 * 16, 8, 2000, 0xE000, 3);
    rig.play(1, 0, 0, 300, 0, 4000, 0xD000, 12);
    rig.play(2, 64, 64, 64 * 8, 8, 1500, 0x4000, 7);
    rig.reg8(Card::RampRate, 0x7F); // a step every 8 card frames: some 400 output samples
    rig.reg8(Card::RampLowLimit, 0x20);
    rig.reg8(Card::RampHighLimit, 0xC0);
    rig.reg8(Card::RampControl, 0x00);
    rig.play(3, 40, 200, 100, 8, 3000, 0xC000, 10);
    rig.hookLines();
    rig.onInterrupt = [&rig] {
        rig.voice(0);
        rig.reg16(Card::Frequency, static_cast<uint16_t>(1000 + 37 * rig.frameOfInterrupt.size()));
    };
    rig.startTimer(0x45, 253);
}

TEST(CardSkipTest, SkipThenRenderGivesWhatRenderThenRenderGives)
{
    struct Case {
        const char* name;
        std::size_t first;
    };
    constexpr Case cases[] = {
        {"one frame", 1},
        {"up to the first interrupt", 47},
        {"inside the ramp", 200},
        {"past the end of the play-once voice", 3000},
        {"past the ramp's end, a run longer than a mixing pass", 20000},
    };
    constexpr std::size_t kThen = 4000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rendered;
        CardRig skipped;
        setUpBusyScene(rendered);
        setUpBusyScene(skipped);
        rendered.render(c.first);
        skipped.card.skipAudio(c.first);
        EXPECT_EQ(skipped.card.framesRendered(), c.first);
        EXPECT_EQ(skipped.frameOfInterrupt, rendered.frameOfInterrupt);
        const auto expected = rendered.render(kThen);
        const auto actual = skipped.render(kThen);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "sample " << i;
        EXPECT_EQ(skipped.frameOfInterrupt, rendered.frameOfInterrupt);
        for (uint8_t v = 0; v < 4; ++v) {
            rendered.voice(v);
            skipped.voice(v);
            EXPECT_EQ(skipped.position(), rendered.position()) << "voice " << int{v};
            EXPECT_EQ(skipped.read16(0x80 | Card::Volume), rendered.read16(0x80 | Card::Volume))
                << "voice " << int{v};
        }
    }
}

// An offline host that is not mixing moves the card on without its samples: the same
// interrupts and positions, nothing limited because nothing was mixed.
TEST(CardSkipTest, OfflineHostSkipsTheMixingWhenToldTo)
{
    constexpr uint64_t kAt = 250'000'000; // 12,000 output frames
    CardRig mixing;
    CardRig skipping;
    for (CardRig* rig : {&mixing, &skipping}) {
        for (uint32_t i = 0; i < 300; ++i)
            rig->poke(i, 127);
        for (uint8_t v = 0; v < 20; ++v)
            rig->play(v, 0, 0, 256, 8, 500, 0xFFF0, 0); // saturates on every frame
        rig->hookLines();
        rig->startTimer(0x45, 253);
    }
    skipping.host.setMixing(false);
    mixing.host.advanceTo(mixing.machine, kAt);
    skipping.host.advanceTo(skipping.machine, kAt);
    EXPECT_EQ(skipping.card.framesRendered(), 12000u);
    EXPECT_EQ(skipping.host.audioFramesRendered(), 12000u);
    EXPECT_EQ(skipping.frameOfInterrupt, mixing.frameOfInterrupt);
    EXPECT_EQ(mixing.card.clippedSamples(), 12000u);
    EXPECT_EQ(skipping.card.clippedSamples(), 0u);
    mixing.voice(5);
    skipping.voice(5);
    EXPECT_EQ(skipping.position(), mixing.position());

    // An audio sink wants the samples: with one, the host mixes whatever it was told.
    struct Sink : AudioSink {
        void audio(const int16_t*, std::size_t frames) override { received += frames; }
        std::size_t received = 0;
    } sink;
    skipping.host.setAudioSink(&sink);
    skipping.host.advanceTo(skipping.machine, 2 * kAt);
    EXPECT_EQ(sink.received, 12000u);
    EXPECT_EQ(skipping.card.clippedSamples(), 12000u);
}

// A sound device without a way to skip renders the frames and drops them.
TEST(CardSkipTest, DefaultSkipRendersAndDiscards)
{
    struct Counting : AudioSource {
        void renderAudio(int16_t* stereo, std::size_t frames) override
        {
            std::fill(stereo, stereo + 2 * frames, int16_t{1});
            rendered += frames;
            ++calls;
        }
        std::size_t rendered = 0;
        int calls = 0;
    } source;
    source.skipAudio(1500);
    EXPECT_EQ(source.rendered, 1500u);
    EXPECT_GE(source.calls, 1);
    source.skipAudio(0);
    EXPECT_EQ(source.rendered, 1500u);
}

} // namespace
} // namespace show::platform
