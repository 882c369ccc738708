// The writers that go through ffmpeg, against the tests' stand-in (tests/platform/
// stand_in_ffmpeg.cpp): how it is started and fed, a stopped or failing encoder, and the one line
// each failure gives. The same on every platform, so a Windows build proves its own pipes here.
#include "export/frame_writers.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace show::exporting {
namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string outputPath(const std::string& name)
{
    return (fs::path(::testing::TempDir()) / name).string();
}

// Frames of 16x8 indices in a palette of one grey each.
void writeFrames(FfmpegWriter& writer, int count)
{
    platform::RgbPalette colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    std::vector<uint8_t> indices(16 * 8);
    for (int f = 0; f < count; ++f) {
        std::fill(indices.begin(), indices.end(), static_cast<uint8_t>(f));
        if (f % 2)
            writer.repeatFrame();
        else
            writer.frame(indices, colours);
    }
}

TEST(FfmpegWriter, FeedsEveryFrameAndNamesTheFormat)
{
    tests::StandInFfmpeg standIn;
    EXPECT_TRUE(FfmpegWriter::available());
    struct Case {
        const char* name;
        int frames;
        const char* codec; // an argument the format brings
    };
    const Case cases[] = {
        {"mkv", 3, "libx264"},
        {"webm", 40, "libvpx-vp9"},
        {"mp4", 1, "libx264"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = outputPath(std::string("feed.") + c.name);
        FfmpegWriter::checkVideoFormat(out);
        {
            FfmpegWriter writer(out, 16, 8, 60, 1, 1);
            writeFrames(writer, c.frames);
            writer.finish();
        }
        const std::string got = readText(out);
        EXPECT_EQ(got.substr(0, got.find('\n')), "read " + std::to_string(16 * 8 * 3 * c.frames));
        for (const char* arg : {"\n16x8\n", "\n60/1\n", "\n-i\n-\n", c.codec})
            EXPECT_NE(got.find(arg), std::string::npos) << arg << " in " << got;
        fs::remove(out);
    }
}

// A failing or stopped encoder is one OutputError with its last line (its "[out @ ...] " left
// out), from the write that found it or from finish(); never a signal.
TEST(FfmpegWriter, AFailingEncoderIsOneErrorWithItsLastLine)
{
    tests::StandInFfmpeg standIn;
    struct Case {
        const char* name;
        const char* mode;
        int frames;
        const char* message;
    };
    const Case cases[] = {
        {"fails at once", "fail", 400, "told to fail"},
        {"stops taking frames", "stop-after=20000", 400, "stopped reading after 20000 bytes"},
        {"fails at the end", "exit=1", 5, "exit as told"},
    };
    const std::string out = outputPath("failing.mkv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.mode(c.mode);
        // Frames big enough that the stopped encoder's pipe fills: 64000 RGB bytes each.
        FfmpegWriter writer(out, 160, 133, 60, 1, 1);
        try {
            platform::RgbPalette colours{};
            std::vector<uint8_t> indices(160 * 133, 7);
            for (int f = 0; f < c.frames; ++f)
                writer.frame(indices, colours);
            writer.finish();
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(std::string(e.what()), "ffmpeg failed to write " + out + ": " + c.message);
        }
        EXPECT_NO_THROW(writer.finish()) << "said once";
    }
}

TEST(FfmpegWriter, ExtensionsAndMissingFfmpegAreRefusedBeforeAnyFrame)
{
    {
        tests::StandInFfmpeg standIn;
        for (const char* name : {"out.xyz", "out"}) {
            SCOPED_TRACE(name);
            EXPECT_THROW(FfmpegWriter::checkVideoFormat(outputPath(name)), OutputError);
        }
        try {
            FfmpegWriter::checkVideoFormat(outputPath("out.xyz"));
        } catch (const OutputError& e) {
            EXPECT_NE(
                std::string(e.what()).find("ffmpeg knows no video format by the extension .xyz"),
                std::string::npos)
                << e.what();
        }
    }
    // No ffmpeg anywhere on PATH.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    tests::setEnvironment("PATH", (fs::path(::testing::TempDir()) / "empty").string());
    EXPECT_FALSE(FfmpegWriter::available());
    try {
        FfmpegWriter::checkVideoFormat(outputPath("out.mkv"));
        ADD_FAILURE() << "accepted";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("ffmpeg is needed to write"), std::string::npos)
            << e.what();
        // What a user of this system does about it.
#ifdef _WIN32
        const std::string hint = "; put ffmpeg.exe on PATH or beside show.exe, or render to .y4m";
#else
        const std::string hint = "; install it (apt-get install ffmpeg), or render to .y4m";
#endif
        EXPECT_NE(std::string(e.what()).find(hint), std::string::npos) << e.what();
    }
    tests::setEnvironment("PATH", saved);
}

// Sound encoding and muxing run ffmpeg to its end: a failure removes what it began.
TEST(FfmpegWriter, EncodingAndMuxingRemoveWhatAFailureLeft)
{
    tests::StandInFfmpeg standIn;
    const std::string wav = outputPath("sound.wav");
    {
        WavWriter writer(wav, 48000);
        const std::vector<int16_t> frames(2 * 4800, 100);
        writer.write(frames.data(), 4800);
        writer.finish();
    }
    const std::string encoded = outputPath("sound.flac");
    encodeSound(wav, encoded);
    EXPECT_EQ(readText(encoded).substr(0, readText(encoded).find('\n')),
              "read " + std::to_string(fs::file_size(wav)));
    standIn.mode("exit=3");
    try {
        encodeSound(wav, encoded);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "ffmpeg failed to write " + encoded + ": exit as told");
    }
    EXPECT_FALSE(fs::exists(encoded));
    const std::string video = outputPath("muxed.video.mkv"), muxed = outputPath("muxed.mkv");
    std::ofstream(video, std::ios::binary) << "video";
    standIn.mode("");
    FfmpegWriter::muxAudio(video, wav, muxed, "");
    EXPECT_EQ(readText(muxed).substr(0, readText(muxed).find('\n')),
              "read " + std::to_string(fs::file_size(wav) + 5));
    standIn.mode("fail");
    EXPECT_THROW(FfmpegWriter::muxAudio(video, wav, muxed, ""), OutputError);
    EXPECT_FALSE(fs::exists(muxed));
    fs::remove(wav);
    fs::remove(video);
}

} // namespace
} // namespace show::exporting
