// The pixel loops in every width the processor has, against the one-pixel rules they stand
// for; and the VGA's planes and the y4m writer that use them.
#include "display/display.h"
#include "platform/frame_writers.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/pixel_lanes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace show::platform {
namespace {

std::vector<PixelLanes> lanesHere()
{
    std::vector<PixelLanes> lanes = {PixelLanes::Portable};
    if (widestPixelLanes() == PixelLanes::Vbmi)
        lanes.push_back(PixelLanes::Vbmi);
    return lanes;
}

const char* nameOf(PixelLanes lanes)
{
    return lanes == PixelLanes::Vbmi ? "vbmi" : "portable";
}

std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Around each block's edge (64 pixels) and at a whole picture's size.
constexpr std::size_t Counts[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 200, 19200, 76800};
constexpr std::size_t Guard = 64; // bytes past the end that must stay untouched
constexpr uint8_t Untouched = 0xA5;

TEST(PixelLanes, PlanesAndPackedPixelsTakeEachIndexThroughItsTable)
{
    ComponentTables tables;
    const auto t = randomBytes(3 * 256, 1);
    for (int c = 0; c < 3; ++c)
        std::copy_n(t.begin() + 256 * c, 256, tables[c].begin());
    for (const PixelLanes lanes : lanesHere())
        for (const std::size_t count : Counts) {
            SCOPED_TRACE(testing::Message() << nameOf(lanes) << ", " << count << " pixels");
            // Every index occurs, the ones with bit 7 set among them.
            auto indices = randomBytes(count, static_cast<uint32_t>(count));
            for (std::size_t i = 0; i < count && i < 256; ++i)
                indices[i] = static_cast<uint8_t>(255 - i);
            std::vector<uint8_t> planes(3 * (count + Guard), Untouched);
            uint8_t* plane[3];
            for (int c = 0; c < 3; ++c)
                plane[c] = planes.data() + c * (count + Guard);
            lookUpPlanes(indices.data(), count, tables, {plane[0], plane[1], plane[2]}, lanes);
            std::vector<uint8_t> packed(3 * count + Guard, Untouched);
            lookUpPacked(indices.data(), count, tables, packed.data(), lanes);
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(plane[c][i], tables[c][indices[i]]) << "plane " << c << " at " << i;
                    ASSERT_EQ(packed[3 * i + c], tables[c][indices[i]])
                        << "component " << c << " of pixel " << i;
                }
            for (std::size_t g = 0; g < Guard; ++g) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(plane[c][count + g], Untouched) << "past plane " << c;
                ASSERT_EQ(packed[3 * count + g], Untouched) << "past the packed pixels";
            }
        }
}

TEST(PixelLanes, PlanesSplitAndJoinUnchainedPixels)
{
    for (const PixelLanes lanes : lanesHere())
        for (const std::size_t count : Counts) {
            SCOPED_TRACE(testing::Message() << nameOf(lanes) << ", " << count << " groups");
            // Exactly as long as the last byte read, so that a read past it is seen by ASan.
            const auto pixels = randomBytes(count == 0 ? 0 : 4 * (count - 1) + 1, 7);
            std::vector<uint8_t> plane(count + Guard, Untouched);
            gatherEveryFourth(pixels.data(), count, plane.data(), lanes);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(plane[i], pixels[4 * i]) << i;
            for (std::size_t g = 0; g < Guard; ++g)
                ASSERT_EQ(plane[count + g], Untouched);

            std::vector<std::vector<uint8_t>> planes;
            for (uint32_t p = 0; p < 4; ++p)
                planes.push_back(randomBytes(count, 10 + p));
            std::vector<uint8_t> joined(4 * count + Guard, Untouched);
            interleaveFour({planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()},
                           count, joined.data(), lanes);
            for (std::size_t x = 0; x < 4 * count; ++x)
                ASSERT_EQ(joined[x], planes[x % 4][x / 4]) << "pixel " << x;
            for (std::size_t g = 0; g < Guard; ++g)
                ASSERT_EQ(joined[4 * count + g], Untouched);
        }
}

struct UnchainedScreen {
    UnchainedScreen()
    {
        machine.biosSetVideoMode(0x13);
        display.setDisplayMode();
    }
    void setRegister(uint16_t indexPort, uint8_t index, uint8_t value)
    {
        machine.outb(indexPort, index);
        machine.outb(static_cast<uint16_t>(indexPort + 1), value);
    }
    OfflineHost host;
    Machine machine{host};
    display::Display display{machine};
};

