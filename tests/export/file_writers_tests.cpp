// The file writers' bytes, against the formats' own layouts: WAV is little-endian whatever the
// processor, Y4M is planes of bytes, PNG rows read back through libpng.
#include "export/frame_writers.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace show::exporting {
namespace {

std::string tempPath(const std::string& name)
{
    return ::testing::TempDir() + name + "_" + std::to_string(::getpid());
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(WavWriter, WritesLittleEndianPcmWithItsLengthsInTheHeader)
{
    const std::string path = tempPath("writer.wav");
    {
        WavWriter wav(path, 48000);
        const int16_t first[] = {1, -2, 0x1234, -32768};
        const int16_t second[] = {32767, 0x00FF};
        wav.write(first, 2);
        wav.write(second, 1);
        wav.finish();
    }
    const std::vector<uint8_t> expected = {
        'R',  'I',  'F',  'F',  48,   0,    0,    0, // 36 + 12 data bytes follow
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',
        16,   0,    0,    0,                         // a format chunk of 16 bytes
        1,    0,    2,    0,                         // PCM, stereo
        0x80, 0xBB, 0,    0,                         // 48,000 frames a second
        0x00, 0xEE, 0x02, 0x00,                      // 192,000 bytes a second
        4,    0,    16,   0,                         // 4 bytes a frame, 16 bits a sample
        'd',  'a',  't',  'a',  12,   0,    0,    0, // 12 bytes of samples
        0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80,
        0xFF, 0x7F, 0xFF, 0x00,
    };
    EXPECT_EQ(readBytes(path), expected);
    ::unlink(path.c_str());
}

TEST(Y4mWriter, WritesStudioRangePlanesPerFrame)
{
    const std::string path = tempPath("writer.y4m");
    platform::RgbPalette colours{};
    colours[1] = {255, 255, 255};
    colours[2] = {255, 0, 0};
    {
        Y4mWriter y4m(path, 3, 1, 30, 1);
        const uint8_t indices[] = {0, 1, 2};
        y4m.frame(indices, colours);
        y4m.frame(indices, colours); // the same picture again
        y4m.finish();
    }
    // BT.601 studio range: black is Y 16, white Y 235, both with U = V = 128; pure red is
    // Y 16 + 0.257 x 255 = 81.5 (81 in the 16.16 fixed point), U 128 - 0.148 x 255 = 90.2,
    // V 128 + 0.439 x 255 = 240.
    const std::string frame = "FRAME\n"
                              "\x10\xEB\x51"  // Y: 16, 235, 81
                              "\x80\x80\x5A"  // U: 128, 128, 90
                              "\x80\x80\xF0"; // V: 128, 128, 240
    const std::vector<uint8_t> expected =
        bytesOf("YUV4MPEG2 W3 H1 F30:1 Ip A1:1 C444\n" + frame + frame);
    EXPECT_EQ(readBytes(path), expected);
    ::unlink(path.c_str());
}

TEST(PngWriter, RowsReadBackAsWritten)
{
    const std::string path = tempPath("writer.png");
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    const std::vector<uint8_t> rgb = {1, 2, 3, 250, 251, 252, 0,  128, 255,
                                      9, 8, 7, 100, 0,   0,   33, 66,  99};
    std::string error;
    ASSERT_TRUE(writePng(path, rgb, kWidth, kHeight, error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(kHeight));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgb);
    ::unlink(path.c_str());
}

} // namespace
} // namespace show::exporting
