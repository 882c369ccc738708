// vector/ribbon.h - the twisting translucent ribbon of the ribbon scenes.
// Owns: RibbonPoints (the ring corners at every twist, built at start-up by buildRibbon), the
// fade table and its own point transform and translucent filler. Start-up builds the corners;
// the ribbon scene kind draws one frame with its three steps: 134 rings blended into the 160x120
// image at the start of WorkBuffer, which is shown doubled in FrameBuffer and then faded.
#pragma once

#include "core/show_state.h"
#include "vector/polygon_filler.h"
#include "vector/view_transform.h"

#include <array>
#include <cstdint>

namespace show::display {
class Display;
}

namespace show::vector {

constexpr std::size_t kRibbonImageSize = 19200; // 160 x 120 bytes at the start of WorkBuffer

namespace detail {
// Indices at which the fade table does not grow: about one in six.
constexpr std::array<uint8_t, 43> FadeHolds = {
    4,   9,   15,  22,  28,  33,  40,  46,  52,  58,  63,  69,  75,  82,  88,
    94,  100, 106, 112, 117, 123, 129, 135, 141, 147, 153, 160, 166, 172, 178,
    184, 190, 196, 202, 208, 214, 220, 226, 231, 237, 243, 249, 255,
};

constexpr std::array<uint8_t, 256> buildFadeTable()
{
    std::array<uint8_t, 256> table{};
    std::size_t hold = 0;
    for (std::size_t i = 1; i < 256; ++i) {
        const bool holds = hold < FadeHolds.size() && FadeHolds[hold] == i;
        hold += holds ? 1 : 0;
        table[i] = static_cast<uint8_t>(table[i - 1] + (holds ? 0 : 1));
    }
    return table;
}
} // namespace detail

// About five sixths of the index, never more than it; 1, 2 and 3 map to themselves.
constexpr std::array<uint8_t, 256> FadeTable = detail::buildFadeTable();
static_assert(FadeTable[3] == 3 && FadeTable[4] == 3 && FadeTable[127] == 106 &&
              FadeTable[255] == 212);

struct RibbonPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Corners of the ring before any twist.
constexpr std::array<RibbonPoint, 3> RibbonSeeds = {{{-300, 100}, {-300, 190}, {-130, -20}}};

class Ribbon {
public:
    Ribbon(ShowState& state, display::Display& display);
    Ribbon(const Ribbon&) = delete;
    Ribbon& operator=(const Ribbon&) = delete;

    // The seeds turned about Z by every angle, as rotateZ gives them; leaves angleZ at 0.
    void buildRibbon();
    // Steps are 8-bit angle increments from one ring to the next. Overwrites angleX, angleY,
    // angleZ, shiftX and shiftY as its working variables and leaves them changed.
    void drawRibbon(uint8_t stepZ, uint8_t stepX, uint8_t stepY);

    // [seed][angle]
    std::array<std::array<RibbonPoint, 256>, 3> RibbonPoints{};

    // Saved state (core/state_visiting.h); the points too, for a restore into a show that
    // never started up.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("RibbonPoints", self.RibbonPoints);
        v("transform", self.transform);
        v("filler", self.filler);
    }

private:
    ShowState& state;
    display::Display& display;
    ViewTransform transform;
    PolygonFiller filler;
};

} // namespace show::vector
