// display/palettes.h - the palettes the scenes load, and the operations that load them.
// Owns: PaletteC (the ribbon's gradient, built from where each component grows) and the rule of
// the picture palette. The scene kinds call these on every frame they draw; they reach the DAC
// through the display.
#pragma once

#include "core/show_state.h"
#include "display/palette_data.h"

#include <array>
#include <cstdint>

namespace show::display {

// Entries at which a component of PaletteC grows by one (it starts at 0 at entry 0).
constexpr std::array<uint8_t, 63> PaletteCRedSteps = {
    3,   7,   10,  13,  15,  18,  21,  23,  26,  29,  31,  34,  36,  39,  42,  44,
    47,  50,  52,  55,  57,  60,  63,  65,  68,  71,  73,  76,  79,  81,  84,  86,
    89,  92,  94,  97,  100, 102, 105, 108, 110, 113, 115, 118, 121, 123, 126, 129,
    131, 134, 137, 139, 142, 144, 147, 150, 152, 155, 158, 160, 163, 166, 208,
};
constexpr std::array<uint8_t, 54> PaletteCGreenSteps = {
    19,  40,  54,  68,  83,  96,  110, 125, 139, 152, 167, 171, 175, 181, 184, 190, 194, 198,
    203, 208, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 229,
    230, 231, 232, 233, 235, 236, 237, 239, 240, 242, 243, 245, 246, 248, 249, 251, 253, 255,
};
constexpr std::array<uint8_t, 35> PaletteCBlueSteps = {
    175, 184, 190, 196, 201, 207, 213, 215, 216, 218, 219, 221, 222, 224, 225, 227, 228, 230,
    231, 233, 234, 236, 237, 239, 240, 242, 243, 245, 246, 248, 249, 251, 252, 254, 255,
};

template <std::size_t N>
constexpr void growComponent(PaletteBytes& palette, int component,
                             const std::array<uint8_t, N>& steps)
{
    uint8_t level = 0;
    std::size_t next = 0;
    for (int entry = 0; entry < 256; ++entry) {
        if (next < N && steps[next] == entry) {
            ++level;
            ++next;
        }
        palette[3 * entry + component] = level;
    }
}

constexpr PaletteBytes buildPaletteC()
{
    PaletteBytes p{};
    growComponent(p, 0, PaletteCRedSteps);
    growComponent(p, 1, PaletteCGreenSteps);
    growComponent(p, 2, PaletteCBlueSteps);
    return p;
}

// Black through dark red, red and orange to a pale yellow.
constexpr PaletteBytes PaletteC = buildPaletteC();
static_assert(PaletteC[3 * 128] == 47 && PaletteC[3 * 128 + 1] == 8 && PaletteC[3 * 128 + 2] == 0);
static_assert(PaletteC[3 * 255] == 63 && PaletteC[3 * 255 + 1] == 54 &&
              PaletteC[3 * 255 + 2] == 35);

} // namespace show::display
