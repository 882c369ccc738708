// vector/ribbon.h - the twisting translucent ribbon of the ribbon scenes.
// Owns: the precomputed ring corners and the fade table. Start-up builds them; the ribbon scene
// kind draws one frame with its three steps, into the image in WorkBuffer and then FrameBuffer.
#pragma once

#include "core/show_state.h"

#include <cstdint>

namespace show::display {
class Display;
}

namespace show::vector {

class Ribbon {
public:
    Ribbon(ShowState& state, display::Display& display);
    void buildRibbon();
    void drawRibbon(uint8_t stepZ, uint8_t stepX, uint8_t stepY);

private:
    ShowState& state;
    display::Display& display;
};

} // namespace show::vector
