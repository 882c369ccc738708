#include "pictures/picture_scenes.h"

#include "display/display.h"
#include "pictures/data_file.h"
#include "pictures/frame_decoder.h"
#include "text/text_page.h"

#include <array>
#include <cstring>
#include <span>

namespace show::pictures {

namespace {

constexpr int kHalfResWidth = 160;
constexpr int kHalfResHeight = 120;
constexpr int kHalfResRowBytes = kHalfResWidth / 2;
constexpr std::size_t kHalfResFrameSize = kHalfResRowBytes * kHalfResHeight; // 9600

// A source byte hl as the four output bytes h h l l, one output row's share of it.
constexpr std::array<std::array<uint8_t, 4>, 256> NibblePairs = [] {
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const auto high = static_cast<uint8_t>(b >> 4);
        const auto low = static_cast<uint8_t>(b & 0x0F);
        table[b] = {high, high, low, low};
    }
    return table;
}();
static_assert(NibblePairs[0x5A][1] == 5 && NibblePairs[0x5A][2] == 10);

} // namespace

void expandNibbleImage(const WorkBufferArray& work, FrameBufferArray& frame)
{
    static_assert(kHalfResFrameSize <= kWorkBufferSize);
    const uint8_t* in = work.data();
    uint8_t* out = frame.data();
    for (int y = 0; y < kHalfResHeight; ++y) {
        for (int b = 0; b < kHalfResRowBytes; ++b) {
            const auto& four = NibblePairs[in[b]];
            std::memcpy(out + 4 * b, four.data(), 4);
            std::memcpy(out + kScreenWidth + 4 * b, four.data(), 4);
        }
        in += kHalfResRowBytes;
        out += 2 * kScreenWidth;
    }
}

void copyPicture(const WorkBufferArray& work, FrameBufferArray& frame)
{
    static_assert(kPictureHeaderSize + kFrameBufferSize <= kWorkBufferSize);
    const uint8_t* pixels = work.data() + kPictureHeaderSize;
    for (std::size_t i = 0; i < kFrameBufferSize; ++i)
        frame[i] = static_cast<uint8_t>(pixels[i] + 128);
}

PictureScenes::PictureScenes(ShowState& s, display::Display& d, FrameDecoder& f)
    : state(s), display(d), decoder(f)
{
}

void PictureScenes::overlayPicture()
{
    const uint8_t* pixels = state.WorkBuffer.data() + kPictureHeaderSize;
    uint8_t* frame = state.FrameBuffer.data();
    const uint8_t mask = overlayMask;
    for (std::size_t i = 0; i < kFrameBufferSize; ++i) {
        const uint8_t p = pixels[i];
        frame[i] = p == kSeeThrough ? static_cast<uint8_t>(frame[i] | mask)
                                    : static_cast<uint8_t>(p + 128);
    }
    overlayMask ^= 15;
}

// A damaged image stops where the decoder stops it; the target keeps what it held beyond that.
void PictureScenes::decodeInto(int resource, uint32_t frame, uint8_t* target, std::size_t size)
{
    decoder.decodeFrame(state.DataImage, frameOffset(resource, frame), std::span(target, size));
}

void PictureScenes::drawHalfResFrame(int resource, bool withPalette, uint32_t frame)
{
    if (withPalette)
        display.setPicturePalette(state.WorkBuffer);
    decodeInto(resource, frame, state.WorkBuffer.data(), kWorkBufferSize);
    expandNibbleImage(state.WorkBuffer, state.FrameBuffer);
}

void PictureScenes::drawHalfResAnimation(int resource, bool withPalette)
{
    drawHalfResFrame(resource, withPalette, state.clock.animFrame.get());
}

void PictureScenes::drawSmoothedAnimation(int resource)
{
    display.setPicturePalette(state.WorkBuffer);
    decodeInto(resource, state.clock.animFrame.get(), state.FrameBuffer.data(), kQuarterFrameSize);
    upscaler.smoothUpscale(state);
}

// The scene's tick rule leaves animFrame alone; the frame is fixed here, and used as fixed,
// so a tick that resets animFrame mid-draw cannot pull another frame behind the picture.
void PictureScenes::drawOverlayScene()
{
    state.clock.animFrame.set(kOverlayFrame);
    drawHalfResFrame(kOverlayAnimation, false, kOverlayFrame);
    decodeInto(kTitlePicture, 0, state.WorkBuffer.data(), kWorkBufferSize);
    overlayPicture();
}

// textColour is left as it is: these scenes come before any scene that sets it.
void PictureScenes::drawPictureTextScene(int page)
{
    decodeInto(kTitlePicture, 0, state.WorkBuffer.data(), kWorkBufferSize);
    copyPicture(state.WorkBuffer, state.FrameBuffer);
    text::drawTextPage(state, page);
}

void PictureScenes::drawImageTextScene(StoredPalette palette, uint8_t colour, int resource,
                                       int page)
{
    if (palette == StoredPalette::A)
        display.setPaletteA();
    else
        display.setPaletteB();
    state.textColour = colour;
    decodeInto(resource, 0, state.FrameBuffer.data(), kFrameBufferSize);
    text::drawTextPage(state, page);
}

// No palette: the text shows in the colours the previous scene left.
void PictureScenes::drawTextOnBlack(uint8_t colour, int page)
{
    display::clearFrame(state);
    state.textColour = colour;
    text::drawTextPage(state, page);
}

void PictureScenes::drawStillImage(int resource)
{
    display.setPaletteA();
    decodeInto(resource, 0, state.FrameBuffer.data(), kFrameBufferSize);
}

} // namespace show::pictures
