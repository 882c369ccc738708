// Real modules nobody here wrote: the ProTracker modules of Debian's tecnoballz-data package,
// each played for 60 s through the glue and the card model.
#include "module_builder.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace show::music::test {
namespace {

// Both tests scan this directory and skip when it yields no module, so the suite still passes on a
// machine without the package.
const std::filesystem::path kModuleDir = "/usr/share/games/tecnoballz/musics";

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Picks modules by content and not by file name: the four characters "M.K." at bytes 1080 to 1083.
// The result is sorted because a directory iterator returns entries in no fixed order, and the
// printed report should stay stable.
std::vector<std::filesystem::path> fourChannelModules()
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // With the error_code overload a missing directory gives an end iterator instead of an
    // exception, so the loop body never runs and the result is empty.
    for (const auto& entry : std::filesystem::directory_iterator(kModuleDir, error)) {
        const auto bytes = readFile(entry.path());
        // 1084 is the header size, tag included. The size test must come first, or the tag would
        // be read past the end of a short file.
        if (bytes.size() > 1084 &&
            std::string(bytes.begin() + 1080, bytes.begin() + 1084) == "M.K.")
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Where the song goes after a row, read from the file by the format's rules: a position jump
// (the last in channel order) or the end of the pattern moves on, a pattern break names the
// next pattern's first row, and past the song's end it restarts.
struct NextRow {
    int position;
    int row;
};

// Relies on this layout: song length at byte 950, restart position at 951, order list from 952,
// patterns from 1084. A pattern is 64 rows of 4 cells of 4 bytes, so 1,024 bytes, with 16 to a
// row. Row 2 of pattern 3 starts at 1084 + 3 x 1024 + 2 x 16 = 4188.
NextRow expectedAfter(const std::vector<uint8_t>& file, int position, int row)
{
    // The order list has 128 entries, so a larger length byte must not lead past it.
    const int songLength = std::min<int>(file[950], 128);
    const int restart = file[951];
    const std::size_t cells = 1084 + static_cast<std::size_t>(file[952 + position]) * 1024 +
                              static_cast<std::size_t>(row) * 16;
    int jump = -1;
    int breakRow = -1;
    for (std::size_t c = 0; c < 4; ++c) {
        // The high nibble of this byte belongs to the sample number, hence the mask.
        const uint8_t effect = file[cells + c * 4 + 2] & 0x0F;
        const uint8_t parameter = file[cells + c * 4 + 3];
        // Jump and break are kept apart because one row may hold both: the jump then gives the
        // position and the break the row.
        if (effect == 0xB)
            jump = parameter;
        if (effect == 0xD) {
            // The parameter is two decimal digits, one in each nibble: 0x32 means row 32, not 50.
            // Digits above 9 still count, so 0x1F gives 10 + 15 = 25, while 0x5F gives 65 and is
            // held at 63.
            const int q = std::min<int>(parameter, 0x63);
            breakRow = std::min(10 * (q >> 4) + (q & 15), 63);
        }
    }
    if (jump < 0 && breakRow < 0 && row < 63)
        return {position, row + 1};
    int next = jump >= 0 ? jump : position + 1;
    // Applies to a jump target as well as to plain advance. A restart byte of 120 or more is not
    // taken as a position, and the song begins again at 0.
    if (next >= songLength)
        next = restart < 120 ? restart : 0;
    return {next, std::max(breakRow, 0)};
}

// Builds a fresh machine for each module, records the first tick of each row while the card
// renders, then checks each recorded row against the one before it. Music advances only as audio
// is rendered, so no real time passes.
TEST(RealModules, EachPlaysSixtySecondsFollowingItsOrderList)
{
    const auto modules = fourChannelModules();
    if (modules.empty())
        GTEST_SKIP() << "tecnoballz-data is not installed";
    // Pins the package's module count, so a module that the tag check starts to miss shows up as a
    // failure.
    EXPECT_EQ(modules.size(), 14u);
    for (const auto& path : modules) {
        SCOPED_TRACE(path.filename().string());
        const auto file = readFile(path);

        platform::OfflineHost host;
        platform::Machine machine(host);
        platform::WavetableCard card(machine);
        machine.attachCard(&card, &card);
        machine.environment = platform::Environment({"ULTRASND=220,1,1,11,5"});
        // The player opens one fixed file name; mapping that name to the current path is what
        // makes each round play another module.
        machine.dos.mapName(PatternPlayer::ModuleFileName, path.string());
        Music music(machine);
        std::vector<ModuleTickTrace> rows;
        music.onModuleTick = [&](const ModuleTickTrace& t) {
            if (t.tickInRow == 0)
                rows.push_back(t);
        };
        ASSERT_TRUE(music.glue.detectSoundCard());
        music.glue.cardTimerCount = 253;
        music.glue.startMusic();
        ASSERT_TRUE(music.player.song.loaded);
        EXPECT_EQ(music.player.song.channelCount, 4);

        // One block is 4,800 stereo frames, 0.1 s at 48 kHz, so 600 blocks make the 60 s.
        std::vector<int16_t> audio(2 * 4800);
        int peak = 0;
        for (int i = 0; i < 600; ++i) {
            card.renderAudio(audio.data(), 4800);
            // Widened to int before abs, since -32768 has no positive counterpart in 16 bits.
            for (int16_t s : audio)
                peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        EXPECT_GT(peak, 2000) << "not silent";
        // The limit is 5,760 samples, one in a thousand.
        EXPECT_LT(card.clippedSamples(), 60u * 48000u * 2u / 1000u) << "almost never saturated";

        ASSERT_GT(rows.size(), 100u);
        int positions = 1;
        // The prediction starts from the row actually played, and the assertions stop at the first
        // mismatch, so the message names the exact row where playback left the song.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const NextRow next = expectedAfter(file, rows[i - 1].position, rows[i - 1].row);
            ASSERT_EQ(rows[i].position, next.position) << "after row " << i - 1;
            ASSERT_EQ(rows[i].row, next.row) << "after row " << i - 1;
            ASSERT_EQ(rows[i].pattern, file[952 + next.position]);
            positions += rows[i].position != rows[i - 1].position;
        }
        EXPECT_GT(positions, 1) << "the song moves on";
    }
}

// The RMS level of interleaved 16-bit samples, in dB of full scale.
double rmsDb(const std::vector<int16_t>& samples)
{
    // A double holds the sum exactly here: 5,760,000 samples of at most 2^30 each stay below 2^53.
    // A 32-bit integer would overflow after a few loud samples.
    double sum = 0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    // The mean square is already a power, hence the factor 10 and not 20. A steady 16384 gives a
    // ratio of 0.25, about -6 dB; pure silence gives minus infinity.
    return 10 * std::log10(sum / static_cast<double>(samples.size()) / (32768.0 * 32768.0));
}

// Counts -32767 as well as -32768, so both polarities have the same threshold.
std::size_t atFullScale(const std::vector<int16_t>& samples)
{
    return static_cast<std::size_t>(std::count_if(
        samples.begin(), samples.end(), [](int16_t s) { return s >= 32767 || s <= -32767; }));
}

// The first 60 s of a module as libxmp plays it by default (48 kHz stereo, looping).
std::vector<int16_t> libxmpSixtySeconds(std::vector<uint8_t> file)
{
    std::vector<int16_t> audio(2 * 48000 * 60);
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, file.data(), static_cast<long>(file.size())) != 0) {
        xmp_free_context(context);
        return {};
    }
    xmp_start_player(context, 48000, 0);
    // The size is in bytes, not samples, and a loop argument of 0 turns off the stop at the song's
    // end, so short modules still fill the 60 s.
    xmp_play_buffer(context, audio.data(), static_cast<int>(audio.size() * sizeof(int16_t)), 0);
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return audio;
}

