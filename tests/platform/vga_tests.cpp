// The VGA's planes as the display programs them: writes through the map mask, the scan-out
// of the page the start address names, and string output to the DAC.
#include "display/display.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace show::platform {
namespace {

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

// HW: the DAC takes red, green and blue in turn and moves on an entry after each blue, wrapping
// at 256; a string output to its data port does exactly what the same bytes written one by one do.
TEST(Vga, StringOutputToTheDacEqualsOneWriteAByte)
{
    struct Case {
        const char* name;
        uint8_t first;
        int leadingBytes; // written one by one before the string, so that it starts mid-entry
        std::size_t count;
    };
    constexpr Case cases[] = {
        {"a whole palette", 0, 0, 768},
        {"from entry 128", 128, 0, 381},
        {"starting at green", 10, 1, 30},
        {"starting at blue, ending at red", 10, 2, 31},
        {"past entry 255", 250, 0, 60},
        {"one byte", 3, 1, 1},
        {"nothing", 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = randomBytes(c.leadingBytes + c.count, c.first); // bits 6-7 set too
        UnchainedScreen byOne, byString;
        for (UnchainedScreen* s : {&byOne, &byString}) {
            s->machine.outb(Vga::DacWriteIndex, c.first);
            for (int i = 0; i < c.leadingBytes; ++i)
                s->machine.outb(Vga::DacData, bytes[i]);
        }
        for (std::size_t i = 0; i < c.count; ++i)
            byOne.machine.outb(Vga::DacData, bytes[c.leadingBytes + i]);
        byString.machine.outsb(Vga::DacData,
                               std::span(bytes).subspan(static_cast<std::size_t>(c.leadingBytes)));
        EXPECT_EQ(byString.machine.vga.dac(), byOne.machine.vga.dac());
        // And by the rule: byte k of all those written goes to entry first + k / 3, component k
        // % 3.
        const std::size_t total = c.leadingBytes + c.count;
        for (std::size_t k = 0; k < total; ++k) {
            const int entry = (c.first + k / 3) % 256;
            if (k + 768 >= total) { // not written over after a wrap
                EXPECT_EQ(byString.machine.vga.dac()[entry][k % 3], bytes[k] & 0x3F) << k;
            }
        }
        // The next byte lands where the next one-by-one write would.
        byOne.machine.outb(Vga::DacData, 0x2A);
        byString.machine.outb(Vga::DacData, 0x2A);
        EXPECT_EQ(byString.machine.vga.dac(), byOne.machine.vga.dac());
    }
}

} // namespace
} // namespace show::platform
