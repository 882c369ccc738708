// The device models: what the show's port writes make of them.
#include "display/display.h"
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace show::platform {
namespace {

// The divisor is 65536 from construction until both bytes have arrived, so the check between the
// two writes shows the low byte being held back. Control value 0x36 selects channel 0 with low
// byte first: 0x4A then 0x4B makes 0x4B4A = 19274.
TEST(Pit, DivisorFromLowThenHighByte)
{
    struct Case {
        const char* name;
        uint8_t low;
        uint8_t high;
        uint32_t divisor;
    };
    constexpr Case cases[] = {
        {"show rate 19274", 0x4A, 0x4B, 19274},
        {"zero means 65536", 0x00, 0x00, 65536},
        {"one", 0x01, 0x00, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pit pit;
        pit.writePort(Pit::Control, 0x36, 1000);
        pit.writePort(Pit::Channel0Data, c.low, 1000);
        EXPECT_EQ(pit.divisor(), 65536u) << "a lone low byte loads nothing";
        pit.writePort(Pit::Channel0Data, c.high, 5000);
        EXPECT_EQ(pit.divisor(), c.divisor);
        // The count starts with the high byte: tick 1 is one period after it.
        EXPECT_EQ(pit.nextTickNs(), 5000 + uint64_t(c.divisor) * 1000000000ull / Pit::InputClockHz);
    }
}

TEST(Pit, TicksKeepExactTimeOverTheShow)
{
    Pit pit;
    pit.writePort(Pit::Control, 0x36, 0);
    pit.writePort(Pit::Channel0Data, 0x4A, 0);
    pit.writePort(Pit::Channel0Data, 0x4B, 0);
    for (int i = 0; i < 11000; ++i)
        pit.tickDelivered();
    // Tick 11,001 of 19,274 clocks at 1,193,182 Hz: 177.69... s, to the nanosecond.
    EXPECT_EQ(pit.nextTickNs(), 11001ull * 19274 * 1000000000ull / 1193182);
    EXPECT_NEAR(pit.rateHz(), 61.907, 0.001);
}

// The geometry is read twice, first after the BIOS mode set alone and then after the display code
// has reprogrammed the registers. The figures depend on each other: 80 bytes a row across four
// planes give 320 pixels, 480 lines at two per row give 240 rows, and 25,175,000 / (800 x 527)
// gives 59.71 Hz.
TEST(Vga, UnchainedModeGeometryFromTheRegisters)
{
    OfflineHost host;
    Machine machine(host);
    machine.biosSetVideoMode(0x13);
    EXPECT_EQ(machine.vga.geometry().height, 200) << "mode 13h: 400 lines, rows doubled";
    display::Display display(machine);
    display.setDisplayMode();
    const VgaGeometry& g = machine.vga.geometry();
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.height, 240);
    EXPECT_EQ(g.bytesPerRow, 80);
    EXPECT_EQ(g.scanLinesPerRow, 2);
    EXPECT_EQ(g.visibleLines, 480);
    EXPECT_FALSE(g.chain4);
    EXPECT_EQ(g.dotClockHz, 25175000u);
    EXPECT_EQ(g.dotsPerLine, 800);
    // Vertical total 20Dh holds the line count minus two.
    EXPECT_EQ(g.linesPerFrame, 527);
    EXPECT_EQ(g.retraceStartLine, 0x1EA);
    EXPECT_EQ(g.retraceEndLine, 0x1EC);
    EXPECT_NEAR(g.refreshHz(), 59.71, 0.01);
}

// Bit 7 of register 11h locks registers 00h to 07h. The first write to 06h is therefore dropped
// and the BIOS value 0xBF stays; 0x2C has bit 7 clear, so the same write then succeeds. Register
// 06h must be selected again because the data port writes to the register last indexed.
TEST(Vga, ProtectBitGuardsTheFirstEightCrtcRegisters)
{
    Vga vga;
    vga.setBiosMode(0x13); // leaves 11h with the protect bit set
    vga.writePort(Vga::CrtcIndex, 0x06);
    vga.writePort(Vga::CrtcData, 0x0D);
    EXPECT_EQ(vga.crtcRegister(0x06), 0xBF);
    vga.writePort(Vga::CrtcIndex, 0x11);
    vga.writePort(Vga::CrtcData, 0x2C);
    vga.writePort(Vga::CrtcIndex, 0x06);
    vga.writePort(Vga::CrtcData, 0x0D);
    EXPECT_EQ(vga.crtcRegister(0x06), 0x0D);
}

// Three data writes fill one entry, and the index moves on after the third. Of 0xFF just the low
// six bits survive, as 0x3F.
TEST(Vga, DacTakesSixBitComponentsAndAdvances)
{
    Vga vga;
    vga.writePort(Vga::DacWriteIndex, 255);
    for (uint8_t v : {0xFF, 0x20, 0x01, 0x3F, 0x00, 0x15})
        vga.writePort(Vga::DacData, v);
    EXPECT_EQ(vga.dac()[255], (std::array<uint8_t, 3>{0x3F, 0x20, 0x01}));
    EXPECT_EQ(vga.dac()[0], (std::array<uint8_t, 3>{0x3F, 0x00, 0x15})) << "the index wraps to 0";
    struct Case {
        uint8_t six;
        uint8_t eight;
    };
    // The expected bytes are the six bits shifted left by two with their top two bits repeated
    // below, so that 63 reaches full 255: 46 gives 184 + 2 = 186, and 32 gives 128 + 2 = 130.
    for (const auto& c : {Case{0, 0}, Case{63, 255}, Case{1, 4}, Case{32, 130}, Case{46, 186}})
        EXPECT_EQ(Vga::dacTo8Bit(c.six), c.eight) << int(c.six);
}

// On the registers' clock and on display clocks a host asks for: the status register's retrace
// bit rises and falls at the retrace times, frames follow one another at the clock's rate
// exactly, and the clock holds across mode sets while the registers' lines stay as they are.
TEST(Vga, RetraceBitFollowsTheScanLineOnEveryDisplayClock)
{
    struct Case {
        const char* name;
        uint32_t centiHz;
        uint64_t num, den; // frames a second
    };
    // Rates are fractions in lowest terms, so long runs pick up no rounding. A request of 0 keeps
    // the registers' rate, 25,175,000 / 421,600 = 125875/2108; 5994 hundredths reduce to 2997/50.
    const Case cases[] = {
        {"the registers' rate", 0, 125875, 2108},
        {"60 Hz", 6000, 60, 1},
        {"59.94 Hz", 5994, 2997, 50},
        {"75 Hz", 7500, 75, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineHost host;
        Machine machine(host);
        // The rate is set before both mode changes on purpose: the check below would prove nothing
        // about keeping it if it were set afterwards.
        machine.vga.setDisplayRate(c.centiHz);
        machine.biosSetVideoMode(0x13);
        display::Display(machine).setDisplayMode();
        const Vga& vga = machine.vga;
        EXPECT_EQ(vga.displayRate(), c.centiHz) << "kept across the mode set";
        EXPECT_EQ(vga.geometry().linesPerFrame, 527);
        const auto rate = vga.geometry().frameRate();
        EXPECT_EQ(rate.num, c.num);
        EXPECT_EQ(rate.den, c.den);
        for (uint64_t frame : {0ull, 1ull, 1000ull, 100000ull}) {
            SCOPED_TRACE(frame);
            // Retrace includes its start and excludes its end, hence the probes one nanosecond
            // either side. Even frame 0 starts its retrace 490 lines in, so start - 1 can't wrap
            // below zero.
            const uint64_t start = vga.retraceStartNs(frame);
            const uint64_t end = vga.retraceEndNs(frame);
            EXPECT_FALSE(vga.inputStatus(start - 1) & Vga::InputStatusVerticalRetrace);
            EXPECT_TRUE(vga.inputStatus(start) & Vga::InputStatusVerticalRetrace);
            EXPECT_TRUE(vga.inputStatus(end - 1) & Vga::InputStatusVerticalRetrace);
            EXPECT_FALSE(vga.inputStatus(end) & Vga::InputStatusVerticalRetrace);
            EXPECT_EQ(vga.frameAtOrAfter(start), frame);
            EXPECT_EQ(vga.frameAtOrAfter(start + 1), frame + 1);
            // Frame f + 1000 starts 1000 periods later, to the nanosecond.
            const double periods = 1000.0 * 1e9 * static_cast<double>(c.den) / c.num;
            // Both start times are whole nanoseconds while the period need not be, so their
            // difference may be off by a fraction: at 60 Hz, 1000 periods are 16,666,666,666.67
            // ns.
            EXPECT_NEAR(static_cast<double>(vga.retraceStartNs(frame + 1000) - start), periods,
                        1.0);
        }
    }
}

TEST(Pic, EndOfInterruptAndMasks)
{
    Pic pic;
    EXPECT_TRUE(pic.beginInterrupt(0));
    EXPECT_FALSE(pic.beginInterrupt(0)) << "in service until acknowledged";
    pic.writePort(Pic::MasterCommand, Pic::NonSpecificEoi);
    EXPECT_TRUE(pic.beginInterrupt(0));
    EXPECT_FALSE(pic.beginInterrupt(11)) << "slave lines start masked";
    pic.writePort(Pic::SlaveData, 0xF7);
    EXPECT_TRUE(pic.beginInterrupt(11));
    pic.writePort(Pic::SlaveCommand, Pic::NonSpecificEoi);
    EXPECT_FALSE(pic.inService(11));
    EXPECT_TRUE(pic.inService(0)) << "a slave acknowledge leaves the master's line alone";
    pic.writePort(Pic::MasterData, 0xFC); // cascade line 2 masked
    EXPECT_TRUE(pic.masked(11));
}

// The count is read straight after raiseIrq, so the handler must have run before that call
// returns. A request raised while masked is dropped: had unmasking run it, the final count would
// be 4.
TEST(Machine, InterruptRunsItsHandlerOnlyWhenOpen)
{
    OfflineHost host;
    Machine machine(host);
    machine.cpu.enableInterrupts();
    int runs = 0;
    machine.setIrqHandler(0, [&] {
        ++runs;
        machine.outb(Pic::MasterCommand, Pic::NonSpecificEoi);
    });
    machine.raiseIrq(0);
    machine.raiseIrq(0);
    EXPECT_EQ(runs, 2);
    machine.setIrqMask(0, true);
    machine.raiseIrq(0);
    EXPECT_EQ(runs, 2);
    machine.setIrqMask(0, false);
    machine.setIrqHandler(0, [&] { ++runs; }); // never acknowledges
    machine.raiseIrq(0);
    machine.raiseIrq(0);
    EXPECT_EQ(runs, 3) << "a line still in service takes no new interrupt";
}

// A release sends the press code with bit 7 set, 0x01 becoming 0x81. Before any key event the port
// reads 0.
TEST(Keyboard, SetOneCodes)
{
    Keyboard k;
    EXPECT_EQ(k.readPort(), 0);
    k.press(Keyboard::EscapeScanCode);
    EXPECT_EQ(k.readPort(), 0x01);
    k.release(Keyboard::EscapeScanCode);
    EXPECT_EQ(k.readPort(), 0x81);
}

// Waiting for retrace is what moves the host's clock here, and timer ticks falling inside a wait
// are delivered at their own times.
TEST(OfflineHost, TicksAndRetracesInTimeOrder)
{
    OfflineHost host;
    Machine machine(host);
    machine.cpu.enableInterrupts();
    machine.biosSetVideoMode(0x13);
    display::Display display(machine);
    display.setDisplayMode();
    std::vector<uint64_t> tickTimes;
    machine.setIrqHandler(0, [&] {
        tickTimes.push_back(host.nowNs());
        machine.outb(Pic::MasterCommand, Pic::NonSpecificEoi);
    });
    machine.outb(Pit::Control, 0x36);
    machine.outb(Pit::Channel0Data, 0x4A);
    machine.outb(Pit::Channel0Data, 0x4B);
    std::vector<uint64_t> retraceTimes;
    for (int i = 0; i < 60; ++i) {
        display.waitForRetrace();
        retraceTimes.push_back(host.nowNs());
    }
    ASSERT_EQ(retraceTimes.size(), 60u);
    // Each wait returns at the very start of a retrace, so the next one begins inside it and must
    // run on to the following start instead of returning at once.
    for (std::size_t i = 0; i < retraceTimes.size(); ++i)
        EXPECT_EQ(retraceTimes[i], machine.vga.retraceStartNs(i)) << "one wait, one retrace: " << i;
    ASSERT_FALSE(tickTimes.empty());
    // The divisor is loaded at time 0 and tick 1 comes one full period later, hence k + 1 for the
    // zero-based index.
    for (std::size_t k = 0; k < tickTimes.size(); ++k)
        EXPECT_EQ(tickTimes[k], Pit::tickTimeNs(0, 19274, k + 1));
    // Retrace 59 starts at line 59 x 527 + 490 = 31,583, that is 1.00361 s at 800 dots a line
    // and 25.175 MHz; ticks of 16.1533 ms fit 62 times into it.
    EXPECT_EQ(tickTimes.size(), 62u);
}

// Names are mapped to host paths without checking them; a missing file or a directory shows up as
// an empty handle at openFile, with the reason in errorText.
TEST(DosFiles, ReadOnlyFilesAndErrors)
{
    const std::string path = ::testing::TempDir() + "dos_files_test.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("hello", f);
        std::fclose(f);
    }
    DosFiles dos;
    dos.mapName("data", path);
    auto handle = dos.openFile("data");
    ASSERT_TRUE(handle);
    EXPECT_EQ(dos.getFileSize(*handle), 5u);
    // The 0xEE filler shows where the read stopped: byte 4 is the file's last letter and byte 5 is
    // untouched.
    std::vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(dos.readFile(*handle, buffer), 5u) << "a read stops at the end of the file";
    EXPECT_EQ(buffer[4], 'o');
    EXPECT_EQ(buffer[5], 0xEE);
    dos.closeFile(*handle);
    EXPECT_FALSE(dos.getFileSize(*handle)) << "a closed handle is gone";
    dos.mapName("gone", path + ".missing");
    EXPECT_FALSE(dos.openFile("gone"));
    EXPECT_EQ(dos.errorText(), "not found");
    dos.mapName("dir", ::testing::TempDir());
    EXPECT_FALSE(dos.openFile("dir"));
    EXPECT_EQ(dos.errorText(), "is a directory");
}

TEST(Environment, BlockOfStringsEndsWithAnEmptyOne)
{
    Environment env({"PATH=C:\\", "ULTRASND=220,1,1,11,5"});
    const auto block = env.block();
    const std::string text(block.begin(), block.end());
    // The explicit length is needed because the literal contains zero bytes, at the first of which
    // a plain string construction would stop. It counts 8 + 1 for the first string, 21 + 1 for the
    // second and 1 for the closing empty one, 32 in all.
    EXPECT_EQ(text, std::string("PATH=C:\\\0ULTRASND=220,1,1,11,5\0\0", 32));
    EXPECT_EQ(env.strings().size(), 2u);
    EXPECT_EQ(Environment().strings().size(), 0u);
}

} // namespace
} // namespace show::platform
