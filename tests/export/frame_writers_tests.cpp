// The offline back end's picture files: y4m frames and packed RGB.
#include "display/display.h"
#include "export/frame_writers.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "tests/platform/random_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace show::exporting {
namespace {

// Checks how indexed pictures become output bytes and when a picture counts as unchanged. One test
// writes three frames through a Y4mWriter and compares the file, read back whole, with a header
// and planes known beforehand; another compares packed RGB with a plain palette lookup at three
// scales. The last sets up an emulated VGA through its ports, lets HeldPicture look once, changes
// the page, a byte, a colour or nothing, and looks again. Each case there builds a new machine and
// a new HeldPicture, since the check remembers what it last saw.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// BT.601 studio range: black 16/128/128, white 235/128/128, and the primaries' textbook values.
TEST(Y4mWriter, FramesInStudioRangeYuvAndHeldFramesRepeated)
{
    platform::RgbPalette colours{};
    const std::array<std::array<uint8_t, 3>, 5> rgb = {
        {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    const std::array<std::array<uint8_t, 3>, 5> yuv = {
        {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}}};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        colours[200 + i] = rgb[i]; // entries with bit 7 set
    // Red a second time, under a low index, so the picture mixes indices below and above 127.
    colours[7] = rgb[2];
    const int w = 40, h = 10; // 400 pixels: whole blocks of 64 and a remainder
    std::vector<uint8_t> indices(w * h);
    // Every thirteenth pixel takes entry 7, the others run through 200 to 204. Adding the row
    // number shifts that run from row to row, which the width alone would not do, as 40 is a
    // multiple of 5. Pixel 41 gives 200 + (287 + 1) % 5 = 203, green.
    for (int i = 0; i < w * h; ++i)
        indices[i] = i % 13 == 0 ? 7 : static_cast<uint8_t>(200 + (i * 7 + i / 40) % 5);
    const std::string path = testing::TempDir() + "y4m_writer_test.y4m";
    {
        Y4mWriter writer(path, w, h, 125875, 2108);
        writer.frame(indices, colours); // converted
        writer.frame(indices, colours); // the same again
        // Black and white trade places while the indices stay as they were, so a writer that
        // compared the indices alone would repeat the old planes.
        platform::RgbPalette swapped = colours;
        std::swap(swapped[200], swapped[201]);
        writer.frame(indices, swapped); // the same indices in other colours
        writer.finish();
    }
    const auto file = readFile(path);
    std::remove(path.c_str());
    const std::string header = "YUV4MPEG2 W40 H10 F125875:2108 Ip A1:1 C444\n";
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // The word FRAME and its newline, then Y, U and V planes of full size: 6 + 3 * 400 = 1206
    // bytes.
    const std::size_t frameBytes = 6 + 3 * n;
    ASSERT_EQ(file.size(), header.size() + 3 * frameBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const uint8_t* frame = file.data() + header.size() + f * frameBytes;
        EXPECT_EQ(std::string(frame, frame + 6), "FRAME\n");
        for (std::size_t i = 0; i < n; ++i) {
            // Turns an index back into a row of yuv: 7 is red's row 2, 203 is row 3. In the third
            // frame rows 0 and 1 change places, as entries 200 and 201 did.
            int entry = indices[i] == 7 ? 2 : indices[i] - 200;
            if (f == 2 && (entry == 0 || entry == 1) && indices[i] != 7)
                entry ^= 1;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(frame[6 + c * n + i], yuv[entry][c])
                    << "component " << c << " of pixel " << i;
        }
    }
}

// An output pixel must have the colour of the source pixel found by dividing both coordinates by
// the scale: at scale 3 the last one, (98, 20), comes from (32, 6). The buffer starts empty for
// each scale, so the size check also shows that indicesToRgb sizes it.
TEST(IndicesToRgb, EachPixelInItsColourAtEveryScale)
{
    platform::RgbPalette colours{};
    const auto c = platform::randomBytes(3 * 256, 5);
    for (int i = 0; i < 256; ++i)
        colours[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
    const int w = 33, h = 7;
    const auto indices = platform::randomBytes(w * h, 6);
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        std::vector<uint8_t> rgb;
        platform::indicesToRgb(indices, w, h, colours, scale, rgb);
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

// A picture is held when the page on screen has the same bytes in all four planes and the DAC
// the same colours as at the last look, wherever the page sits.
TEST(HeldPicture, SameBytesAndColoursOnEitherPageAndNothingElse)
{
    struct Case {
        const char* name;
        bool otherPage;         // the second look is at the other page, given the same bytes
        int changedPlane;       // -1: none; else one byte of this plane differs
        bool changedDac;        // one DAC component differs
        uint8_t offsetRegister; // 40: rows follow one another in the planes
        uint16_t start;         // of the first page
        bool held;
    };
    // The last two cases expect false although nothing changes between the looks. In one the rows
    // are not 80 bytes apart; in the other the page runs past a plane's 65536 bytes, as 0xF000 +
    // 19200 = 80640.
    constexpr Case cases[] = {
        {"the same page again", false, -1, false, 40, 0, true},
        {"the other page with the same bytes", true, -1, false, 40, 0, true},
        {"one byte of plane 3", true, 3, false, 40, 0, false},
        {"one byte of plane 0", false, 0, false, 40, 0, false},
        {"one colour component", false, -1, true, 40, 0, false},
        {"rows 96 bytes apart", false, -1, false, 48, 0, false},
        {"a page across the end of the planes", false, -1, false, 40, 0xF000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::OfflineHost host;
        platform::Machine machine(host);
        machine.biosSetVideoMode(0x13);
        display::Display display(machine);
        display.setDisplayMode();
        platform::Vga& vga = machine.vga;
        // The address is split over two CRTC registers, high byte first: 19200 is 0x4B00, so 0x4B
        // and then 0. The latch comes last so that it takes both halves.
        const auto setStart = [&](uint32_t start) {
            machine.outb(platform::Vga::CrtcIndex, 0x0C);
            machine.outb(platform::Vga::CrtcData, static_cast<uint8_t>(start >> 8));
            machine.outb(platform::Vga::CrtcIndex, 0x0D);
            machine.outb(platform::Vga::CrtcData, static_cast<uint8_t>(start));
            vga.latchStartAddress();
        };
        const auto page = platform::randomBytes(4 * 19200, 9);
        // The sequencer's map mask picks the plane that a write reaches, so each plane gets its
        // own 19200 bytes, 80 for each of 240 rows. The mask is left on plane 3, so a later write
        // must select its plane itself.
        const auto fill = [&](uint32_t start) {
            for (int p = 0; p < 4; ++p) {
                machine.outb(platform::Vga::SequencerIndex, 0x02);
                machine.outb(platform::Vga::SequencerData, static_cast<uint8_t>(1u << p));
                vga.writeMemoryStrided(start, page.data() + p * 19200, 1, 19200);
            }
        };
        machine.outb(platform::Vga::CrtcIndex, 0x13);
        machine.outb(platform::Vga::CrtcData, c.offsetRegister);
        const auto colours = platform::randomBytes(768, 4);
        machine.outb(platform::Vga::DacWriteIndex, 0);
        machine.outsb(platform::Vga::DacData, colours);
        fill(c.start);
        setStart(c.start);
        platform::HeldPicture check;
        EXPECT_FALSE(check.held(vga)) << "the first look has nothing to compare with";
        const uint32_t second = c.otherPage ? c.start + 19200 : c.start;
        // Done even when the page is the same one: writing equal bytes again must not count as a
        // change.
        fill(second);
        if (c.changedPlane >= 0) {
            machine.outb(platform::Vga::SequencerIndex, 0x02);
            machine.outb(platform::Vga::SequencerData, static_cast<uint8_t>(1u << c.changedPlane));
            // Flipping the lowest bit gives a different byte whatever the random one was.
            const uint8_t other = static_cast<uint8_t>(page[c.changedPlane * 19200 + 5000] ^ 1);
            vga.writeMemory(second + 5000, other);
        }
        if (c.changedDac) {
            // Entry 77's first component is byte 77 * 3 = 231 of the colours. Adding one within
            // six bits alters the DAC's value in every case, 63 wrapping to 0.
            machine.outb(platform::Vga::DacWriteIndex, 77);
            machine.outb(platform::Vga::DacData, static_cast<uint8_t>((colours[231] + 1) & 0x3F));
        }
        setStart(second);
        EXPECT_EQ(check.held(vga), c.held);
        // A look that answers no must still store what it saw, so the next one answers yes. The
        // two layout cases are left out, being refused even when unchanged.
        if (!c.held && c.offsetRegister == 40 && c.start == 0) {
            EXPECT_TRUE(check.held(vga)) << "the new picture is remembered";
        }
    }
}

} // namespace
} // namespace show::exporting
