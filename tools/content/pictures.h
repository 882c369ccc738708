// tools/content/pictures.h - the generated stills: the full-screen pictures drawn in the
// colours of the show's two stored palettes, and the picture with a palette of its own that
// the opening scenes show (with its see-through window) behind their text.
// Owns PaletteMatcher (a nearest-colour cache); the content generator calls the drawers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace show::tools {

struct Rgb {
    int r; // 0..63
    int g;
    int b;
};

// Finds, for any colour, the palette entry nearest to it.
class PaletteMatcher {
public:
    explicit PaletteMatcher(std::span<const uint8_t, 768> palette);
    uint8_t nearest(Rgb colour);

private:
    std::array<uint8_t, 768> entries;
    std::vector<int16_t> cache; // one per 18-bit colour, -1 until looked up
};

// The 76800 palette indices of ScreenImage `resource` (2 to 10).
std::vector<uint8_t> drawScreenImage(int resource);
// The 77578 bytes of the PalettedPicture (resource 1): header, palette, pixels.
std::vector<uint8_t> drawPalettedPicture();

// The see-through pixel value of the PalettedPicture.
constexpr uint8_t kSeeThroughValue = 94;

} // namespace show::tools
