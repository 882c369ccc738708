// The unchained display and the palette loads, seen through the VGA model.
#include "display/display.h"
#include "display/palettes.h"
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <gtest/gtest.h>

#include <array>

namespace show::display {
namespace {

// Drives Display through a Machine, then reads the modelled VGA's planes, start address and DAC to
// see what reached the hardware. The constructor has the BIOS set mode 0x13 before the switch to
// the unchained mode, so each fixture test starts from there. The tests present frames or load
// palettes from ShowState and compare; the last one needs only ShowState.
struct DisplayFixture : ::testing::Test {
    DisplayFixture()
    {
        machine.biosSetVideoMode(0x13);
        display.setDisplayMode();
    }
    std::array<uint8_t, 3> dac(int i) const { return machine.vga.dac()[i]; }

    // The order of declaration matters: machine is built on host, and display on machine.
    platform::OfflineHost host;
    platform::Machine machine{host};
    Display display{machine};
    ShowState state;
};

TEST_F(DisplayFixture, PixelsLandInTheirPlanes)
{
    struct Case {
        int x, y, plane;
        uint32_t offset;
    };
    // The plane is x % 4 and the offset y * 80 + x / 4: x = 5 gives plane 1, offset 1; the last
    // pixel gives plane 3, offset 19199.
    constexpr Case cases[] = {{5, 0, 1, 1}, {0, 1, 0, 80}, {319, 239, 3, 239 * 80 + 79}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        state.FrameBuffer.fill(0);
        state.FrameBuffer[c.y * 320 + c.x] = 77;
        machine.vga.setBiosMode(0x13);
        display.setDisplayMode();
        // A new Display starts with page 0 as its back page, so the offsets need no page base; the
        // fixture's own would alternate between cases.
        Display fresh(machine);
        fresh.presentFrame(state.FrameBuffer);
        EXPECT_EQ(machine.vga.plane(c.plane, c.offset), 77);
        int set = 0;
        for (int p = 0; p < 4; ++p)
            for (uint32_t o = 0; o < 2 * kPageSize; ++o)
                set += machine.vga.plane(p, o) != 0;
        EXPECT_EQ(set, 1);
    }
}

TEST_F(DisplayFixture, PagesAlternateAndTheStartFollows)
{
    EXPECT_EQ(display.backPageOffset(), 0u);
    display.presentFrame(state.FrameBuffer);
    EXPECT_EQ(machine.vga.startAddress(), 0u);
    EXPECT_EQ(display.backPageOffset(), kPageSize);
    state.FrameBuffer[0] = 9;
    display.presentFrame(state.FrameBuffer);
    EXPECT_EQ(display.backPageOffset(), 0u);
    // The first frame went to page 0, so this one lands at 19200, a plane's share of the picture
    // (76800 / 4).
    EXPECT_EQ(machine.vga.startAddress(), 19200u);
    EXPECT_EQ(machine.vga.plane(0, 19200), 9);
    EXPECT_EQ(machine.vga.plane(0, 0), 0) << "the shown page is not written";
    // The display takes the new start at the retrace; the scan-out then shows the second page.
    display.waitForRetrace();
    EXPECT_EQ(machine.vga.latchedStartAddress(), 19200u);
    std::array<uint8_t, 320 * 240> shown{};
    machine.vga.scanOut(shown);
    EXPECT_EQ(shown[0], 9);
}

TEST_F(DisplayFixture, SetDisplayModeClearsAllVideoMemory)
{
    for (int p = 0; p < 4; ++p)
        machine.vga.plane(p, 0);
    state.FrameBuffer.fill(200);
    display.presentFrame(state.FrameBuffer);
    display.presentFrame(state.FrameBuffer);
    display.setDisplayMode();
    for (int p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < 65536; o += 997)
            ASSERT_EQ(machine.vga.plane(p, o), 0);
}

TEST_F(DisplayFixture, PaletteCGrowthPoints)
{
    display.setPaletteC();
    struct Case {
        int entry;
        std::array<uint8_t, 3> rgb;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},     {128, {47, 8, 0}},  {165, {61, 10, 0}},  {166, {62, 10, 0}},
        {207, {62, 19, 6}}, {208, {63, 20, 6}}, {255, {63, 54, 35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(dac(c.entry), c.rgb);
    }
    for (int i = 1; i < 256; ++i)
        for (int k = 0; k < 3; ++k) {
            // Neighbouring entries may stay level or rise by one; the int difference shows a fall
            // as negative instead of wrapping.
            const int step = PaletteC[3 * i + k] - PaletteC[3 * (i - 1) + k];
            ASSERT_TRUE(step == 0 || step == 1) << i;
        }
}

TEST_F(DisplayFixture, PicturePaletteKeeps16To63)
{
    display.setPaletteA();
    // The picture's 127 colours of three bytes start at offset 10; i % 64 keeps them within six
    // bits.
    for (std::size_t i = 0; i < 381; ++i)
        state.WorkBuffer[10 + i] = static_cast<uint8_t>(i % 64);
    display.setPicturePalette(state.WorkBuffer);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(dac(k), (std::array<uint8_t, 3>{uint8_t(4 * k), uint8_t(4 * k), uint8_t(4 * k)}));
    for (int e = 16; e < 64; ++e)
        EXPECT_EQ(dac(e), (std::array<uint8_t, 3>{PaletteA[3 * e], PaletteA[3 * e + 1],
                                                  PaletteA[3 * e + 2]}))
            << e;
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(dac(64 + k), (std::array<uint8_t, 3>{uint8_t(k), uint8_t(k), uint8_t(k)}));
    EXPECT_EQ(dac(110), (std::array<uint8_t, 3>{46, 46, 46}));
    EXPECT_EQ(dac(128), (std::array<uint8_t, 3>{0, 1, 2}));
    // Entry 254 is picture colour 126, whose bytes start at 3 * 126 = 378: 58, 59 and 60.
    EXPECT_EQ(dac(254), (std::array<uint8_t, 3>{(378 % 64), (379 % 64), (380 % 64)}));
    EXPECT_EQ(dac(255), (std::array<uint8_t, 3>{63, 63, 63}));
}

TEST(Clears, ClearWorkAndFrameStopsAt76800)
{
    ShowState state;
    state.WorkBuffer.fill(5);
    state.FrameBuffer.fill(5);
    clearWorkAndFrame(state);
    EXPECT_EQ(state.WorkBuffer[76799], 0);
    // 76800 is 320 * 240, one byte a pixel; the work buffer is longer, and its tail must keep its
    // bytes.
    EXPECT_EQ(state.WorkBuffer[76800], 5);
    EXPECT_EQ(state.WorkBuffer[95999], 5);
    for (uint8_t v : state.FrameBuffer)
        ASSERT_EQ(v, 0);
}

} // namespace
} // namespace show::display
