// platform/scan_out.h - the VGA's visible page as colours, the way a screen or a file sees it.
// Owns: HeldPicture keeps a copy of the last page it was shown. The offline renderer and the
// live core call these at each retrace to turn the page into pixels, and to skip a picture that
// is held on screen unchanged; previews and storyboards take it reduced.
#pragma once

#include "platform/vga.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace show::platform {

using RgbPalette = std::array<std::array<uint8_t, 3>, 256>;

// The DAC's colours as 8-bit components.
RgbPalette dacColours(const Vga& vga);
// Palette indices to packed RGB, scaled up by `scale` in both directions (nearest neighbour).
void indicesToRgb(std::span<const uint8_t> indices, int width, int height,
                  const RgbPalette& palette, int scale, std::vector<uint8_t>& rgb);

// Palette indices to packed RGB reduced `factor` times in both directions: each pixel is the
// mean (rounded to nearest) of a factor x factor block, so that thin lines and text stay in
// view; the result is width / factor x height / factor. For previews and storyboards.
void indicesToReducedRgb(std::span<const uint8_t> indices, int width, int height,
                         const RgbPalette& palette, int factor, std::vector<uint8_t>& rgb);

// Tells a picture held on screen from a new one without scanning it out. Owns a copy of the
// page the VGA showed at the last call (its bytes in the four planes, and the DAC).
class HeldPicture {
public:
    // True when the VGA shows exactly the picture it showed at the last call; otherwise
    // remembers this one. Pages whose rows do not follow one another in the planes are never
    // taken for held.
    bool held(const Vga& vga);

private:
    std::array<std::vector<uint8_t>, 4> page;
    std::array<std::array<uint8_t, 3>, 256> dac{};
    int width = 0;
    int height = 0;
    bool valid = false;
};

} // namespace show::platform
