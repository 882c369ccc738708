// Where a run starts and ends: ticks, scenes and times of the show's own clock, and the times the
// show prints read back as the moments they name.
#include "app/options.h"
#include "export/chapters.h"
#include "show/timeline.h"
#include "state/run_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace show {
namespace {

// Ticks of the show's clock in a second, about 61.906. The expected ticks below are seconds times
// this, rounded up: 90 s is 5,571.6 ticks and so 5572, 90.25 s is 5,587.04 and so 5588.
constexpr double kRateHz = 1193182.0 / 19274;

TEST(RunOptions, AStartIsATickASceneOrATime)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> tick;
    };
    // An empty optional marks text that is refused. 2:57.6 is 10,994.6 ticks and rounds up to
    // 10995, while 2:57.7 is 11,000.8 and would be 11001, past the last start allowed. Seconds
    // after a colon take two digits below 60, though a plain 90s may pass a minute.
    const std::vector<Case> cases = {
        {"0", 0},
        {"11000", 11000},
        {"11001", std::nullopt},
        {"s0", 0},
        {"s49", std::nullopt},
        {"1:00", 3715}, // 60.0 s is 3,714.4 ticks: the first tick at or after it
        {"60s", 3715},
        {"1:00.0", 3715},
        {"0:00", 0},
        {"0s", 0},
        {"1:02.5", 3870},
        {"90s", 5572},
        {"90.25s", 5588},
        {"0:01:00", 3715},
        {"2:57.6", 10995},
        {"2:57.7", std::nullopt},
        {"1:60", std::nullopt},
        {"1:5", std::nullopt},
        {"1:", std::nullopt},
        {":30", std::nullopt},
        {"s", std::nullopt},
        {"1.5", std::nullopt},
        {"1:00.1234", std::nullopt},
        {"-5s", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStart(c.text), c.tick) << c.text;
}

TEST(RunOptions, EveryTimeTheShowPrintsReadsBackAsTheSameMoment)
{
    // The bar, the messages and --chapters print m:ss.s; given back to --start, it names the
    // first tick whose time prints the same.
    for (uint32_t tick = 0; tick <= kLastShowTick; ++tick) {
        const std::string printed = exporting::showTime(tick / kRateHz);
        const std::optional<uint32_t> read = parseStart(printed);
        ASSERT_TRUE(read) << printed;
        // Holds only while showTime cuts the tenths off rather than rounding them: tick 4 is 0.065
        // s, and printed as 0:00.1 it would read back as tick 7.
        ASSERT_LE(*read, tick) << printed;
        ASSERT_EQ(exporting::showTime(*read / kRateHz), printed) << tick;
        // Tick 0 has no earlier one, and the unsigned subtraction would wrap.
        if (*read > 0) {
            ASSERT_NE(exporting::showTime((*read - 1) / kRateHz), printed) << tick;
        }
    }
}

TEST(RunOptions, TheCommandLineTakesTimesForStartAndEnd)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
        uint32_t start;
        std::optional<uint32_t> end;
    };
    // The end is not held to the show's last tick as the start is: 20000 passes. Where an error is
    // expected, the start and end columns are only fillers.
    const std::vector<Case> cases = {
        {{"--start", "1:00"}, "", 3715, std::nullopt},
        {{"--chapters", "c.txt", "--start", "30s", "--end", "1:00"}, "", 1858, 3715},
        {{"--chapters", "c.txt", "--end", "s14"}, "", 0, parseStart("s14")},
        {{"--chapters", "c.txt", "--end", "20000"}, "", 0, 20000},
        {{"--start", "3:00"},
         "--start takes a tick 0..11000, sN for scene N (0..48) or a time such as 1:02.5 or 90s "
         "(up to 2:57.6)",
         0,
         std::nullopt},
        {{"--chapters", "c.txt", "--end", "soon"},
         "--end takes a tick, sN or a time such as 1:02.5 or 90s",
         0,
         std::nullopt},
        {{"--volume", "70"}, "", 0, std::nullopt},
        {{"--volume", "101"}, "--volume takes a percentage 0..100", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseOptions(c.args);
        // Each case has at least two arguments, so args[1], the first option's value, can label a
        // failure.
        EXPECT_EQ(parsed.error, c.error) << c.args[1];
        if (!parsed.error.empty())
            continue;
        EXPECT_EQ(parsed.options.startTick(), c.start) << c.args[1];
        EXPECT_EQ(parsed.options.endTick, c.end) << c.args[1];
    }
    // The table has no column for the volume, so its value is checked here.
    EXPECT_EQ(parseOptions({"--volume", "70"}).options.volume, 70);
}

} // namespace
} // namespace show
