// vector/object_renderer.h - the five shaded solids of the object scenes.
// Owns: the face list and the per-frame working tables. The object scene kind loads and draws
// one object a frame into FrameBuffer, with the view variables of ShowState.
#pragma once

#include "core/show_state.h"

namespace show::vector {

class ObjectRenderer {
public:
    explicit ObjectRenderer(ShowState& state);
    void loadObject(int n); // 1..5
    void drawObject(int n);

private:
    ShowState& state;
};

} // namespace show::vector
