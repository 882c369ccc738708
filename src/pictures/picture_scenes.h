// pictures/picture_scenes.h - the scene kinds that show pictures, animations and text.
// Owns: overlayMask and the smoothing upscaler's tables. The show loop calls one draw routine
// a frame, with the parameters of the scene table.
#pragma once

#include "core/show_state.h"
#include "show/scene_table.h"

#include <cstdint>

namespace show::display {
class Display;
}

namespace show::pictures {

class FrameDecoder;

class PictureScenes {
public:
    PictureScenes(ShowState& state, display::Display& display, FrameDecoder& decoder);

    // Start-up: the smoothing table.
    void buildShadeTable();

    void drawHalfResAnimation(int resource, bool withPalette);
    void drawSmoothedAnimation(int resource);
    void drawOverlayScene();
    void drawPictureTextScene(int page);
    void drawImageTextScene(StoredPalette palette, uint8_t colour, int resource, int page);
    void drawTextOnBlack(uint8_t colour, int page);
    void drawStillImage(int resource);

private:
    ShowState& state;
    display::Display& display;
    FrameDecoder& decoder;
};

} // namespace show::pictures
