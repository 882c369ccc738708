// frontends/gl_looks.h - the looks smooth and crt drawn on the GPU with OpenGL (3.3 core, or
// ES 3.0 where that is what the system has), the same sums as the picture stage's own code
// (picture/), which stays the reference and the window's fallback; the page's WebGL2 shaders
// (web/gl_looks.mjs) are these.
// Owns: a hidden window with a GL context of its own (the window's renderer keeps its own, and
// SDL makes it current again before it draws), the programs, textures and framebuffers of the
// looks. The picture comes back as packed RGB for the window's renderer to show.
#pragma once

#include "picture/picture_stage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace show::frontends {

class GlLooks {
public:
    // The looks on the GPU, or null (why says what failed) where no GL context can be had, or
    // only one the CPU emulates (Mesa's llvmpipe and the like: its shaders cost far more of
    // the CPU than the picture stage itself) unless `software`.
    static std::unique_ptr<GlLooks> create(bool software, std::string& why);
    ~GlLooks();
    GlLooks(const GlLooks&) = delete;
    GlLooks& operator=(const GlLooks&) = delete;

    // "OpenGL 3.3 core, llvmpipe" or the like: what draws.
    const std::string& description() const { return described; }

    // Draws the 320x240 0xAARRGGBB picture as `drawn` (what the stage draws: crt, or smooth by
    // its linear step) at out into rgb; false where it leaves the picture to the CPU (sharp,
    // or a whole reduction).
    bool render(picture::Look drawn, picture::Size out, std::span<const uint32_t> argb,
                std::vector<uint8_t>& rgb);

private:
    struct Gl;
    GlLooks() = default;
    bool setUp(bool software, std::string& why);

    void* hidden = nullptr;  // SDL_Window*
    void* context = nullptr; // SDL_GLContext
    std::unique_ptr<Gl> gl;
    std::string described;
};

} // namespace show::frontends
