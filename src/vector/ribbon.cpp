#include "vector/ribbon.h"

#include "display/display.h"
#include "vector/fixed_point.h"
#include "vector/trig_tables.h"

#include <algorithm>

namespace show::vector {

namespace {

constexpr int32_t kFarthestRing = 3700; // z of the first ring; each next one is 30 nearer
constexpr int32_t kRingSpacing = 30;
constexpr int32_t kNearLimit = -300; // rings are drawn while z stays above this: 134 of them
constexpr int32_t kEyeDistance = 600;
constexpr int32_t kImageCentreX = 80;
constexpr int32_t kImageCentreY = 60;
constexpr uint8_t kRibbonBlend = 128;

} // namespace

Ribbon::Ribbon(ShowState& s, display::Display& d)
    : state(s), display(d), transform(s.view), filler(s)
{
}

void Ribbon::buildRibbon()
{
    for (int a = 0; a < 256; ++a) {
        state.view.angleZ.set(a);
        for (std::size_t k = 0; k < RibbonSeeds.size(); ++k) {
            transform.CurrentPoint.x = RibbonSeeds[k].x;
            transform.CurrentPoint.y = RibbonSeeds[k].y;
            transform.rotateZ();
            RibbonPoints[k][static_cast<std::size_t>(a)] = {transform.CurrentPoint.x,
                                                            transform.CurrentPoint.y};
        }
    }
    state.view.angleZ.set(0); // the 8-bit loop counter has wrapped back to 0
}

void Ribbon::drawRibbon(uint8_t stepZ, uint8_t stepX, uint8_t stepY)
{
    display.setPaletteC();
    filler.blendColour = kRibbonBlend;
    auto& view = state.view;
    int32_t angleX = state.clock.ribbonAngleX.get() & 0xFF;
    int32_t angleY = state.clock.ribbonAngleY.get() & 0xFF;
    int32_t angleZ = state.clock.ribbonAngleZ.get() & 0xFF;
    int32_t shiftX = view.shiftX.get();
    int32_t shiftY = view.shiftY.get();
    const int32_t distance = view.viewDistance.get();
    int32_t z = kFarthestRing;
    do {
        shiftX = SinTable[static_cast<std::size_t>(angleX)] >> 6; // -32..32
        shiftY = CosTable[static_cast<std::size_t>(angleY)] >> 6;
        // With viewDistance 0, as in every ribbon scene, d runs 4300 down to 310; any other
        // distance could reach 0, which divides by 1 instead.
        int32_t d = add32(add32(z, distance), kEyeDistance);
        if (d == 0)
            d = 1;
        for (std::size_t k = 0; k < 3; ++k) {
            const RibbonPoint& p = RibbonPoints[k][static_cast<std::size_t>(angleZ)];
            filler.Triangle[k].x = add32(div32(mul32(p.x, 256), d), shiftX + kImageCentreX);
            filler.Triangle[k].y = add32(div32(mul32(p.y, 256), d), shiftY + kImageCentreY);
        }
        filler.fillTranslucentTriangle();
        angleZ = (angleZ + stepZ) & 0xFF;
        angleX = (angleX + stepX) & 0xFF;
        angleY = (angleY + stepY) & 0xFF;
        z -= kRingSpacing;
    } while (z > kNearLimit);
    view.angleX.set(angleX);
    view.angleY.set(angleY);
    view.angleZ.set(angleZ);
    view.shiftX.set(shiftX);
    view.shiftY.set(shiftY);

    uint8_t* image = state.WorkBuffer.data();
    uint8_t* frame = state.FrameBuffer.data();
    for (int y = 0; y < kRibbonImageHeight; ++y) {
        const uint8_t* source = image + RowOffset160[static_cast<std::size_t>(y)];
        uint8_t* row = frame + RowOffset320[static_cast<std::size_t>(2 * y)];
        for (int x = 0; x < kRibbonImageWidth; ++x)
            row[2 * x] = row[2 * x + 1] = source[x];
        std::copy_n(row, kScreenWidth, row + kScreenWidth);
    }
    // The faded image is where the next frame starts, so trails of earlier frames fade out.
    for (std::size_t i = 0; i < kRibbonImageSize; ++i)
        image[i] = FadeTable[image[i]];
}

} // namespace show::vector
