// The card glue: the ULTRASND setting, the interrupt routing it leads to, start and stop.
#include "module_builder.h"

#include "music/card_glue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace show::music::test {
namespace {

// Runs detection against one environment block at a time and checks the result, the port and the
// line it leaves in the glue. The port is the first number, its digits taken as hexadecimal (220
// gives 0x220); the line is the fourth, taken as decimal (11 gives 11).
TEST(Ultrasnd, ParsedFromTheEnvironmentBlock)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        bool found;
        uint16_t port;
        uint8_t irq;
    };
    const Case cases[] = {
        {"220,1,1,11,5", {"PATH=C:\\", "ULTRASND=220,1,1,11,5"}, true, 0x220, 11},
        {"240,3,3,2,2", {"ULTRASND=240,3,3,2,2"}, true, 0x240, 2},
        {"220,1,1,10,5", {"ULTRASND=220,1,1,10,5", "TEMP=C:\\"}, true, 0x220, 10},
        {"a longer name matches", {"ULTRASNDX=260,1,1,5,5"}, true, 0x260, 5},
        {"lower case does not", {"ultrasnd=240,1,1,5,5"}, false, 0x220, 11},
        {"the first match counts",
         {"ULTRASND=240,1,1,7,5", "ULTRASND=260,1,1,5,5"},
         true,
         0x240,
         7},
        {"no setting", {"PATH=C:\\"}, false, 0x220, 11},
        {"an empty environment", {}, false, 0x220, 11},
        {"fewer numbers read as 0", {"ULTRASND=230"}, true, 0x230, 0},
        // "2", "0", "1", "1": a letter ends a number like any other character.
        {"a letter ends a number", {"ULTRASND=2A0,1,1,12,5"}, true, 0x2, 1},
        {"the line keeps its low 8 bits", {"ULTRASND=220,1,1,300,5"}, true, 0x220, 300 & 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::OfflineHost host;
        platform::Machine machine(host);
        machine.environment = platform::Environment(c.environment);
        Music music(machine);
        EXPECT_EQ(music.glue.detectSoundCard(), c.found);
        EXPECT_EQ(music.glue.cardPort, c.port);
        EXPECT_EQ(music.glue.cardIrq, c.irq);
    }
}

// A machine whose card sits where the setting says, playing a module with one long note.
struct GlueRig {
    // The card is attached and the environment set after music has been built, so a test must call
    // detectSoundCard() itself before startMusic(). Passing a cardBase that differs from the port
    // in the setting would leave the glue talking to ports where no card sits.
    GlueRig(const std::string& ultrasnd, uint16_t cardBase) : card(machine, cardBase)
    {
        machine.attachCard(&card, &card);
        machine.environment = platform::Environment({"ULTRASND=" + ultrasnd});
        ModuleBuilder module;
        // The loop covers the whole sample, 4,000 words from word 0, so the note does not run out
        // however long a test renders.
        module.sample(1, {.words = 4000, .loopStart = 0, .loopLength = 4000, .fill = 60});
        module.cell(0, 0, 0, {.sample = 1, .period = 428});
        machine.dos.mapName(PatternPlayer::ModuleFileName,
                            writeTempFile("glue.mod", module.bytes()));
    }
    // Renders seconds of audio; returns the loudest sample.
    int render(double seconds)
    {
        // Two values, left and right, for each of 480 samples. At 48,000 samples a second a buffer
        // is a hundredth of a second, hence the factor of 100 below: 0.5 gives 50 buffers, or
        // 24,000 samples.
        std::vector<int16_t> audio(2 * 480);
        int peak = 0;
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            card.renderAudio(audio.data(), 480);
            for (int16_t s : audio)
                peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        return peak;
    }

    // Members are built in this order: the machine needs the host, and both the card and the music
    // need the machine.
    platform::OfflineHost host;
    platform::Machine machine{host};
    platform::WavetableCard card;
    Music music{machine};
};