// HW: pixel x of row y is in plane x % 4 at start + y * bytesPerRow + x / 4, wrapping at 64 KiB.
TEST(Vga, ScanOutFollowsTheStartAddressAndRowOffsetAcrossTheWrap)
{
    struct Case {
        const char* name;
        uint16_t start;
        uint8_t offsetRegister; // bytes a row / 2
    };
    constexpr Case cases[] = {
        {"first page", 0, 40},
        {"second page", 19200, 40},
        {"rows wrap at the end of the planes", 0xF000, 40},
        {"a row wraps in its middle", 0xFFF0, 40},
        {"rows 96 bytes apart", 100, 48},
        {"rows 96 bytes apart, wrapping", 0xC000, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnchainedScreen screen;
        Vga& vga = screen.machine.vga;
        screen.setRegister(Vga::CrtcIndex, 0x13, c.offsetRegister);
        screen.setRegister(Vga::CrtcIndex, 0x0C, static_cast<uint8_t>(c.start >> 8));
        screen.setRegister(Vga::CrtcIndex, 0x0D, static_cast<uint8_t>(c.start));
        vga.latchStartAddress();
        ASSERT_EQ(vga.geometry().bytesPerRow, 2 * c.offsetRegister);
        const auto bytes = randomBytes(4 * Vga::PlaneSize, c.start);
        for (int p = 0; p < 4; ++p) {
            screen.setRegister(Vga::SequencerIndex, 0x02, static_cast<uint8_t>(1u << p));
            vga.writeMemoryStrided(0, bytes.data() + p * Vga::PlaneSize, 1, Vga::PlaneSize);
        }
        std::vector<uint8_t> shown(320 * 240);
        vga.scanOut(shown);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t at = (c.start + y * 2u * c.offsetRegister + x / 4) & 0xFFFF;
                ASSERT_EQ(shown[y * 320 + x], vga.plane(x % 4, at)) << x << "," << y;
                ASSERT_EQ(vga.plane(x % 4, at), bytes[(x % 4) * Vga::PlaneSize + at]);
            }
    }
}

// HW: a write goes to every plane the map mask names, at its offset within the 64 KiB window.
TEST(Vga, StridedWritesGoToTheMaskedPlanesAndWrap)
{
    struct Case {
        const char* name;
        uint8_t mapMask;
        uint32_t offset;
        std::size_t stride;
        std::size_t count;
    };
    constexpr Case cases[] = {
        {"one plane, every fourth byte (a present)", 0x04, 19200, 4, 19200},
        {"two planes, every fourth byte", 0x09, 100, 4, 1000},
        {"every fourth byte across the end", 0x01, 0xFF00, 4, 0x200},
        {"all planes, bytes in a row", 0x0F, 0x8000, 1, 5000},
        {"every second byte across the end", 0x02, 0xFFFE, 2, 10},
        {"no plane", 0x00, 0, 4, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnchainedScreen screen;
        Vga& vga = screen.machine.vga;
        screen.setRegister(Vga::SequencerIndex, 0x02, c.mapMask);
        const auto src = randomBytes((c.count - 1) * c.stride + 1, 3);
        vga.writeMemoryStrided(c.offset, src.data(), c.stride, c.count);
        std::vector<int> written(Vga::PlaneSize, -1); // the source byte at each offset
        for (std::size_t i = 0; i < c.count; ++i)
            written[(c.offset + i) & 0xFFFF] = src[i * c.stride];
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < Vga::PlaneSize; ++o) {
                const bool masked = c.mapMask & (1u << p);
                const int expected = masked && written[o] >= 0 ? written[o] : 0;
                ASSERT_EQ(vga.plane(p, o), expected) << "plane " << p << " at " << o;
            }
    }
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
    for (std::size_t i = 0; i < rgb.size(); ++i)
        colours[200 + i] = rgb[i]; // entries with bit 7 set
    colours[7] = rgb[2];
    const int w = 40, h = 10; // 400 pixels: whole blocks of 64 and a remainder
    std::vector<uint8_t> indices(w * h);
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
    std::remove(path.c_str());
    const std::string header = "YUV4MPEG2 W40 H10 F125875:2108 Ip A1:1 C444\n";
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const std::size_t frameBytes = 6 + 3 * n;
    ASSERT_EQ(file.size(), header.size() + 3 * frameBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const uint8_t* frame = file.data() + header.size() + f * frameBytes;
        EXPECT_EQ(std::string(frame, frame + 6), "FRAME\n");
        for (std::size_t i = 0; i < n; ++i) {
            int entry = indices[i] == 7 ? 2 : indices[i] - 200;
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
    const int w = 33, h = 7;
    const auto indices = randomBytes(w * h, 6);
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        std::vector<uint8_t> rgb;
        indicesToRgb(indices, w, h, colours, scale, rgb);
        const int ow = w * scale;
        ASSERT_EQ(rgb.size(), static_cast<std::size_t>(ow) * h * scale * 3);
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
