// The table of output formats, and every output option with its extension in upper case: the
// option checks take it, and the file written is the format the lower-case name gives.
#include "app/options.h"
#include "export/output_formats.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace show {
namespace {

using exporting::outputFormatOf;
using exporting::OutputKind;

// Checks the output formats at three depths: the lookup table itself, the option parser, and the
// files the built program really writes. The first two run in-process and need no files. The last
// starts the program once per format in a folder of its own and looks at the first bytes of what
// it wrote, with ffprobe reading the MP4 more closely. Formats that need ffmpeg are added when
// both of its tools run, and the test reports itself skipped otherwise.
TEST(OutputFormats, ExtensionsAreFoundInAnyCaseOnceEach)
{
    std::set<std::string_view> seen;
    // Taken by reference, because the lookups below must return the address of this very table
    // entry, not an equal copy.
    for (const exporting::OutputFormat& f : exporting::outputFormats()) {
        EXPECT_TRUE(seen.insert(f.extension).second) << f.extension << " twice";
        std::string upper(f.extension);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The table keeps extensions without their dot. The second and third names hold an earlier
        // dot, in the folder or in the stem, which must not be taken for the start of the
        // extension.
        for (const std::string& name :
             {"out." + std::string(f.extension), "dir.x/OUT." + upper, "a.b." + upper})
            EXPECT_EQ(outputFormatOf(name), &f) << name;
        EXPECT_EQ(outputFormatOf("out." + upper, f.kind), &f);
    }
    EXPECT_EQ(outputFormatOf("out"), nullptr);
    // The last extension decides, so a known one further left does not count.
    EXPECT_EQ(outputFormatOf("out.y4m.part"), nullptr);
    // A known extension of another kind is refused just like an unknown one.
    EXPECT_EQ(outputFormatOf("out.wav", OutputKind::Video), nullptr);
    EXPECT_EQ(exporting::extensionsOf(OutputKind::Subtitles), ".srt or .vtt");
}

TEST(OutputFormats, OptionsTakeUpperCaseExtensions)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"--audio", "OUT.WAV"}, ""},
        {{"--audio", "Out.Mp3"}, ""},
        {{"--audio", "OUT.FLAC"}, ""},
        {{"--audio", "OUT.TXT"}, "--audio writes .wav, .mp3, .flac, .ogg or .opus files"},
        {{"--subtitles", "OUT.SRT"}, ""},
        {{"--subtitles", "OUT.VTT"}, ""},
        {{"--subtitles", "OUT.WAV"}, "--subtitles takes a FILE.srt or FILE.vtt"},
        {{"--storyboard", "BOARD.PNG"}, ""},
        {{"--storyboard", "BOARD.JPG"}, "--storyboard writes a FILE.png"},
        {{"--render", "OUT.Y4M"}, ""},
        {{"--render", "OUT.MP4"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // The whole message is compared, so rewording an error in the parser means changing this
        // table too.
        EXPECT_EQ(parseOptions(c.args).error, c.error);
    }
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program writes each upper-case name as the format of its lower-case one.
TEST(OutputFormats, UpperCaseNamesAreWrittenInTheirFormats)
{
    const std::string dir = testing::TempDir() + "upper_case_outputs/";
    // Clears what an earlier run left, so that an old file cannot pass for one written now.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        std::string option, name;
        std::string starts; // the file's first bytes
    };
    // ffmpeg and ffprobe both, or neither tried (a machine without them, wine without .exe).
    auto runs = [](const char* program) {
        // A program that cannot be started at all makes runProgram throw; that counts as not
        // installed, the same as a failing exit status.
        try {
            return tests::runProgram({program, "-version"}).status == 0;
        } catch (const std::exception&) {
            return false;
        }
    };
    // ffprobe is needed as well, since the MP4 case is checked by probing the file.
    const bool ffmpeg = runs("ffmpeg") && runs("ffprobe");
    std::vector<Case> cases = {
        {"--render", "OUT.Y4M", "YUV4MPEG2 W320 H240"},
        {"--audio", "OUT.WAV", "RIFF"},
        {"--subtitles", "OUT.SRT", "1\n"},
        {"--subtitles", "OUT.VTT", "WEBVTT"},
        {"--storyboard", "BOARD.PNG", "\x89PNG"},
    };
    if (ffmpeg) {
        cases.push_back({"--render", "OUT.MP4", ""});
        cases.push_back({"--audio", "OUT.FLAC", "fLaC"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.name);
        const std::string path = dir + c.name;
        // Scene 47's text page and its caption.
        std::vector<std::string> args = {SHOW_BINARY_DIR "/show",
                                         "--data",
                                         SHOW_BINARY_DIR "/content/data",
                                         "--module",
                                         SHOW_BINARY_DIR "/content/eek2.mod",
                                         c.option,
                                         path};
        // The storyboard has a cell for every chapter and so gets no range. The others are cut to
        // 60 ticks, about one second, to keep the runs short.
        if (c.option != "--storyboard")
            args.insert(args.end(), {"--start", "10100", "--end", "10160"});
        const tests::ProgramRun run = tests::runProgram(args);
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::string bytes = readAll(path);
        // substr stops at the end of the data, so a file that is too short fails the comparison
        // instead of throwing.
        EXPECT_EQ(bytes.substr(0, c.starts.size()), c.starts);
        if (c.name == "OUT.MP4") {
            // H.264 at the default 4x, with AAC sound, its captions as mov_text and chapters.
            const tests::ProgramRun probe = tests::runProgram(
                {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height",
                 "-show_chapters", "-of", "compact", path});
            // Four times 320 by 240 is 1280 by 960.
            EXPECT_NE(probe.output.find("codec_name=h264|width=1280|height=960"), std::string::npos)
                << probe.output;
            EXPECT_NE(probe.output.find("codec_name=aac"), std::string::npos) << probe.output;
            EXPECT_NE(probe.output.find("codec_name=mov_text"), std::string::npos) << probe.output;
            EXPECT_NE(probe.output.find("chapter|"), std::string::npos) << probe.output;
        }
    }
    // Placed after the loop so that the formats needing no ffmpeg have been checked before the
    // test is marked as skipped.
    if (!ffmpeg)
        GTEST_SKIP() << "no ffmpeg: .MP4 and .FLAC were not tried";
}

} // namespace
} // namespace show
