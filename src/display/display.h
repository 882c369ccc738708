// display/display.h - the unchained 320x240 display with two pages, and the palette loads.
// Owns: backPageOffset, the page the next present writes. Drives the VGA through its ports and
// video memory; the show loop presents FrameBuffer and waits for the retrace, the scenes clear
// and load palettes through it.
#pragma once

#include "core/show_state.h"
#include "display/palette_data.h"

#include <cstdint>
#include <span>

namespace show::platform {
class Machine;
}

namespace show::display {

constexpr uint32_t kPageSize = 19200; // bytes of each plane one page takes (80 x 240)

class Display {
public:
    explicit Display(platform::Machine& machine);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // After BIOS mode 13h: 320x240, 80 bytes a row, planar memory, both pages cleared.
    void setDisplayMode();
    // Copies FrameBuffer into the hidden page plane by plane and points the display at it.
    void presentFrame(const FrameBufferArray& frame);
    // Returns at the start of the next vertical retrace.
    void waitForRetrace();

    uint32_t backPageOffset() const { return backPage; }

    // Loads count entries of three 6-bit components from entry first on.
    void loadPalette(int first, std::span<const uint8_t> rgb);
    void setPaletteA() { loadPalette(0, PaletteA); }
    void setPaletteB() { loadPalette(0, PaletteB); }
    void setPaletteC();
    // Greys at 0..15, white at 255, WorkBuffer bytes 10..390 as 128..254, a grey ramp at 64..127;
    // 16..63 keep what they held.
    void setPicturePalette(const WorkBufferArray& work);

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("backPage", self.backPage);
    }

private:
    platform::Machine& machine;
    uint32_t backPage = 0; // 0 or kPageSize
};

void clearFrame(ShowState& state);
// The first 76,800 bytes of WorkBuffer, then FrameBuffer.
void clearWorkAndFrame(ShowState& state);

} // namespace show::display
