// The pattern player on tiny modules built here, played module tick by module tick.
#include "module_builder.h"

#include "music/player_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace show::music::test {
namespace {

// Periods, not frequencies: a smaller number is a higher note, and halving it goes up an octave.
// 113 is the highest note the player reaches.
constexpr uint16_t C2 = 428;
constexpr uint16_t E2 = 339;
constexpr uint16_t G2 = 285;
constexpr uint16_t B2 = 226;
constexpr uint16_t B3 = 113;

// The card's frequency value for a period. Tests compare through it to speak of notes;
// FrequencyTableGivesTheCardWordOfEachPeriod pins the player's absolute numbers.
uint16_t word(uint16_t period)
{
    return frequencyWordOfPeriod(period);
}

// Builds a module with row(), starts it with start() and steps it with ticks() or each(). Cells
// stay in the builder between cases of one test, but a new cell overwrites all four bytes of the
// old one, and start() begins with a new player.
class PlayerTest : public testing::Test {
protected:
    PlayerTest()
    {
        module.length(2).position(0, 0).position(1, 1);
        module.sample(1, {.words = 1000, .volume = 64, .fill = 10});
        // Finetune is a signed four-bit value, so 8 stands for -8. The volume of 40 leaves room
        // for slides both ways.
        module.sample(2, {.words = 1000, .finetune = 8, .volume = 40, .fill = 20}); // finetune -8
    }
    void row(int r, Cell c, int channel = 0) { module.cell(0, r, channel, c); }
    // A fresh machine, card and player for each module.
    void start(ModuleTickHook hook = {})
    {
        rig = std::make_unique<MusicRig>();
        // Set before start-up, so the hook is in place for the first module tick.
        rig->music.onModuleTick = std::move(hook);
        rig->initPlayer(module.bytes());
    }
    PatternPlayer& player() { return rig->music.player; }
    // Steps the player directly, past the tick phase and the voice output. A trigger therefore
    // stays set until the test clears it.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            player().moduleTick();
    }
    // The channel's value after each of the next n module ticks.
    template <typename Field>
    std::vector<int> each(int n, Field field)
    {
        // Reads channel 0 after each tick. Called right after start(), the first value belongs to
        // the row's own tick; after ticks(1), to tick 1.
        std::vector<int> values;
        for (int i = 0; i < n; ++i) {
            player().moduleTick();
            values.push_back(field(player().channel(0)));
        }
        return values;
    }
    static int frequency(const ChannelState& c) { return c.frequency; }
    static int period(const ChannelState& c) { return c.period; }
    static int volume(const ChannelState& c) { return c.volume; }

    ModuleBuilder module;
    std::unique_ptr<MusicRig> rig;
};

TEST_F(PlayerTest, FrequencyTableGivesTheCardWordOfEachPeriod)
{
    start();
    // 3,579,364 / 428 = 8,363 Hz; / 30.3 = 276.0
    EXPECT_EQ(player().frequencyOf(428), 276);
    // 3,579,364 / 113 = 31,675 Hz; / 30.3 = 1,045.4
    EXPECT_EQ(player().frequencyOf(113), 1045);
    // 3,579,364 / 856 = 4,181 Hz; / 30.3 = 137.99
    EXPECT_EQ(player().frequencyOf(856), 138);
}

// At the starting speed of 6, tick 12 counted from 0 is the first of row 2, so 13 ticks cross two
// row changes.
TEST_F(PlayerTest, EachRowLastsSpeedModuleTicks)
{
    std::vector<ModuleTickTrace> seen;
    start([&](const ModuleTickTrace& t) { seen.push_back(t); });
    ticks(13);
    ASSERT_EQ(seen.size(), 13u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].row, i / 6);
        EXPECT_EQ(seen[i].tickInRow, i % 6);
        EXPECT_EQ(seen[i].speed, 6);
    }
}

