#include "pictures/picture_scenes.h"

namespace show::pictures {

PictureScenes::PictureScenes(ShowState& s, display::Display& d, FrameDecoder& f)
    : state(s), display(d), decoder(f)
{
}

void PictureScenes::buildShadeTable() {}
void PictureScenes::drawHalfResAnimation(int, bool) {}
void PictureScenes::drawSmoothedAnimation(int) {}
void PictureScenes::drawOverlayScene() {}
void PictureScenes::drawPictureTextScene(int) {}
void PictureScenes::drawImageTextScene(StoredPalette, uint8_t, int, int) {}
void PictureScenes::drawTextOnBlack(uint8_t, int) {}
void PictureScenes::drawStillImage(int) {}

} // namespace show::pictures
