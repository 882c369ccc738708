// app/web_looks.cpp - the page's pictures in a look other than sharp: the page hands the show's
// 320x240 picture to a stage of its own, made for the picture's size in device pixels
// (web/page.mjs), and draws what comes back. The page owns each stage through the pointer it is
// given, and frees it when the size or the look changes.
#include "picture/picture_stage.h"

#include <emscripten.h>

#include <cstdint>
#include <vector>

namespace {

struct PageLook {
    show::picture::Stage stage;
    std::vector<uint8_t> input = std::vector<uint8_t>(320 * 240 * 4);  // RGBA, from the page
    std::vector<uint8_t> source = std::vector<uint8_t>(320 * 240 * 3); // the input as RGB
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> drawn; // RGBA, to the page
};

} // namespace

// A stage for look (0 sharp, 1 smooth, 2 crt) at width x height; null for a size it cannot
// draw.
extern "C" EMSCRIPTEN_KEEPALIVE void* show_look_new(int look, int width, int height)
{
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || look < 0 || look > 2)
        return nullptr;
    // The buffers take their own sizes (an empty {} for one would leave it empty).
    return new PageLook{
        show::picture::Stage(static_cast<show::picture::Look>(look), {320, 240}, {width, height})};
}

// Where the page puts the picture to draw: 320x240 RGBA.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* show_look_input(void* handle)
{
    return static_cast<PageLook*>(handle)->input.data();
}

// Draws the input; returns the picture, width x height RGBA.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* show_look_draw(void* handle)
{
    PageLook& look = *static_cast<PageLook*>(handle);
    for (std::size_t i = 0; i < 320 * 240; ++i)
        for (int c = 0; c < 3; ++c)
            look.source[i * 3 + c] = look.input[i * 4 + c];
    look.stage.renderRgb(look.source, look.rgb);
    const std::size_t n = look.rgb.size() / 3;
    look.drawn.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            look.drawn[i * 4 + c] = look.rgb[i * 3 + c];
        look.drawn[i * 4 + 3] = 0xFF;
    }
    return look.drawn.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE void show_look_free(void* handle)
{
    delete static_cast<PageLook*>(handle);
}
