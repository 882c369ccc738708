// The looks in what the program writes: --frames, --render and --storyboard at --scale, drawn
// by the picture stage.
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace show {
namespace {

// Runs the built program on the generated content and judges the files it leaves: PNG frames, a
// Y4M video's header line and the storyboard. Each test takes an emptied folder, passes its path
// to runShow with the options under test, then reads the results back. Sizes are checked against
// the look and scale, and pixels are compared between runs of different looks. For the crt look,
// which has no exact counterpart, the tests compare sums of linear light instead.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Has libpng convert to packed 8-bit RGB, rows from the top with no padding, so pixel (x, y)
// starts at (y * width + x) * 3. A file that can't be opened as PNG fails the test without
// stopping it and gives an empty picture of size 0 by 0.
Png readPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return png;
    }
    image.format = PNG_FORMAT_RGB;
    png.width = static_cast<int>(image.width);
    png.height = static_cast<int>(image.height);
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr))
        ADD_FAILURE() << path << ": " << image.message;
    return png;
}

// Reads up to the first newline, which in a Y4M file is the stream header with its W and H fields;
// the frames after it are not read. A file that can't be opened gives an empty string.
std::string header(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

std::vector<std::string> contentArgs()
{
    return {SHOW_BINARY_DIR "/show",
            "--data",
            SHOW_BINARY_DIR "/content/data",
            "--module",
            SHOW_BINARY_DIR "/content/eek2.mod",
            "--silent"};
}

// The caller's options follow the content's. A bad exit status is recorded with the program's
// error output, but the test goes on.
void runShow(std::vector<std::string> args)
{
    std::vector<std::string> all = contentArgs();
    all.insert(all.end(), args.begin(), args.end());
    const tests::ProgramRun run = tests::runProgram(all);
    EXPECT_EQ(run.status, 0) << run.errors;
}

// A folder of its own for each case, named after its test too: ctest runs the tests at once.
std::string folder(const std::string& name)
{
    // The test's name is known only while a test is running, so this can't be called from a static
    // initializer. Emptying the folder keeps a file from an earlier run from passing for this
    // run's output.
    const std::string dir = testing::TempDir() + "look_export_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                            name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The sRGB curve undone, giving 0 to 1. Values up to 10 fall on its straight part (10 / 255 =
// 0.039); 128 comes out near 0.22, not 0.5, which is why light can't be summed from the stored
// bytes.
float toLinear(uint8_t v)
{
    const float f = v / 255.0f;
    return f <= 0.04045f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
}

// The weights are those of the sRGB primaries and add up to 1, so white gives 1. The position
// counts pixels, not bytes.
float luminance(const Png& png, std::size_t pixel)
{
    return 0.2126f * toLinear(png.rgb[pixel * 3]) + 0.7152f * toLinear(png.rgb[pixel * 3 + 1]) +
           0.0722f * toLinear(png.rgb[pixel * 3 + 2]);
}

// The same ticks as in the --at lists below, which are written out as text: change them together.
// The file names are built with one leading zero, as in tick-01101.png.
constexpr uint32_t kTicks[] = {1101, 3000, 6000};

TEST(LookExport, FramesAreWrittenAtTheScaleAndLookAskedFor)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int width, height;
    };
    // Without --scale, sharp is written at 1x and crt at 4x; a scale that is given holds for crt
    // too, so crt-3 is 960 by 720.
    const Case cases[] = {
        {"sharp", {}, 320, 240},
        {"sharp-4", {"--scale", "4"}, 1280, 960},
        {"smooth-2", {"--look", "smooth", "--scale", "2"}, 640, 480},
        {"crt", {"--look", "crt"}, 1280, 960},
        {"crt-3", {"--look", "crt", "--scale", "3"}, 960, 720},
        {"crt-2", {"--look", "crt", "--scale", "2"}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = folder(c.name);
        std::vector<std::string> args = {"--frames", dir, "--at", "1101,3000,6000"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        runShow(args);
        for (uint32_t tick : kTicks) {
            const Png png = readPng(dir + "/tick-0" + std::to_string(tick) + ".png");
            EXPECT_EQ(png.width, c.width) << tick;
            EXPECT_EQ(png.height, c.height) << tick;
        }
    }
}

// Sharp at 4x is today's 1x picture, each pixel 4x4 times; smooth at a whole multiple is sharp;
// crt below 3x is smooth.
TEST(LookExport, WholeMultiplesAreTheOneTimesPixels)
{
    const std::string one = folder("one"), four = folder("four"), smooth = folder("smooth4"),
                      crt2 = folder("crt2"), sharp2 = folder("sharp2");
    runShow({"--frames", one, "--at", "1101,3000,6000"});
    runShow({"--frames", four, "--at", "1101,3000,6000", "--scale", "4", "--look", "sharp"});
    runShow({"--frames", smooth, "--at", "1101,3000,6000", "--scale", "4", "--look", "smooth"});
    runShow({"--frames", crt2, "--at", "1101,3000,6000", "--scale", "2", "--look", "crt"});
    runShow({"--frames", sharp2, "--at", "1101,3000,6000", "--scale", "2"});
    for (uint32_t tick : kTicks) {
        const std::string name = "/tick-0" + std::to_string(tick) + ".png";
        const Png small = readPng(one + name), big = readPng(four + name);
        ASSERT_EQ(big.rgb.size(), small.rgb.size() * 16);
        // Differences are counted and reported once for each tick, since a check for each of the
        // 3,686,400 components could flood the log. The large picture's last pixel, (1279, 959),
        // must equal (319, 239) of the small one.
        std::size_t differ = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 1280; ++x)
                for (int c = 0; c < 3; ++c)
                    differ += big.rgb[(static_cast<std::size_t>(y) * 1280 + x) * 3 + c] !=
                              small.rgb[(static_cast<std::size_t>(y / 4) * 320 + x / 4) * 3 + c];
        EXPECT_EQ(differ, 0u) << tick;
        EXPECT_EQ(readPng(smooth + name).rgb, big.rgb) << tick;
        // Follows from the two rules together: crt at 2x falls back to smooth, and smooth at 2x
        // equals sharp.
        EXPECT_EQ(readPng(crt2 + name).rgb, readPng(sharp2 + name).rgb) << tick;
    }
}

// The show's own pictures at 4x in crt: the beams' lines (their middle rows brighter than their
// edges, summed over the picture), and about sharp's light overall.
TEST(LookExport, CrtFramesShowTheLinesAndKeepTheLight)
{
    // No scale is given here because crt's own default is 4x; sharp has to ask for it to match in
    // size.
    const std::string crt = folder("crt4"), sharp = folder("sharp4");
    runShow({"--frames", crt, "--at", "1101,3000,6000", "--look", "crt"});
    runShow({"--frames", sharp, "--at", "1101,3000,6000", "--scale", "4"});
    for (uint32_t tick : kTicks) {
        const std::string name = "/tick-0" + std::to_string(tick) + ".png";
        const Png tube = readPng(crt + name), square = readPng(sharp + name);
        ASSERT_EQ(tube.rgb.size(), square.rgb.size());
        // Doubles, because over 1.2 million small values are added up and a float would lose part
        // of each as the sum grows.
        double middle = 0, edges = 0, tubeLight = 0, squareLight = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 1280; ++x) {
                // Each row of the show covers four output rows: remainders 1 and 2 are its middle,
                // 0 and 3 its edges. Both groups have 480 rows, so their sums compare directly.
                const std::size_t at = static_cast<std::size_t>(y) * 1280 + x;
                const float l = luminance(tube, at);
                (y % 4 == 1 || y % 4 == 2 ? middle : edges) += l;
                tubeLight += l;
                squareLight += luminance(square, at);
            }
        // Plain repeated pixels would give equal sums, a ratio of 1, and fail here. So would a
        // black picture, so the ticks must show something lit.
        EXPECT_GT(middle, 1.2 * edges) << tick;
        EXPECT_GT(tubeLight, 0.75 * squareLight) << tick;
        EXPECT_LT(tubeLight, 1.1 * squareLight) << tick;
    }
}

// Y4M states its size in the header line, so no frame needs decoding, and eleven ticks near the
// show's end keep the run short.
TEST(LookExport, VideosTakeTheLooksSize)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* size;
    };
    const Case cases[] = {
        {"sharp", {}, "W320 H240"},
        {"crt", {"--look", "crt"}, "W1280 H960"},
        {"smooth-3", {"--look", "smooth", "--scale", "3"}, "W960 H720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder(c.name) + "/v.y4m";
        std::vector<std::string> args = {"--start", "10300", "--end", "10310", "--render", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        runShow(args);
        EXPECT_NE(header(path).find(c.size), std::string::npos) << header(path);
    }
}

TEST(LookExport, StoryboardCellsTakeTheScale)
{
    for (int scale : {1, 2}) {
        const std::string path = folder("board" + std::to_string(scale)) + "/board.png";
        runShow({"--storyboard", path, "--scale", std::to_string(scale)});
        const Png board = readPng(path);
        // Eight cells a row, each the picture's quarter at the scale and 4 pixels either side.
        EXPECT_EQ(board.width, 8 * (80 * scale + 8)) << scale;
    }
}

} // namespace
} // namespace show