TEST(CardGlue, StartMusicRoutesTheCardInterrupt)
{
    struct Case {
        const char* name;
        std::string ultrasnd;
        uint16_t base;
        int line;       // where the handler goes, -1 for none
        bool secondary; // acknowledged at the secondary controller too
        int interrupts; // in half a second
    };
    // A timer count of 253 is 3 steps short of 256; at 320 microseconds a step that is 960
    // microseconds, or 46.08 samples. 24,000 / 46.08 is 520.8, so 520 whole periods end within the
    // half second.
    const Case cases[] = {
        // 24,000 samples / 46.08 a period
        {"line 11", "220,1,1,11,5", 0x220, 11, true, 520},
        {"line 2 is the AT's line 9", "240,3,3,2,2", 0x240, 9, true, 520},
        {"line 5 on the primary controller", "220,1,1,5,5", 0x220, 5, false, 520},
        {"line 10 has no latch code: silence", "220,1,1,10,5", 0x220, -1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlueRig rig(c.ultrasnd, c.base);
        CardGlue& glue = rig.music.glue;
        ASSERT_TRUE(glue.detectSoundCard());
        // Set before startMusic(), since the expected interrupt counts hold for this timer period.
        glue.cardTimerCount = 253;
        glue.startMusic();
        EXPECT_EQ(glue.secondaryAcknowledge, c.secondary);
        // Checks the other lines as well, so a handler put on a wrong or additional line fails.
        // With c.line at -1 none of them may have one.
        for (int line = 3; line < 16; ++line)
            EXPECT_EQ(rig.machine.hasIrqHandler(line), line == c.line) << "line " << line;
        const int peak = rig.render(0.5);
        // Each interrupt is acknowledged once at the primary controller, and once more at the
        // secondary when the line belongs to it, so the two counts are equal there.
        EXPECT_EQ(rig.machine.pic.masterEoiCount(), static_cast<uint32_t>(c.interrupts));
        EXPECT_EQ(rig.machine.pic.slaveEoiCount(),
                  c.secondary ? static_cast<uint32_t>(c.interrupts) : 0u);
        // The mask is checked in this branch alone, because a silent case has no line to ask about
        // (-1).
        if (c.interrupts > 0) {
            EXPECT_GT(peak, 1000) << "the note plays";
            EXPECT_FALSE(rig.machine.pic.masked(c.line));
        } else {
            EXPECT_EQ(peak, 0);
            EXPECT_EQ(rig.music.player.row, 64) << "the player never ran";
        }
    }
}

TEST(CardGlue, StopMusicSilencesTheCardAndMasksTheLine)
{
    GlueRig rig("220,1,1,11,5", 0x220);
    CardGlue& glue = rig.music.glue;
    ASSERT_TRUE(glue.detectSoundCard());
    glue.cardTimerCount = 253;
    glue.startMusic();
    // The note must be heard first, or the silence after the stop would prove nothing.
    ASSERT_GT(rig.render(0.2), 1000);
    glue.stopMusic();
    // Read after the stop and before rendering on. Another 0.2 seconds is 9,600 samples, time for
    // 208 more interrupts if the timer still ran.
    const uint32_t before = rig.machine.pic.masterEoiCount();
    EXPECT_EQ(rig.render(0.2), 0);
    EXPECT_EQ(rig.machine.pic.masterEoiCount(), before) << "no interrupt after the stop";
    EXPECT_TRUE(rig.machine.pic.masked(11));
}

// Live, the card renders (and runs the player) on the audio thread while the main thread
// starts and stops the music; the card's lock and the interrupt flag keep them apart.
TEST(CardGlue, StartAndStopBesideAnAudioThread)
{
    GlueRig rig("220,1,1,11,5", 0x220);
    CardGlue& glue = rig.music.glue;
    ASSERT_TRUE(glue.detectSoundCard());
    glue.cardTimerCount = 253;
    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    // From here to the join no ASSERT may be used: it would return from the test and destroy a
    // thread still joinable, which ends the program.
    std::thread audio([&] {
        std::vector<int16_t> buffer(2 * 256);
        while (!stop.load()) {
            rig.card.renderAudio(buffer.data(), 256);
            buffers.fetch_add(1);
        }
    });
    glue.startMusic();
    // Read after startMusic(), so that buffers rendered before the music began don't count towards
    // the 400.
    const int started = buffers.load();
    while (buffers.load() < started + 400) // 400 x 256 samples: over 2,000 card interrupts
        std::this_thread::yield();
    // The audio thread is still rendering here, so the stop really does run beside it; the thread
    // is told to finish afterwards.
    glue.stopMusic();
    stop.store(true);
    // Once joined, the thread no longer touches the card, and the main thread can render and
    // compare counts by itself.
    audio.join();
    EXPECT_GT(rig.machine.pic.masterEoiCount(), 0u) << "the player ran on the audio thread";
    const uint32_t before = rig.machine.pic.masterEoiCount();
    EXPECT_EQ(rig.render(0.1), 0);
    EXPECT_EQ(rig.machine.pic.masterEoiCount(), before);
}

// Records every port access the glue makes.
class PortRecorder : public platform::PortDevice {
public:
    // Claiming every port means an access at an unexpected address is counted too. A 16-bit access
    // counts as one.
    bool claims(uint16_t) const override { return true; }
    void writePort(uint16_t, uint8_t) override { ++accesses; }
    uint8_t readPort(uint16_t) override { return ++accesses, 0; }
    void writePort16(uint16_t, uint16_t) override { ++accesses; }
    uint16_t readPort16(uint16_t) override { return ++accesses, 0; }
    int accesses = 0;
};

TEST(CardGlue, StopMusicWithoutStartTouchesNothing)
{
    platform::OfflineHost host;
    platform::Machine machine(host);
    PortRecorder recorder;
    machine.attachCard(&recorder, nullptr);
    // The masks are read before Music is built, so a change made by its constructor would show up
    // as well as one made by stopMusic().
    const uint8_t masterMask = machine.pic.readPort(platform::Pic::MasterData);
    const uint8_t slaveMask = machine.pic.readPort(platform::Pic::SlaveData);
    Music music(machine);
    music.glue.stopMusic();
    EXPECT_EQ(recorder.accesses, 0);
    EXPECT_EQ(machine.pic.readPort(platform::Pic::MasterData), masterMask);
    EXPECT_EQ(machine.pic.readPort(platform::Pic::SlaveData), slaveMask);
    EXPECT_FALSE(machine.hasIrqHandler(11));
}

} // namespace
} // namespace show::music::test