// Someone coming from another module player should not have to turn the volume up: over the
// modules, the median level is within 2 dB of libxmp's, and the output stage clips at most
// 0.01% of the samples of any module.
TEST(RealModules, AsLoudAsLibxmpAndAlmostNeverClipped)
{
    const auto modules = fourChannelModules();
    if (modules.empty())
        GTEST_SKIP() << "tecnoballz-data is not installed";
    std::vector<double> differences;
    for (const auto& path : modules) {
        SCOPED_TRACE(path.filename().string());
        platform::OfflineHost host;
        platform::Machine machine(host);
        platform::WavetableCard card(machine);
        machine.attachCard(&card, &card);
        machine.environment = platform::Environment({"ULTRASND=220,1,1,11,5"});
        machine.dos.mapName(PatternPlayer::ModuleFileName, path.string());
        Music music(machine);
        ASSERT_TRUE(music.glue.detectSoundCard());
        music.glue.cardTimerCount = 253;
        music.glue.startMusic();
        std::vector<int16_t> ours(2 * 48000 * 60);
        // The buffer holds exactly 600 blocks of 9,600 values, so the last block ends at its end.
        for (std::size_t at = 0; at < ours.size(); at += 2 * 4800)
            card.renderAudio(ours.data() + at, 4800);
        const auto theirs = libxmpSixtySeconds(readFile(path));
        ASSERT_FALSE(theirs.empty()) << "libxmp cannot load it";

        const double ourLevel = rmsDb(ours);
        const double theirLevel = rmsDb(theirs);
        differences.push_back(ourLevel - theirLevel);
        std::printf("  %-34s ours %6.1f dBFS, libxmp %6.1f dBFS: %+5.1f dB; %zu at full scale\n",
                    path.filename().string().c_str(), ourLevel, theirLevel, ourLevel - theirLevel,
                    atFullScale(ours));
        // The limit is 576 of 5,760,000 samples. The card's own count and the count taken from the
        // finished audio are held to it separately.
        EXPECT_LE(card.clippedSamples(), ours.size() / 10000) << "clipped by the output stage";
        EXPECT_LE(atFullScale(ours), ours.size() / 10000) << "at full scale";
    }
    std::sort(differences.begin(), differences.end());
    const std::size_t n = differences.size();
    // With an even count the two middle values are averaged (indices 6 and 7 of 14); with an odd
    // count both indices name the same element.
    const double median = (differences[(n - 1) / 2] + differences[n / 2]) / 2;
    EXPECT_NEAR(median, 0.0, 2.0) << "median level against libxmp's, in dB";
}

} // namespace
} // namespace show::music::test
