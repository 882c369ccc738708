/*
 * Programs the VGA for the unchained mode and moves finished frames and palettes to it through the
 * machine's ports and video memory. setDisplayMode has to run before the first presentFrame, which
 * relies on its planar layout; from then on each present fills one of two pages, shows it and
 * turns to the other. The clear functions touch the shared buffers alone.
 */
#include "display/display.h"

#include "display/palettes.h"
#include "platform/machine.h"

#include <algorithm>
#include <array>

namespace show::display {

namespace {

using platform::Vga;

constexpr uint8_t CrtcProtectOff = 0x2C;
constexpr uint8_t MiscOutput480Lines = 0xE3; // 480-line sync polarity, 25 MHz dot clock
constexpr uint8_t SeqMapMask = 0x02;
constexpr uint8_t CrtcStartHigh = 0x0C;
constexpr uint8_t CrtcStartLow = 0x0D;

struct RegisterWrite {
    uint8_t index;
    uint8_t value;
};

// 527 lines a frame (the vertical total, 20Dh, holds the count minus two), 480 visible, each
// pixel row on two scan lines, 80 bytes a row, byte addressing; the last write (11h) sets the
// write protection again.
constexpr std::array<RegisterWrite, 17> CrtcSettings = {{
    {0x01, 0x4F},
    {0x02, 0x50},
    {0x03, 0x82},
    {0x04, 0x54},
    {0x05, 0x80},
    {0x06, 0x0D},
    {0x07, 0x3E},
    {0x08, 0x00},
    {0x09, 0x41},
    {0x10, 0xEA},
    {0x11, 0xAC},
    {0x12, 0xDF},
    {0x13, 0x28},
    {0x14, 0x00},
    {0x15, 0xE7},
    {0x16, 0x06},
    {0x17, 0xE3},
}};
// Clocking mode, character map, memory mode with chain-4 off.
constexpr std::array<RegisterWrite, 3> SequencerSettings = {
    {{0x01, 0x01}, {0x03, 0x00}, {0x04, 0x06}}};

} // namespace

Display::Display(platform::Machine& m) : machine(m) {}

void Display::setDisplayMode()
{
    // CRTC registers 00h to 07h ignore writes while bit 7 of 11h is set, so it is cleared before
    // the table goes out; the table's own 11h value, ACh, comes after those registers.
    machine.outb(Vga::CrtcIndex, 0x11);
    machine.outb(Vga::CrtcData, CrtcProtectOff);
    machine.outb(Vga::MiscOutputWrite, MiscOutput480Lines);
    for (const auto& w : CrtcSettings) {
        machine.outb(Vga::CrtcIndex, w.index);
        machine.outb(Vga::CrtcData, w.value);
    }
    for (const auto& w : SequencerSettings) {
        machine.outb(Vga::SequencerIndex, w.index);
        machine.outb(Vga::SequencerData, w.value);
    }
    machine.outb(Vga::SequencerIndex, SeqMapMask);
    machine.outb(Vga::SequencerData, 0x0F);
    static constexpr std::array<uint8_t, 256> Zeros{};
    for (uint32_t offset = 0; offset < 65536; offset += Zeros.size())
        machine.vga.writeMemoryStrided(offset, Zeros.data(), 1, Zeros.size());
}

void Display::presentFrame(const FrameBufferArray& frame)
{
    const uint32_t target = backPage;
    // Neighbouring pixels lie in different planes: plane p takes bytes p, p + 4, p + 8 and so on,
    // so pixel 5 lands in plane 1 at offset 1 of the page.
    for (int p = 0; p < 4; ++p) {
        machine.outb(Vga::SequencerIndex, SeqMapMask);
        machine.outb(Vga::SequencerData, static_cast<uint8_t>(1u << p));
        machine.vga.writeMemoryStrided(target, frame.data() + p, 4, kPageSize);
    }
    // The start address moves only once all four planes are written; moved sooner, the display
    // could show a mix of two pictures.
    machine.outb(Vga::CrtcIndex, CrtcStartHigh);
    machine.outb(Vga::CrtcData, static_cast<uint8_t>(target >> 8));
    machine.outb(Vga::CrtcIndex, CrtcStartLow);
    machine.outb(Vga::CrtcData, static_cast<uint8_t>(target));
    backPage ^= kPageSize;
}

void Display::waitForRetrace()
{
    // Sits out a retrace that is already running; without this, a second call within the same
    // retrace would return at once.
    while (machine.inb(Vga::InputStatus1) & Vga::InputStatusVerticalRetrace)
        machine.idle();
    while (!(machine.inb(Vga::InputStatus1) & Vga::InputStatusVerticalRetrace))
        machine.idle();
}

void Display::loadPalette(int first, std::span<const uint8_t> rgb)
{
    // The DAC moves to the next entry by itself after three bytes, so one index write serves the
    // whole load and rgb must hold whole triples.
    machine.outb(Vga::DacWriteIndex, static_cast<uint8_t>(first));
    machine.outsb(Vga::DacData, rgb);
}

void Display::setPaletteC()
{
    loadPalette(0, PaletteC);
}

void Display::setPicturePalette(const WorkBufferArray& work)
{
    std::array<uint8_t, 64 * 3> ramp{};
    for (int k = 0; k < 16; ++k)
        ramp[3 * k] = ramp[3 * k + 1] = ramp[3 * k + 2] = static_cast<uint8_t>(4 * k);
    loadPalette(0, std::span(ramp).first(48));
    static constexpr std::array<uint8_t, 3> White = {63, 63, 63};
    loadPalette(255, White);
    loadPalette(128, std::span(work).subspan(10, 381));
    for (int k = 0; k < 64; ++k)
        ramp[3 * k] = ramp[3 * k + 1] = ramp[3 * k + 2] = static_cast<uint8_t>(k);
    loadPalette(64, ramp);
}

void clearFrame(ShowState& state)
{
    state.FrameBuffer.fill(0);
}

void clearWorkAndFrame(ShowState& state)
{
    // The last 19,200 bytes of WorkBuffer keep what they held.
    std::fill_n(state.WorkBuffer.begin(), kFrameBufferSize, 0);
    clearFrame(state);
}

} // namespace show::display