// Module ticks come from a 32-bit phase: tickStep / 2^32 of one per interrupt. The voice work
// follows on the 4th and 5th interrupts after one, never on the module tick's own.
TEST_F(PlayerTest, ModuleTicksFollowTheTickPhaseAndVoicesFollowFiveInterruptsLater)
{
    // One note on channel 0, whose frequency will show up in voice 0 of the card once the voice
    // work has run.
    row(0, {.sample = 1, .period = C2});
    start();
    std::vector<int> moduleTickAt;
    int frequencyWrittenAt = -1;
    for (int interrupt = 1; interrupt <= 1040; ++interrupt) {
        // playerTick() doesn't say whether it ran a module tick. One shows as a change in the row
        // or in the ticks left, so both are noted beforehand.
        const uint16_t rowBefore = player().row;
        const uint16_t ticksBefore = player().ticksLeft;
        player().playerTick();
        if (player().row != rowBefore || player().ticksLeft != ticksBefore)
            moduleTickAt.push_back(interrupt);
        // Reads the register back from the card itself, as the channel state changes earlier, on
        // the module tick. The search ends at the first match.
        if (frequencyWrittenAt < 0) {
            player().card.selectVoice(0);
            if (player().card.readRegister16(CardRegister::Frequency | CardRegister::ReadBack) ==
                word(C2))
                frequencyWrittenAt = interrupt;
        }
    }
    // 1,040 x 197,568,495 / 2^32 = 47.84
    EXPECT_EQ(moduleTickAt.size(), 47u);
    ASSERT_FALSE(moduleTickAt.empty());
    // The first carry: ceil(2^32 / 197,568,495) = 22.
    EXPECT_EQ(moduleTickAt[0], 22);
    EXPECT_EQ(frequencyWrittenAt, 22 + 5);
}

// Effect F has two meanings: parameters up to 0x1F set the ticks per row, those from 0x20 the
// tempo, and 0 leaves both alone. The two tempo cases sit inside the range and on its lower edge.
TEST_F(PlayerTest, TempoCommands)
{
    struct Case {
        const char* name;
        uint8_t parameter;
        uint32_t tickStep;
        uint16_t speed;
    };
    // 0x7D is 125, and 125 x 2 / 5 gives 50 module ticks in 1,040 interrupts. 0x20 is 32, which
    // gives 12.8 and is cut to 12 before the step is worked out.
    constexpr Case cases[] = {
        {"F7D: floor(50 x 2^32 / 1040)", 0x7D, 206488812, 6},
        {"F20: floor(12 x 2^32 / 1040)", 0x20, 49557314, 6},
        {"F1F sets the speed", 0x1F, PatternPlayer::kStartTickStep, 31},
        {"F00 changes nothing", 0x00, PatternPlayer::kStartTickStep, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {.effect = 0xF, .parameter = c.parameter});
        start();
        ticks(1);
        EXPECT_EQ(player().tickStep, c.tickStep);
        EXPECT_EQ(player().speed, c.speed);
        // The row already lasts `speed` ticks: the next row comes on tick speed + 1.
        ticks(c.speed - 1);
        // The counter already names the row to come: it is 1 for as long as row 0 lasts, and 2
        // once row 1 has been played.
        EXPECT_EQ(player().row, 1);
        ticks(1);
        EXPECT_EQ(player().row, 2);
    }
}

// The pitch goes round in threes: tick 1 adds the high nibble in semitones, tick 2 the low nibble,
// tick 3 returns to the note. The row's own tick is skipped here by ticks(1).
TEST_F(PlayerTest, ArpeggioStepsThroughItsNotes)
{
    struct Case {
        const char* name;
        uint8_t sample;
        uint16_t period;
        uint8_t parameter;
        std::vector<int> frequencies; // ticks 1..5
    };
    // The row of the period table for finetune -8, picked by the raw nibble. Index 0 is C-1, so 12
    // is C-2 and 11 is B-1.
    const auto& minus8 = PeriodTable[8];
    // 0x47 on C-2 gives E-2 and G-2, 4 and 7 notes up. In the second case 15 notes above B-2 would
    // leave the table, so it stops at B-3, and the low nibble of 0 repeats the note. In the third,
    // the base is index 11, so the steps are 15 and 18, and tick 3 returns to B-1.
    const Case cases[] = {
        {"047 on C-2", 1, C2, 0x47, {word(E2), word(G2), word(C2), word(E2), word(G2)}},
        {"x = 15 on B-2 stops at B-3",
         1,
         B2,
         0xF0,
         {word(B3), word(B2), word(B2), word(B3), word(B2)}},
        // C-2 at finetune -8 is 453, above row 0's C-2: NoteOfPeriod gives B-1, and the
        // arpeggio runs from there.
        {"047 at finetune -8 starts a note lower",
         2,
         C2,
         0x47,
         {word(minus8[15]), word(minus8[18]), word(minus8[11]), word(minus8[15]),
          word(minus8[18])}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {.sample = c.sample, .period = c.period, .effect = 0x0, .parameter = c.parameter});
        start();
        ticks(1);
        EXPECT_EQ(each(5, frequency), c.frequencies);
    }
}

