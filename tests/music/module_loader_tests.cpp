// The module loader: what lands in the song and in card memory, for good and damaged files.
#include "module_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace show::music::test {
namespace {

// GoogleTest builds a new fixture, and so a new rig, for each test. Tests that loop over a table
// make a local MusicRig per case instead, so that neither the song nor the card memory of one case
// can satisfy the checks of the next.
class LoaderTest : public testing::Test {
protected:
    void load(const std::vector<uint8_t>& bytes) { rig.initPlayer(bytes, "loader.mod"); }
    const Song& song() { return rig.music.player.song; }
    // Reads back one byte of card memory through the card's registers: the low 16 bits of the
    // address, then the bits above them, then the data port. Address 0x10000 is written as low 0
    // and high 1. The call leaves the card's sample address changed.
    uint8_t cardByte(uint32_t address)
    {
        CardOperations& card = rig.music.player.card;
        card.writeRegister16(CardRegister::SampleAddressLow, static_cast<uint16_t>(address));
        card.writeRegister8(CardRegister::SampleAddressHigh, static_cast<uint8_t>(address >> 16));
        return card.readPort(CardPort::SampleData);
    }

    MusicRig rig;
};

TEST_F(LoaderTest, SignatureGivesChannelsAndSampleCount)
{
    struct Case {
        const char* signature;
        int channels;
        int samples;
    };
    constexpr Case cases[] = {
        {"M.K.", 4, 31}, {"FLT4", 4, 31}, {"6CHN", 6, 31},
        {"8CHN", 8, 31}, {"OCTA", 8, 31}, {"M!K!", 4, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        // A 15-sample module of one pattern; for the long formats the signature is written over
        // what would be its pattern data at 1,080.
        ModuleBuilder module("none");
        // The file is 600 + 1,024 + 16 = 1,640 bytes, long enough for four bytes to be overwritten
        // at 1,080. Read with a long header, it ends before its first pattern does, so those cases
        // check only the two counts.
        module.sample(1, {.words = 8, .fill = 0x33});
        auto bytes = module.bytes();
        std::copy(c.signature, c.signature + 4, bytes.begin() + 1080);
        MusicRig local;
        local.initPlayer(bytes, "signature.mod");
        const Song& s = local.music.player.song;
        EXPECT_EQ(s.channelCount, c.channels);
        EXPECT_EQ(s.sampleCount, c.samples);
        if (c.samples == 15) {
            // Patterns start at 600: the four bytes are cell bytes 480..483 of pattern 0.
            EXPECT_TRUE(std::equal(c.signature, c.signature + 4, s.PatternArea.begin() + 480));
            // The header's 8 words are 16 bytes in the slot.
            EXPECT_EQ(s.slots[0].length, 16);
        }
    }
}

TEST_F(LoaderTest, PatternCountIsTheHighestOrderEntryPlusOne)
{
    struct Case {
        const char* name;
        uint8_t songLength;
        std::vector<std::pair<int, uint8_t>> order;
        int patterns;
    };
    // In the second case position 100 lies far beyond a song of one position, yet its entry 5
    // makes six patterns. A loader that looked only at the played positions would take five of
    // them for sample data.
    const Case cases[] = {
        {"positions 0..10",
         11,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}},
         11},
        {"an entry past the song's length counts", 1, {{0, 0}, {100, 5}}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder module;
        module.length(c.songLength);
        for (const auto& [index, pattern] : c.order)
            module.position(index, pattern);
        // The cell fills the last four bytes of the last pattern, so a wrong pattern count or size
        // moves it away from where it is looked for below.
        module.cell(c.patterns - 1, 63, 3,
                    {.sample = 0x1F, .period = 0xABC, .effect = 0xD, .parameter = 0xEF});
        // Three words is the shortest sample that has data. The bytes count up from 1, so each one
        // shows its own position and a shift by one byte is noticed.
        module.sample(1, {.words = 3, .data = {1, 2, 3, 4, 5, 6}});
        MusicRig local;
        local.initPlayer(module.bytes(), "patterns.mod");
        const Song& s = local.music.player.song;
        EXPECT_EQ(s.patternCount, c.patterns);
        // The last cell of the last pattern, then the sample data right after it.
        const std::size_t last = static_cast<std::size_t>(c.patterns) * 1024 - 4;
        EXPECT_EQ(s.PatternArea[last], 0x1A);
        EXPECT_EQ(s.PatternArea[last + 3], 0xEF);
        // The next byte in the file is the sample's first, 1, so a zero here means that reading
        // stopped at the pattern's end.
        EXPECT_EQ(s.PatternArea[last + 4], 0) << "nothing read past the patterns";
        CardOperations& card = local.music.player.card;
        for (uint32_t i = 0; i < 6; ++i) {
            card.writeRegister16(CardRegister::SampleAddressLow, static_cast<uint16_t>(i));
            card.writeRegister8(CardRegister::SampleAddressHigh, 0);
            EXPECT_EQ(card.readPort(CardPort::SampleData), i + 1) << "sample byte " << i;
        }
    }
}

TEST_F(LoaderTest, SamplesOfTwoWordsOrLessAreEmptyAndConsumeNoBytes)
{
    ModuleBuilder module;
    module.sample(1, {.words = 1, .fill = 0x11});
    module.sample(2, {.words = 2, .fill = 0x22});
    module.sample(3, {.words = 4, .fill = 0x33});
    load(module.bytes());
    EXPECT_EQ(song().slots[0].length, 0);
    EXPECT_EQ(song().slots[1].length, 0);
    // The two short samples moved neither the card address nor the position in the file, so sample
    // 3 starts at 0 and has its own bytes there.
    EXPECT_EQ(song().slots[2].start, 0u);
    EXPECT_EQ(song().slots[2].length, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(cardByte(i), 0x33) << "byte " << i;
}

TEST_F(LoaderTest, SamplesGoToConsecutiveCardAddressesWithTheirLastByteRepeated)
{
    // Sample 1 takes 1,000 bytes at 0 to 999 and its repeat at 1,000. Sample 2 starts at 1,001,
    // takes 2,000 bytes up to 3,000 and its repeat at 3,001, which leaves 3,002 as the next free
    // address.
    ModuleBuilder module;
    module.sample(1, {.words = 500, .fill = 0x41});
    module.sample(2, {.words = 1000, .fill = 0x42});
    load(module.bytes());
    EXPECT_EQ(song().slots[0].start, 0u);
    EXPECT_EQ(song().slots[1].start, 1001u);
    EXPECT_EQ(song().nextSampleAddress, 3002u);
    EXPECT_EQ(cardByte(999), 0x41);
    EXPECT_EQ(cardByte(1000), 0x41) << "the repeated last byte";
    EXPECT_EQ(cardByte(1001), 0x42);
    EXPECT_EQ(cardByte(3001), 0x42);
}

TEST_F(LoaderTest, LoopsBecomeBytesAndFitTheSample)
{
    struct Case {
        const char* name;
        uint16_t words;
        uint16_t loopStart;
        uint16_t loopLength;
        uint16_t start;
        uint16_t length;
    };
    // Words double into bytes before the loop is fitted. In the first case the sample has 240
    // bytes and the loop starts at 200, so its 100 bytes are cut to the 40 that remain. In the
    // last one the start, 1,000, is past the 200 bytes: the start is kept and a length of 0 marks
    // that there is no loop.
    constexpr Case cases[] = {
        {"100/50 on 120 words", 120, 100, 50, 200, 40},
        {"a loop inside the sample", 120, 10, 20, 20, 40},
        {"a loop start beyond the end is no loop", 100, 500, 10, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder module;
        module.sample(1, {.words = c.words, .loopStart = c.loopStart, .loopLength = c.loopLength});
        MusicRig local;
        local.initPlayer(module.bytes(), "loop.mod");
        const SampleSlot& slot = local.music.player.song.slots[0];
        EXPECT_EQ(slot.loopStart, c.start);
        EXPECT_EQ(slot.loopLength, c.length);
    }
}

TEST_F(LoaderTest, AModuleThatCannotBeOpenedWarnsOnceAndStaysSilent)
{
    // The name is mapped by hand because MusicRig::initPlayer would create the file.
    rig.machine.dos.mapName(PatternPlayer::ModuleFileName, testing::TempDir() + "no-such.mod");
    testing::internal::CaptureStderr();
    rig.music.player.initPlayer();
    const std::string errors = testing::internal::GetCapturedStderr();
    // One newline means one line of warning; the checks after it want the mapped file's name in
    // that line.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_NE(errors.find("warning"), std::string::npos);
    EXPECT_NE(errors.find("no-such.mod"), std::string::npos);
    EXPECT_FALSE(song().loaded);
    for (int i = 0; i < 1000; ++i)
        rig.music.player.playerTick();
    // The row still has the value 64, one past the last row of a pattern, after 1,000 ticks.
    EXPECT_EQ(rig.music.player.row, 64) << "no row was ever played";
}

std::vector<uint8_t> pseudoRandomBytes(std::size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) {
        // The multiplication wraps modulo 2^32, which is defined for unsigned types. The top byte
        // is used because the low bits of such a generator repeat after short periods. The same
        // seed gives the same bytes on every run.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> playableModule()
{
    ModuleBuilder module;
    module.length(2).position(0, 0).position(1, 1);
    // The whole module is 1,084 + 2 * 1,024 + 4,000 = 7,132 bytes, and the cases that cut it
    // depend on this layout.
    module.sample(1, {.words = 2000, .loopStart = 100, .loopLength = 500, .fill = 40});
    for (int r = 0; r < 64; r += 4)
        module.cell(r % 2, r, r % 4,
                    {.sample = 1, .period = 428, .effect = 0x4, .parameter = 0x44});
    return module.bytes();
}

// Damaged modules: each loads, plays 10,000 card interrupts with the card mixing, and leaves
// every slot inside card memory and every loop inside its sample.
TEST_F(LoaderTest, DamagedModulesStayInsideTheirBuffers)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty_file", {}});
    cases.push_back({"not_a_module", pseudoRandomBytes(5000, 7)});
    {
        auto bytes = playableModule();
        // The cut falls inside the 1,084-byte header, after the sample entries have begun and
        // before the order table.
        bytes.resize(700);
        cases.push_back({"truncated_header", bytes});
    }
    {
        auto bytes = playableModule();
        // Header and patterns stay whole; 2,500 of the sample's 4,000 bytes are left, fewer than
        // its header entry promises.
        bytes.resize(bytes.size() - 1500);
        cases.push_back({"truncated_sample_data", bytes});
    }
    {
        auto bytes = playableModule();
        // Byte 950 is the song length, and the order table has only 128 entries to play.
        bytes[950] = 200;
        cases.push_back({"song_length_200", bytes});
    }
    {
        auto bytes = playableModule();
        // The order table starts at 952, so this is position 1. An entry of 255 asks for 256
        // patterns where the file holds two.
        bytes[952 + 1] = 255;
        cases.push_back({"order_entry_255", bytes});
    }
    {
        ModuleBuilder module;
        module.length(1);
        module.cell(0, 0, 0, {.sample = 1, .period = 428});
        // Sample 0xF3 is 243, far above the 31 that a module can hold.
        module.cell(0, 1, 1, {.sample = 0xF3, .period = 428, .effect = 0x9, .parameter = 0xFF});
        // The format reads this parameter as two decimal digits: 0x5F gives 5 * 10 + 15 = 65, past
        // the last row, 63. The check on breakRow below covers this.
        module.cell(0, 2, 2, {.effect = 0xD, .parameter = 0x5F});
        module.cell(0, 3, 3, {.sample = 2, .period = 4000, .effect = 0x3, .parameter = 0xFF});
        // 40,000 words are 80,000 bytes and the loop starts at byte 78,000: both are too large for
        // 16 bits.
        module.sample(1, {.words = 40000, .loopStart = 39000, .loopLength = 5000, .fill = 1});
        module.sample(2, {.words = 100, .loopStart = 500, .loopLength = 10, .fill = 2});
        cases.push_back({"long_sample_bad_loops_and_cells", module.bytes()});
    }
    {
        ModuleBuilder module;
        // Each sample is cut to 65,535 bytes and takes 65,536 with its repeated byte, so 16 of
        // them fill the card's 1,048,576 bytes exactly. The cells below play samples 17 to 20,
        // which get no memory.
        for (int i = 1; i <= 20; ++i)
            module.sample(i, {.words = 60000, .loopStart = 0, .loopLength = 60000, .fill = 3});
        for (int c = 0; c < 4; ++c)
            module.cell(0, c, c, {.sample = static_cast<uint8_t>(17 + c), .period = 113});
        cases.push_back({"samples_beyond_card_memory", module.bytes()});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig local;
        local.initPlayer(c.bytes, std::string(c.name) + ".mod");
        const Song& s = local.music.player.song;
        // Even the empty file counts as loaded, because it could be opened; only a file that
        // cannot be opened leaves this false.
        ASSERT_TRUE(s.loaded);
        EXPECT_LE(s.songLength, 128);
        EXPECT_LE(s.nextSampleAddress, kCardMemoryBytes);
        for (const SampleSlot& slot : s.slots) {
            if (slot.length == 0)
                continue;
            // The extra 1 is the repeated last byte, which lies after the slot's length and has to
            // fit in the card as well.
            EXPECT_LE(slot.start + slot.length + 1u, kCardMemoryBytes);
            if (slot.loopLength > 0) {
                EXPECT_LE(slot.loopStart + slot.loopLength, slot.length);
            }
        }
        // Room for 46 frames of two channels, rendered once in ten ticks so that the card mixes
        // while the player changes its voices.
        std::vector<int16_t> audio(2 * 46);
        for (int i = 0; i < 10000; ++i) {
            local.music.player.playerTick();
            if (i % 10 == 0)
                local.card.renderAudio(audio.data(), 46);
            // ASSERT ends the test at the first bad tick, where EXPECT could report the same
            // failure thousands of times. Row 64 is allowed, as it is the value before any row has
            // been played.
            ASSERT_LE(local.music.player.breakRow, 63);
            ASSERT_LT(local.music.player.row, 65);
        }
    }
}

TEST_F(LoaderTest, LongSamplesKeepSixteenBitsAndLaterSamplesTheirData)
{
    ModuleBuilder module;
    module.sample(1, {.words = 40000, .fill = 0x51});
    module.sample(2, {.words = 10, .fill = 0x52});
    load(module.bytes());
    // A slot's length has 16 bits, so 65,535 of the 80,000 bytes are kept. With the repeated byte
    // they end just below 0x10000, where sample 2 starts. The loader still has to step over the
    // other 14,465 bytes in the file, or sample 2 would begin with 0x51.
    EXPECT_EQ(song().slots[0].length, 0xFFFF);
    EXPECT_EQ(song().slots[1].start, 0x10000u);
    EXPECT_EQ(cardByte(0x10000), 0x52) << "read from after all 80,000 bytes of sample 1";
}

TEST_F(LoaderTest, SamplesBeyondCardMemoryKeepWhatFits)
{
    ModuleBuilder module;
    for (int i = 1; i <= 17; ++i)
        module.sample(i, {.words = 32000, .fill = static_cast<uint8_t>(i)});
    load(module.bytes());
    // 64,000 bytes and a repeat each: 16 fit in 1,024,016 bytes; the 17th gets the 24,560 left
    // but one for its repeated byte; nothing is left after it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(song().slots[static_cast<std::size_t>(i)].length, 64000) << "sample " << i + 1;
    EXPECT_EQ(song().slots[16].start, 16u * 64001u);
    // 1,048,576 - 1,024,016 - 1 = 24,559 bytes.
    EXPECT_EQ(song().slots[16].length, kCardMemoryBytes - 16u * 64001u - 1u);
    EXPECT_EQ(song().nextSampleAddress, kCardMemoryBytes);
    // The card's very last byte is the repeat of sample 17, whose data bytes are all 17.
    EXPECT_EQ(cardByte(kCardMemoryBytes - 1), 17);
}

// What the page says of a visitor's file: a module, or some other kind of file. Each damaged
// case is a good 15-sample module with the one fault that gives it away.
TEST(LooksLikeModule, KnownSignaturesAndPlausibleShortHeadersOnly)
{
    // 600 + 1,024 + 16 = 1,640 bytes. Bytes 1,080 to 1,083 are empty cells, so no signature can be
    // found there.
    const auto shortModule = [] {
        ModuleBuilder module("none");
        module.sample(1, {.words = 8, .volume = 64, .fill = 0x33});
        return module.bytes();
    };
    // Each call changes a new copy, so a case has its own fault and no other.
    const auto with = [&](auto change) {
        auto bytes = shortModule();
        change(bytes);
        return bytes;
    };
    // The first bytes of a PNG file, then zeros: no signature, and a song length of 0.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D};
    // 4,000 bytes are more than the short module above has, so the picture is not turned down
    // merely for being short.
    png.resize(4000, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool module;
    };
    // The offsets follow the short header: song length at 470, order table from 472, and sample
    // entries of 30 bytes from 20 with the volume at 25, so 20 + 30 * 3 + 25 is the fourth
    // sample's. The values 129 and 65 are one past their limits. The last case keeps 1,000 of the
    // pattern's 1,024 bytes.
    const Case cases[] = {
        {"a 31-sample module", ModuleBuilder("M.K.").sample(1, {.words = 8}).bytes(), true},
        {"an 8-channel module", ModuleBuilder("8CHN", 8).bytes(), true},
        {"a 15-sample module", shortModule(), true},
        {"empty", {}, false},
        {"a PNG picture", png, false},
        {"song length 0", with([](auto& b) { b[470] = 0; }), false},
        {"song length past 128", with([](auto& b) { b[470] = 129; }), false},
        {"an order entry past 127", with([](auto& b) { b[472 + 5] = 200; }), false},
        {"a sample volume past 64", with([](auto& b) { b[20 + 30 * 3 + 25] = 65; }), false},
        {"cut before its pattern's end", with([](auto& b) { b.resize(600 + 1000); }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeModule(c.bytes), c.module);
    }
}

// What a viewer is told before the show plays a file as its music: nothing for what the player
// reads as intended, one sentence for a file it cannot read or reads as a 15-sample module only
// because its signature is not one it knows.
TEST(ModuleWarning, SaysWhatThePlayerCannotReadOrReadsAsFifteenSamples)
{
    const auto signed31 = [](const char* signature) {
        return ModuleBuilder(signature).sample(1, {.words = 8, .fill = 0x21}).bytes();
    };
    const auto cut = [&](std::size_t size) {
        auto bytes = signed31("M.K.");
        bytes.resize(size);
        return bytes;
    };
    std::vector<uint8_t> noise(5000);
    uint32_t seed = 12345; // the same bytes on every run
    for (uint8_t& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    ModuleBuilder fifteen("none");
    fifteen.sample(1, {.words = 8, .volume = 64, .fill = 0x33});
    // Row 30 of channel 0 is at 600 + 30 * 16 = 1,080. Its bytes are 01 AC 10 00, which must not
    // be reported as an unknown signature.
    fifteen.cell(0, 30, 0, {.sample = 1, .period = 428}); // a note where the signature would be
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning; // the start of it; "" for none
    };
    // The file cut at 700 bytes ends before 1,080, so it has no signature to quote and gets the
    // general sentence with its size.
    const Case cases[] = {
        {"M.K.", signed31("M.K."), ""},
        {"FLT4", signed31("FLT4"), ""},
        {"8CHN", ModuleBuilder("8CHN", 8).bytes(), ""},
        {"a 15-sample module", fifteen.bytes(), ""},
        {"empty", {}, "is empty; "},
        {"random bytes", noise, "is not a module the player can read (5000 bytes, "},
        {"cut at 700 bytes", cut(700), "is not a module the player can read (700 bytes, "},
        {"M!K!", signed31("M!K!"),
         "its signature \"M!K!\" is not one the player knows (M.K., FLT4, 6CHN, 8CHN, OCTA); it "
         "plays the file as a 15-sample module"},
        {"4CHN", signed31("4CHN"), "its signature \"4CHN\" is not one the player knows"},
        {"FLT8", signed31("FLT8"), "its signature \"FLT8\" is not one the player knows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string warning = moduleWarning(c.bytes);
        EXPECT_EQ(warning.substr(0, std::string(c.warning).size()), c.warning) << warning;
        // The comparison above checks only the start of the text, and an empty start matches
        // anything. This line is what makes the cases with "" fail when there is a warning.
        EXPECT_EQ(warning.empty(), *c.warning == 0) << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace show::music::test
