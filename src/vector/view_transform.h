// vector/view_transform.h - rotation and perspective projection of one point.
// Owns: CurrentPoint, the point record the operations work on in place. Reads the angles, shifts
// and viewDistance of ShowState's view variables at the moment each operation runs. The object
// renderer rotates and projects its vertices and normals with it; the ribbon turns its seed
// corners with rotateZ at start-up.
#pragma once

#include "core/show_state.h"

#include <cstdint>

namespace show::vector {

struct ViewPoint {
    int32_t x = 0; // rotation inputs and outputs, projection inputs
    int32_t y = 0;
    int32_t z = 0;
    int32_t screenX = 0; // projection outputs
    int32_t screenY = 0;
    int32_t depth = 0; // z + viewDistance, without the 600 of the divide
};

class ViewTransform {
public:
    explicit ViewTransform(const ViewVariables& view);

    // Each turns CurrentPoint about one axis by its angle; the axis's own coordinate stays.
    void rotateX();
    void rotateY();
    void rotateZ();
    // Writes depth, screenX and screenY from x, y, z and the view variables.
    void projectPoint();

    ViewPoint CurrentPoint;

    // Saved state (core/state_visiting.h); the view variables are ShowState's.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("CurrentPoint", self.CurrentPoint);
    }

private:
    const ViewVariables& view;
};

} // namespace show::vector
