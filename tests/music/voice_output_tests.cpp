// The voice output: the card register writes that carry channel records to the voices,
// recorded at the ports.
#include "music/card_operations.h"
#include "music/player_tables.h"
#include "music/voice_output.h"
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace show::music {
namespace {

constexpr uint16_t Base = 0x220;
constexpr int Pause = -1; // one read of the mix control port

// One data write or one pause, in the order it reached the ports. Voice and register selection are
// folded into the entry, so the tests do not depend on how often the code repeats a select.
struct Event {
    int voice;
    int reg; // Pause for a read of the mix control port
    int value;
    bool operator==(const Event&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print mismatching
// event lists.
void PrintTo(const Event& e, std::ostream* os)
{
    if (e.reg == Pause)
        *os << "pause";
    else
        *os << "voice " << e.voice << " reg 0x" << std::hex << e.reg << " <- 0x" << e.value
            << std::dec;
}

// Stands in for the card: decodes what the music writes, answers position reads.
class RegisterRecorder : public platform::PortDevice {
public:
    bool claims(uint16_t port) const override { return port >= Base && port <= Base + 0x107; }
    void writePort(uint16_t port, uint8_t value) override
    {
        // The two select ports only latch state; an event is recorded when data arrives, tagged
        // with the voice and register latched at that moment.
        switch (port - Base) {
        case CardPort::VoiceSelect:
            voice = value;
            break;
        case CardPort::RegisterSelect:
            reg = value;
            break;
        case CardPort::Data8:
            events.push_back({voice, reg, value});
            break;
        default:
            break;
        }
    }
    uint8_t readPort(uint16_t port) override
    {
        // The value read does not matter; the read itself is the event, because the voice output
        // uses such reads to let time pass between writes.
        if (port == Base + CardPort::MixControl)
            events.push_back({voice, Pause, 0});
        return 0;
    }
    // The port is not looked at: each 16-bit write counts as data for the selected register.
    void writePort16(uint16_t, uint16_t value) override { events.push_back({voice, reg, value}); }
    uint16_t readPort16(uint16_t) override
    {
        // Splits the byte position the way the address registers do: the high word holds position
        // / 128, the low word the remaining 7 bits shifted up by 9. Position 300 reads as 2 and 44
        // << 9 = 22528.
        if (reg == (CardRegister::PositionHigh | CardRegister::ReadBack))
            return static_cast<uint16_t>(position >> 7);
        if (reg == (CardRegister::PositionLow | CardRegister::ReadBack))
            return static_cast<uint16_t>((position & 0x7F) << 9);
        return 0;
    }

    int voice = 0;
    int reg = 0;
    uint32_t position = 0; // what a position read gives, in bytes
    std::vector<Event> events;
};

// Expected writes, built from the rules of the voice output.
struct Expect {
    // Stamped on each event that is added, so it has to be set before the first call for any voice
    // other than 0.
    int voice = 0;
    std::vector<Event> events;

    Expect& write(int reg, int value)
    {
        events.push_back({voice, reg, value});
        return *this;
    }
    // One pause is six reads of the mix control port in a row.
    Expect& pause()
    {
        for (int i = 0; i < 6; ++i)
            events.push_back({voice, Pause, 0});
        return *this;
    }
    // Takes the high register's number and writes the low half to the next one. Address 1500 is 11
    // x 128 + 92, so it becomes 11 and 92 << 9 = 47104.
    Expect& address(int first, uint32_t a)
    {
        return write(first, static_cast<int>(a >> 7))
            .write(first + 1, static_cast<int>((a & 0x7F) << 9));
    }
    // The bounds go in as low and high whatever the direction, and only their high bytes are used;
    // bit 0x40 of the last control write makes the ramp run down. Equal volumes count as down.
    Expect& ramp(uint16_t from, uint16_t to)
    {
        const bool down = from >= to;
        write(CardRegister::RampControl, 3);
        write(CardRegister::RampLow, (down ? to : from) >> 8);
        write(CardRegister::RampHigh, (down ? from : to) >> 8);
        return write(CardRegister::RampControl, down ? 0x40 : 0x00);
    }
    // A ramp sees only the high bytes, so two words that share one would leave it no distance to
    // cover. The full word is then written directly.
    Expect& volume(uint16_t from, uint16_t to)
    {
        if ((from >> 8) == (to >> 8))
            return write(CardRegister::RampControl, 3).write(CardRegister::Volume, to);
        return ramp(from, to);
    }
};

class VoiceOutputTest : public testing::Test {
protected:
    VoiceOutputTest()
    {
        machine.attachCard(&recorder, nullptr);
        song.slots[0] = {.start = 0, .length = 2000};
        // Sample numbers count from 1, so this slot is sample 2, the one playing() describes.
        // Sample 1 starts at card address 0, which makes a position read during it equal to the
        // offset inside it.
        song.slots[1] = {.start = 1000, .length = 500, .loopStart = 100, .loopLength = 400};
    }
    // Channel 0 playing sample 2 (card address 1,000, end 500, loop from 100), 40 before and
    // after, at period 428's word.
    static ChannelState playing()
    {
        ChannelState c;
        c.startAddress = 1000;
        c.end = 500;
        c.loopStart = 100;
        c.loopLength = 400;
        c.voiceMode = 8;
        c.volume = 40;
        c.previousVolume = 40;
        c.frequency = 276;
        c.sampleNumber = 2;
        c.previousSampleNumber = 2;
        return c;
    }

    // The order of these members matters: each of machine, card and output is constructed from one
    // declared above it.
    platform::OfflineHost host;
    platform::Machine machine{host};
    RegisterRecorder recorder;
    CardOperations card{machine};
    VoiceOutput output{card};
    Song song;
};

// Runs one channel per case and compares the complete event list, so a missing, extra or reordered
// write fails.
TEST_F(VoiceOutputTest, ProgramVoicesWritesWhatEachTriggerNeeds)
{
    const uint16_t w40 = VolumeTable[40];
    const uint16_t w0 = VolumeTable[0];
    struct Case {
        const char* name;
        ChannelState channel;
        uint32_t positionReadBack;
        Expect expect;
    };
    std::vector<Case> cases;
    {
        ChannelState c = playing();
        c.trigger = NoteStart;
        c.previousSampleNumber = 1;
        // The previous volume is 0, as fadeVoices leaves it before a restart, so the volume is
        // expected to ramp up from silence.
        c.previousVolume = 0;
        Expect e;
        e.write(0x00, 3).pause().address(0x0A, 1000).pause();
        // End and loop addresses are written only because the sample number differs from the
        // previous one: 1000 + 500 and 1000 + 100.
        e.address(0x04, 1500).address(0x02, 1100).write(0x00, 3);
        e.volume(w0, w40).write(0x01, 276);
        e.write(0x00, 8).pause();
        cases.push_back({"note start of a new sample", c, 0, e});
    }
    {
        ChannelState c = playing();
        c.trigger = NoteStart;
        c.sampleOffset = 256;
        c.previousVolume = 0;
        Expect e;
        // The offset is added to the sample's start, 1000 + 256, while the end and loop registers
        // already hold this sample's values.
        e.write(0x00, 3).pause().address(0x0A, 1256).pause();
        e.volume(w0, w40).write(0x01, 276);
        e.write(0x00, 8).pause();
        cases.push_back({"note start of the same sample keeps end and loop", c, 0, e});
    }
    {
        ChannelState c = playing();
        c.trigger = SampleChange;
        c.previousSampleNumber = 1;
        Expect e;
        // There is no stop write first: the voice runs on, and the offset of 300 reached in the
        // old sample is carried into the new one.
        e.address(0x0A, 1000 + 300).pause().address(0x04, 1500).address(0x02, 1100);
        e.write(0x00, 8).pause().volume(w40, w40).write(0x01, 276);
        cases.push_back({"a sample alone continues at the old offset", c, 300, e});
    }
    {
        ChannelState c = playing();
        c.trigger = SampleChange;
        c.previousSampleNumber = 1;
        Expect e;
        // Offset 900 lies beyond the 500-byte sample, so it is held at 499, the last byte before
        // the end.
        e.address(0x0A, 1000 + 499).pause().address(0x04, 1500).address(0x02, 1100);
        e.write(0x00, 8).pause().volume(w40, w40).write(0x01, 276);
        cases.push_back({"... capped at end - 1", c, 900, e});
    }
    {
        ChannelState c = playing();
        c.trigger = SampleChange;
        c.previousSampleNumber = 1;
        c.sampleOffset = 256;
        Expect e;
        // The cell's own offset, 256, wins over the 300 read from the card.
        e.address(0x0A, 1000 + 256).pause().address(0x04, 1500).address(0x02, 1100);
        e.write(0x00, 8).pause().volume(w40, w40).write(0x01, 276);
        cases.push_back({"... or at a 9xx offset in the same cell", c, 300, e});
    }
    {
        ChannelState c = playing();
        c.sampleOffset = 512;
        c.previousVolume = 0;
        Expect e;
        e.address(0x0A, 1512).pause().volume(w0, w40).write(0x01, 276);
        cases.push_back({"a sample offset alone moves the voice without stopping it", c, 0, e});
    }
    {
        ChannelState c = playing();
        c.trigger = SampleChange;
        c.sampleOffset = 512;
        Expect e;
        // No address write is expected at all; only volume and frequency are refreshed.
        e.volume(w40, w40).write(0x01, 276);
        cases.push_back({"the current sample repeated with 9xx drops the offset", c, 0, e});
    }
    {
        ChannelState c = playing();
        c.previousVolume = 49;
        c.volume = 50;
        Expect e;
        // Literal values here and in the next case, so these expectations do not lean on the
        // volume table they help to check.
        e.write(0x0D, 3).write(0x09, 0xD9D0).write(0x01, 276);
        cases.push_back({"49 to 50 shares a high byte: written directly", c, 0, e});
    }
    {
        ChannelState c = playing();
        c.previousVolume = 16;
        c.volume = 17;
        Expect e;
        e.write(0x0D, 3).write(0x07, 0xC3).write(0x08, 0xC5).write(0x0D, 0x00).write(0x01, 276);
        cases.push_back({"16 to 17 ramps up", c, 0, e});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        recorder.position = c.positionReadBack;
        std::array<ChannelState, 1> channels = {c.channel};
        output.programVoices(channels, song, 64);
        EXPECT_EQ(recorder.events, c.expect.events);
        // Trigger and offset must be consumed, or the next call would start the same note again.
        EXPECT_EQ(channels[0].trigger, NoTrigger);
        EXPECT_EQ(channels[0].sampleOffset, 0);
    }
}

// The fade runs ahead of programVoices and has to agree with it about which voices will jump. A
// repeated sample with 9xx is not faded because programVoices drops that offset.
TEST_F(VoiceOutputTest, FadeVoicesFadesOnlyWhatRestartsOrJumps)
{
    struct Case {
        const char* name;
        uint16_t trigger;
        uint16_t previousSample;
        uint16_t sampleOffset;
        bool fades;
    };
    constexpr Case cases[] = {
        {"note start", NoteStart, 2, 0, true},
        {"new sample", SampleChange, 1, 0, true},
        {"same sample again", SampleChange, 2, 0, false},
        {"same sample again with 9xx", SampleChange, 2, 512, false},
        {"sample offset alone", NoTrigger, 2, 512, true},
        {"nothing", NoTrigger, 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        // Channel 0 has nothing pending in any case, so an event for voice 0 or a change to its
        // volume would show a fade applied to the wrong channel.
        std::array<ChannelState, 2> channels = {playing(), playing()};
        channels[1].trigger = c.trigger;
        channels[1].previousSampleNumber = c.previousSample;
        channels[1].sampleOffset = c.sampleOffset;
        output.fadeVoices(channels, 64);
        Expect e;
        e.voice = 1;
        if (c.fades)
            e.ramp(VolumeTable[40], VolumeTable[0]);
        EXPECT_EQ(recorder.events, e.events);
        // Recording 0 is what makes programVoices ramp up from silence afterwards; voices that
        // were not faded keep their 40.
        EXPECT_EQ(channels[1].previousVolume, c.fades ? 0 : 40);
        EXPECT_EQ(channels[0].previousVolume, 40);
    }
}

TEST(VoiceOutputVolume, CardWordScalesByMasterVolume)
{
    // A master volume of 64 is unity: each channel volume maps to its own table entry.
    for (uint16_t v = 0; v < 64; ++v)
        EXPECT_EQ(VoiceOutput::cardWord(v, 64), VolumeTable[v]) << v;
    // 40 x 32 = 1,280: entry 20; 41 x 32 = 1,312 has bit 5 set: entry 20 + 1.
    EXPECT_EQ(VoiceOutput::cardWord(40, 32), VolumeTable[20]);
    EXPECT_EQ(VoiceOutput::cardWord(41, 32), VolumeTable[21]);
}

} // namespace
} // namespace show::music
