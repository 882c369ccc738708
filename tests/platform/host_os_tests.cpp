// The host layer: starting another program (the stand-in ffmpeg), feeding it, its messages, its
// exit status and its environment; the process's own usage; temporary files and file sizes.
#include "platform/host_os.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace show::platform {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string outputPath(const std::string& name)
{
    return (fs::path(::testing::TempDir()) / name).string();
}

// What the stand-in read and how it ended, for inputs of several sizes and modes: a child that
// stops reading is a failed write here (never a signal that ends the test), and its status and
// last words come back whatever it did.
TEST(ChildProcess, FeedsTheInputAndTakesTheStatusAndMessages)
{
    struct Case {
        const char* name;
        const char* mode;
        std::size_t bytes;
        bool allWritten;
        int status;
        const char* message; // in its standard error
    };
    const Case cases[] = {
        {"nothing", "", 0, true, 0, ""},
        {"one byte", "", 1, true, 0, ""},
        {"more than a pipe holds", "", 3 << 20, true, 0, ""},
        {"a status of its own", "exit=7", 1000, true, 7, "exit as told"},
        {"fails before reading", "fail", 3 << 20, false, 1, "told to fail"},
        {"stops reading early", "stop-after=100000", 3 << 20, false, 1,
         "stopped reading after 100000 bytes"},
    };
    tests::StandInFfmpeg standIn;
    const std::string out = outputPath("child_process.mkv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the child starts, because the child takes its environment at that moment.
        standIn.mode(c.mode);
        // Without this, a file left by the previous case could pass for this one's output.
        std::remove(out.c_str());
        ChildProcess child({.argv = {"ffmpeg", "-i", "-", out},
                            .environment = {},
                            .feedInput = true,
                            .keepOutput = false});
        const std::vector<uint8_t> bytes(c.bytes, 0x5A);
        // Written in pieces, as the writers do; a refused piece ends the feeding.
        bool written = true;
        // With no bytes the loop never runs and written stays true, as the first case expects.
        for (std::size_t at = 0; at < bytes.size() && written; at += 65536)
            written =
                child.write(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
        EXPECT_EQ(written, c.allWritten);
        EXPECT_EQ(child.wait(), c.status);
        EXPECT_EQ(child.wait(), c.status) << "the same on a second call";
        // An empty message is found at position 0 of any text, so those cases check nothing here.
        EXPECT_NE(child.errors().find(c.message), std::string::npos) << child.errors();
        if (c.allWritten) {
            const std::string got = readText(out);
            EXPECT_EQ(got.substr(0, got.find('\n')), "read " + std::to_string(c.bytes));
        }
        EXPECT_FALSE(child.write("x", 1)) << "its input is closed once it has ended";
    }
}

TEST(ChildProcess, ArgumentsArriveAsTheyWereGivenWithNoShellBetween)
{
    tests::StandInFfmpeg standIn;
    const std::string out = outputPath("with spaces.mkv");
    const std::vector<std::string> args = {
        "-i",           nullDevice(), "a b", "\"quoted\"", "back\\slash\\",
        "trailing\\\\", "$HOME;&|*",  "",    out};
    std::vector<std::string> argv = {"ffmpeg"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child({.argv = argv, .environment = {}, .feedInput = false, .keepOutput = false});
    ASSERT_EQ(child.wait(), 0) << child.errors();
    std::string expected = "read 0\n";
    for (const auto& a : args)
        expected += a + "\n";
    EXPECT_EQ(readText(out), expected);
    std::remove(out.c_str());
}

TEST(ChildProcess, EnvironmentChangesReachTheChildAlone)
{
    tests::StandInFfmpeg standIn;
    const std::string out = outputPath("environment.mkv");
    // The child's environment says fail; ours does not change.
    ChildProcess told({.argv = {"ffmpeg", out},
                       .environment = {{"SHOW_STAND_IN", "fail"}},
                       .feedInput = false,
                       .keepOutput = false});
    EXPECT_EQ(told.wait(), 1);
    // Holds because creating standIn changes only PATH; the mode variable is set in this process
    // only by mode().
    EXPECT_EQ(std::getenv("SHOW_STAND_IN"), nullptr);
    // Removed for the child, though ours has it.
    standIn.mode("fail");
    ChildProcess removed({.argv = {"ffmpeg", out},
                          .environment = {{"SHOW_STAND_IN", std::nullopt}},
                          .feedInput = false,
                          .keepOutput = false});
    // Had the variable reached the child, its mode would be "fail" and the status 1.
    EXPECT_EQ(removed.wait(), 0) << removed.errors();
    std::remove(out.c_str());
}

TEST(ChildProcess, OutputIsKeptByteForByteAndAMissingProgramIsAnError)
{
    tests::StandInFfmpeg standIn;
    ChildProcess version({.argv = {"ffmpeg", "-version"},
                          .environment = {},
                          .feedInput = false,
                          .keepOutput = true});
    EXPECT_EQ(version.wait(), 0);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // line end out.
    EXPECT_EQ(version.output().rfind("ffmpeg version stand-in", 0), 0u) << version.output();
    try {
        ChildProcess missing({.argv = {"no-such-program-anywhere"},
                              .environment = {},
                              .feedInput = false,
                              .keepOutput = false});
        // Reached only if the constructor does not throw: a program that cannot be started is
        // reported there, not by wait().
        ADD_FAILURE() << "started";
    } catch (const ProcessError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot start no-such-program-anywhere: ", 0), 0u)
            << e.what();
    }
}

TEST(HostOs, TemporaryFilesUsageAndFileSizes)
{
    const fs::path a = newTemporaryFile(".mkv");
    const fs::path b = newTemporaryFile(".mkv");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.extension(), ".mkv");
    // Appending an empty name gives both paths a trailing separator, so /tmp and /tmp/ compare
    // equal.
    EXPECT_EQ((a.parent_path() / "").lexically_normal(),
              (fs::temp_directory_path() / "").lexically_normal());
    ASSERT_TRUE(fs::exists(a));
    EXPECT_EQ(fs::file_size(a), 0u);
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(a, std::ios::binary) << std::string(123457, 'x');
    }
    std::FILE* file = std::fopen(a.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fileSize(file), std::optional<uint64_t>(123457));
    std::fclose(file);
    fs::remove(a);
    fs::remove(b);

    // Some work, and its CPU time and memory show.
    std::vector<uint8_t> touched(64 << 20, 1);
    uint64_t sum = 0;
    // Every 64th byte is raised by the round number and then added: the values are 1, 2, 4 and 7
    // over the four rounds. Checking sum below keeps the work's result in use.
    for (int round = 0; round < 4; ++round)
        for (std::size_t i = 0; i < touched.size(); i += 64)
            sum += touched[i] += static_cast<uint8_t>(round);
    const ProcessUsage usage = processUsage();
    EXPECT_GT(sum, 0u);
    EXPECT_GT(usage.cpuSeconds, 0.0);
    // The vector alone holds 64 MiB, all of it written when filled with ones, so the peak must lie
    // above that.
    EXPECT_GT(usage.peakMiB, 64.0);
}

} // namespace
} // namespace show::platform
