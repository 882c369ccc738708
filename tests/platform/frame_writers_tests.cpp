// The offline back end's picture files: y4m frames and packed RGB.
#include "platform/frame_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace show::platform {
namespace {

// Compares the bytes that Y4mWriter and indicesToRgb produce with values worked out one pixel at a
// time. The writer test sends three frames through one writer, reads the finished file back whole
// and checks header, size and each plane. The scaling test needs no file: it fills a palette and a
// picture from seeded generators, so a failure repeats exactly, and looks up each output pixel's
// source.
std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// BT.601 studio range: black 16/128/128, white 235/128/128, and the primaries' textbook values.
TEST(Y4mWriter, FramesInStudioRangeYuvAndHeldFramesRepeated)
{
    RgbPalette colours{};
    const std::array<std::array<uint8_t, 3>, 5> rgb = {
        {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    const std::array<std::array<uint8_t, 3>, 5> yuv = {
        {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}}};
    // Entries 200 to 204 hold the five colours in the order of yuv, so index minus 200 is also the
    // row of the expected values.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        colours[200 + i] = rgb[i]; // entries with bit 7 set
    // A low index that shares red with entry 202, so the picture mixes indices with bit 7 clear
    // and set.
    colours[7] = rgb[2];
    const int w = 40, h = 10; // 400 pixels: whole blocks of 64 and a remainder
    std::vector<uint8_t> indices(w * h);
    // Pixel 0 gets index 7; pixel 1 gets 200 + 7 % 5 = 202; pixel 41 gets 200 + (287 + 1) % 5 =
    // 203. The i / 40 term shifts the pattern from row to row.
    for (int i = 0; i < w * h; ++i)
        indices[i] = i % 13 == 0 ? 7 : static_cast<uint8_t>(200 + (i * 7 + i / 40) % 5);
    const std::string path = testing::TempDir() + "y4m_writer_test.y4m";
    {
        Y4mWriter writer(path, w, h, 125875, 2108);
        writer.frame(indices, colours); // converted
        writer.frame(indices, colours); // the same again
        RgbPalette swapped = colours;
        std::swap(swapped[200], swapped[201]);
        writer.frame(indices, swapped); // the same indices in other colours
        writer.finish();
    }
    const auto file = readFile(path);
    // Removed before the first assertion, so a failing ASSERT leaves no file behind.
    std::remove(path.c_str());
    const std::string header = "YUV4MPEG2 W40 H10 F125875:2108 Ip A1:1 C444\n";
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // Six bytes of "FRAME\n" and three full planes, as C444 does not subsample: 6 + 3 * 400 =
    // 1206.
    const std::size_t frameBytes = 6 + 3 * n;
    ASSERT_EQ(file.size(), header.size() + 3 * frameBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const uint8_t* frame = file.data() + header.size() + f * frameBytes;
        EXPECT_EQ(std::string(frame, frame + 6), "FRAME\n");
        for (std::size_t i = 0; i < n; ++i) {
            int entry = indices[i] == 7 ? 2 : indices[i] - 200;
            // Only the third frame has black and white exchanged, so entries 0 and 1 trade places
            // there.
            if (f == 2 && (entry == 0 || entry == 1) && indices[i] != 7)
                entry ^= 1;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(frame[6 + c * n + i], yuv[entry][c])
                    << "component " << c << " of pixel " << i;
        }
    }
}

TEST(IndicesToRgb, EachPixelInItsColourAtEveryScale)
{
    RgbPalette colours{};
    const auto c = randomBytes(3 * 256, 5);
    for (int i = 0; i < 256; ++i)
        colours[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
    // An odd width, so a row stride that is wrong by even one pixel shows up.
    const int w = 33, h = 7;
    const auto indices = randomBytes(w * h, 6);
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        std::vector<uint8_t> rgb;
        indicesToRgb(indices, w, h, colours, scale, rgb);
        const int ow = w * scale;
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(ow) * h * scale * 3);
        // Each source pixel becomes a scale by scale square: at scale 2, output pixel 5,3 comes
        // from column 2 of row 1, which is indices[35].
        for (int y = 0; y < h * scale; ++y)
            for (int x = 0; x < ow; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(rgb[(static_cast<std::size_t>(y) * ow + x) * 3 + k],
                              colours[indices[(y / scale) * w + x / scale]][k])
                        << x << "," << y;
    }
}

} // namespace
} // namespace show::platform