// An arpeggio's last pitch is not undone when its row ends. Tick 5 is the second step, G-2, and
// what the next cell holds decides whether that pitch goes on.
TEST_F(PlayerTest, NextRowKeepsTheArpeggioStepUnlessANoteOrEffectSevenOrMore)
{
    struct Case {
        const char* name;
        Cell next;
        int frequency;
    };
    const Case cases[] = {
        {"empty cell", {}, word(G2)},
        {"effect 1 does not reset", {.effect = 0x1, .parameter = 0}, word(G2)},
        {"effect C resets", {.effect = 0xC, .parameter = 20}, word(C2)},
        {"a note starts", {.period = E2}, word(E2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {.sample = 1, .period = C2, .effect = 0x0, .parameter = 0x47});
        row(1, c.next);
        start();
        // The row's tick and ticks 1 to 5, which ends row 0; the next tick plays row 1.
        ticks(6);
        EXPECT_EQ(player().channel(0).frequency, word(G2)) << "the row ends on its last step";
        ticks(1);
        EXPECT_EQ(player().channel(0).frequency, c.frequency);
    }
}

// Both commands act when the row ends, not at once, and work from any channel; here they stand in
// channel 1.
TEST_F(PlayerTest, PatternBreakAndPositionJump)
{
    struct Case {
        const char* name;
        uint8_t songLength;
        uint8_t restart;
        Cell cell;
        uint16_t position; // order position of the next pattern
        uint16_t row;      // and its first row
    };
    // D reads its parameter as two decimal digits: 0x32 is 3 x 10 + 2 = 32, and 0x5F is 5 x 10 +
    // 15 = 65, held at 63. B takes a plain number; at or past the song length it goes to the
    // restart position, or to 0 when that too lies outside the song.
    const Case cases[] = {
        {"D32", 4, 0, {.effect = 0xD, .parameter = 0x32}, 1, 32},
        {"D99 is row 63", 4, 0, {.effect = 0xD, .parameter = 0x99}, 1, 63},
        {"D64 is row 63", 4, 0, {.effect = 0xD, .parameter = 0x64}, 1, 63},
        {"D5F (65) is kept in the pattern", 4, 0, {.effect = 0xD, .parameter = 0x5F}, 1, 63},
        {"B02", 4, 0, {.effect = 0xB, .parameter = 0x02}, 2, 0},
        {"B05 at song length 5 restarts at 3", 5, 3, {.effect = 0xB, .parameter = 0x05}, 3, 0},
        {"B05 with restart 127 restarts at 0", 5, 127, {.effect = 0xB, .parameter = 0x05}, 0, 0},
        {"B99 past the order table restarts", 5, 1, {.effect = 0xB, .parameter = 0x99}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Six patterns, each at the position of its own number, so a wrong jump shows in both the
        // position and the pattern.
        ModuleBuilder song;
        song.length(c.songLength, c.restart);
        for (int i = 0; i < 6; ++i)
            song.position(i, static_cast<uint8_t>(i));
        song.cell(0, 0, 1, c.cell);
        MusicRig local;
        std::vector<ModuleTickTrace> seen;
        local.music.onModuleTick = [&](const ModuleTickTrace& t) { seen.push_back(t); };
        local.initPlayer(song.bytes(), "jump.mod");
        // Six ticks play out row 0 at the starting speed; the seventh is the first of wherever the
        // command leads.
        for (int i = 0; i < 7; ++i)
            local.music.player.moduleTick();
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_EQ(seen[0].position, 0);
        EXPECT_EQ(seen[6].position, c.position);
        EXPECT_EQ(seen[6].pattern, c.position);
        EXPECT_EQ(seen[6].row, c.row);
    }
}

// Volumes are held to 0..63, so the format's full volume of 64 plays at 63. Slides move on ticks 1
// to 5 and leave the row's own tick alone, while EA and EB change the volume once, on the row.
TEST_F(PlayerTest, VolumeEffects)
{
    struct Case {
        const char* name;
        uint8_t sample;
        uint8_t effect;
        uint8_t parameter;
        std::vector<int> volumes; // after the row's tick and ticks 1..5
    };
    // Sample 2 starts at 40. With A a non-zero x wins and y is ignored: A15 adds 1 per tick. With
    // 5 and 6 the two are subtracted: 0x15 gives 1 - 5 = -4 per tick. A0F goes 40, 25, 10 and
    // would reach -5, so it stops at 0.
    const Case cases[] = {
        {"C50 is at most 63", 0, 0xC, 0x50, {63, 63, 63, 63, 63, 63}},
        {"a sample of volume 64 plays at 63", 1, 0x0, 0x00, {63, 63, 63, 63, 63, 63}},
        {"A15 slides up by x alone", 2, 0xA, 0x15, {40, 41, 42, 43, 44, 45}},
        {"A0F slides down by y", 2, 0xA, 0x0F, {40, 25, 10, 0, 0, 0}},
        {"515 slides by x - y", 2, 0x5, 0x15, {40, 36, 32, 28, 24, 20}},
        {"6F0 slides up and stops at 63", 2, 0x6, 0xF0, {40, 55, 63, 63, 63, 63}},
        {"EA5 on the row", 2, 0xE, 0xA5, {45, 45, 45, 45, 45, 45}},
        {"EB5 on the row", 2, 0xE, 0xB5, {35, 35, 35, 35, 35, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {.sample = c.sample, .period = C2, .effect = c.effect, .parameter = c.parameter});
        start();
        EXPECT_EQ(each(6, volume), c.volumes);
    }
}

// Effect 1 lowers the period and so raises the pitch; effect 2 does the opposite. Periods are held
// between 113 and 856.
TEST_F(PlayerTest, SlidesStayBetweenTheRowsEnds)
{
    struct Case {
        const char* name;
        Cell cell;
        std::vector<int> periods; // after the row's tick and ticks 1..5
    };
    // In 1FF, 226 - 255 falls below 113 on the first slide and is held there; in 2FF, 808 + 255 =
    // 1,063 is held at 856. E1 and E2 move once, on the row's own tick, by the low nibble: 428 - 3
    // = 425 and 428 + 3 = 431.
    const Case cases[] = {
        {"102",
         {.sample = 1, .period = C2, .effect = 0x1, .parameter = 2},
         {428, 426, 424, 422, 420, 418}},
        {"1FF stops at B-3",
         {.sample = 1, .period = B2, .effect = 0x1, .parameter = 0xFF},
         {226, 113, 113, 113, 113, 113}},
        {"2FF stops at C-1",
         {.sample = 1, .period = 808, .effect = 0x2, .parameter = 0xFF},
         {808, 856, 856, 856, 856, 856}},
        {"E13 slides on the row itself",
         {.sample = 1, .period = C2, .effect = 0xE, .parameter = 0x13},
         {425, 425, 425, 425, 425, 425}},
        {"E23 slides on the row itself",
         {.sample = 1, .period = C2, .effect = 0xE, .parameter = 0x23},
         {431, 431, 431, 431, 431, 431}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, c.cell);
        start();
        const auto periods = each(6, period);
        EXPECT_EQ(periods, c.periods);
        // The card value has to follow the slid period, or the slide would be counted but not
        // heard.
        EXPECT_EQ(player().channel(0).frequency, word(static_cast<uint16_t>(periods.back())));
    }
}

// With effect 3 the period in the cell is a target, not a new note. The pitch walks there by the
// parameter per tick, and a parameter of 0 goes on with the last speed.
TEST_F(PlayerTest, TonePortamentoStopsExactlyOnTheNoteWithoutRestarting)
{
    row(0, {.sample = 1, .period = C2});
    row(1, {.period = 214, .effect = 0x3, .parameter = 50});
    row(2, {.effect = 0x3, .parameter = 0}); // the kept speed
    start();
    ticks(6);
    // Row 0's note has set the trigger, and ticks() runs no voice output to clear it. Left set, it
    // would hide whether row 1 starts a note.
    player().channels[0].trigger = NoTrigger; // as the voice output would have left it
    // The row's tick only takes the target. Then the period drops by 50 a tick to 228, and the
    // last step is shortened from 50 to 14 to end on 214.
    EXPECT_EQ(each(6, period), (std::vector<int>{428, 378, 328, 278, 228, 214}));
    EXPECT_EQ(player().channel(0).trigger, NoTrigger) << "a portamento target starts no note";
    // Row 2 keeps the speed of 50, but the target is reached, so the period must not swing past
    // it.
    EXPECT_EQ(each(6, period), (std::vector<int>{214, 214, 214, 214, 214, 214}));
    EXPECT_EQ(player().channel(0).frequency, word(214));
}

// These effects depend on the tick within the row, so each tick is looked at alone. In the lists a
// trigger of 2 is a note start and 0 is none.
TEST_F(PlayerTest, RetriggerCutAndDelayHappenOnTheirTick)
{
    struct Case {
        const char* name;
        uint8_t parameter;
        std::vector<int> triggers; // after the row's tick and ticks 1..5
        std::vector<int> periods;
    };
    // A cut sets the period to 0 and it stays there. A delayed note leaves the period at 0 until
    // its tick; tick 0 is not reached again within the row, so ED0 starts nothing.
    const Case cases[] = {
        {"E92 restarts on ticks 2 and 4", 0x92, {2, 0, 2, 0, 2, 0}, {428, 428, 428, 428, 428, 428}},
        {"EC3 cuts on tick 3", 0xC3, {2, 0, 0, 0, 0, 0}, {428, 428, 428, 0, 0, 0}},
        {"ED2 starts the note on tick 2", 0xD2, {0, 0, 2, 0, 0, 0}, {0, 0, 428, 428, 428, 428}},
        {"ED0 never starts it", 0xD0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row(0, {.sample = 1, .period = C2, .effect = 0xE, .parameter = c.parameter});
        start();
        std::vector<int> triggers;
        std::vector<int> periods;
        for (int i = 0; i < 6; ++i) {
            player().moduleTick();
            triggers.push_back(player().channel(0).trigger);
            periods.push_back(player().channel(0).period);
            // Cleared after each tick, so a value in the list was set on that very tick and is not
            // left from an earlier one.
            player().channels[0].trigger = NoTrigger;
        }
        EXPECT_EQ(triggers, c.triggers);
        EXPECT_EQ(periods, c.periods);
        if (c.parameter == 0xC3) {
            EXPECT_EQ(player().channel(0).frequency, 0);
        }
    }
}

// Vibrato bends the frequency sent to the card and leaves the channel's period as the centre it
// swings round.
TEST_F(PlayerTest, VibratoMovesTheFrequencyAndAnEmptyCellKeepsIt)
{
    row(0, {.sample = 1, .period = C2, .effect = 0x4, .parameter = 0x88});
    start();
    ticks(1);
    // Tick 1: position 32, delta (VibratoSine[8] x 8) >> 7 = 11, negated in the first half.
    ticks(1);
    // 428 - 11 = 417, a smaller period and so a higher pitch.
    EXPECT_EQ(player().channel(0).frequency, word(C2 - 11));
    EXPECT_EQ(player().channel(0).period, C2) << "the period itself stays";
    ticks(4);
    // Four more ticks finish row 0. The pitch must be off centre at this point, or the check on
    // the empty row could not tell a kept pitch from a reset one.
    const uint16_t left = player().channel(0).frequency;
    EXPECT_NE(left, word(C2));
    EXPECT_EQ(each(6, frequency), std::vector<int>(6, left)) << "row 1 is empty";
}

} // namespace
} // namespace show::music::test
