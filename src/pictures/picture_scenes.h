// pictures/picture_scenes.h - the scene kinds that show pictures, animations and text, and the
// image operations that turn a decoded image in WorkBuffer into a full FrameBuffer.
// Owns: overlayMask and the smoothing upscaler (its shade table and grid). The show's start-up
// builds the shade table; the show loop calls one draw routine a frame, with the parameters of
// the scene table. Each draw reads animFrame once and decodes its picture again every frame.
#pragma once

#include "core/show_state.h"
#include "pictures/smooth_upscaler.h"

#include <cstddef>
#include <cstdint>

namespace show::display {
class Display;
}

namespace show::pictures {

class FrameDecoder;

constexpr std::size_t kPictureHeaderSize = 778; // 10 unread bytes, then 256 colours of 3 bytes
constexpr uint8_t kSeeThrough = 94;             // the picture value overlayPicture lets through
constexpr uint32_t kOverlayFrame = 61;          // the frame of resource 0 behind the overlay
constexpr int kOverlayAnimation = 0;
constexpr int kTitlePicture = 1;

// The stored palette an image-text scene loads: PaletteA or PaletteB (display/palettes.h).
enum class StoredPalette : uint8_t { A, B };

// Doubles the 160x120 4-bit image at the start of WorkBuffer (left pixel in the high four bits)
// into all of FrameBuffer; colours stay 0..15.
void expandNibbleImage(const WorkBufferArray& work, FrameBufferArray& frame);
// Shows the pixels of the picture decoded into WorkBuffer: value v as colour v + 128, wrapping.
void copyPicture(const WorkBufferArray& work, FrameBufferArray& frame);

class PictureScenes {
public:
    PictureScenes(ShowState& state, display::Display& display, FrameDecoder& decoder);

    // Start-up: the smoothing table.
    void buildShadeTable() { upscaler.buildShadeTable(); }

    void drawHalfResAnimation(int resource, bool withPalette);
    void drawSmoothedAnimation(int resource);
    void drawOverlayScene();
    void drawPictureTextScene(int page);
    void drawImageTextScene(StoredPalette palette, uint8_t colour, int resource, int page);
    void drawTextOnBlack(uint8_t colour, int page);
    void drawStillImage(int resource);

    // Picture pixels as copyPicture shows them, except that see-through pixels keep what
    // FrameBuffer holds ORed with overlayMask; the mask then flips between 15 and 0.
    void overlayPicture();

    // Saved state (core/state_visiting.h); the state, display and decoder are the Show's.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("upscaler", self.upscaler);
        v("overlayMask", self.overlayMask);
    }

private:
    void drawHalfResFrame(int resource, bool withPalette, uint32_t frame);
    void decodeInto(int resource, uint32_t frame, uint8_t* target, std::size_t size);

    ShowState& state;
    display::Display& display;
    FrameDecoder& decoder;
    SmoothUpscaler upscaler;
    uint8_t overlayMask = 15; // never reset, not even on a scene change
};

} // namespace show::pictures
