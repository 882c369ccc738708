// vector/object_renderer.h - the five shaded solids of the object scenes.
// Owns: FaceList and the per-frame working tables (transformed vertices and normals, visible
// faces, depth keys, draw order), with its own point transform and shaded filler. The object
// scene kind calls loadObject and then drawObject with the same n once a frame, after clearing
// FrameBuffer and setting viewDistance; the view variables come from ShowState.
#pragma once

#include "core/show_state.h"
#include "vector/object_models.h"
#include "vector/polygon_filler.h"
#include "vector/view_transform.h"

#include <array>
#include <cstdint>

namespace show::vector {

constexpr int kMaxVertices = 1000;
constexpr int kMaxFaces = 666;
constexpr int32_t kDepthKeyBound = 8192000; // keys must lie strictly inside +-this

// Colour 64..127 from a squared distance to the eye: 64 + D >> 23, 63 at most, so near parts
// are dark and far ones bright.
constexpr uint8_t shadeOfSquaredDistance(uint32_t d)
{
    const uint32_t shade = d >> 23;
    return static_cast<uint8_t>(64 + (shade >= 64 ? 63 : shade));
}

// The squares and their sum wrap in 32 unsigned bits.
constexpr uint8_t shadeColour(int32_t viewX, int32_t viewY, int32_t depth)
{
    const auto x = static_cast<uint32_t>(viewX);
    const auto y = static_cast<uint32_t>(viewY);
    const auto z = static_cast<uint32_t>(depth);
    return shadeOfSquaredDistance(x * x + y * y + z * z);
}

struct TransformedVertex {
    int32_t screenX = 0;
    int32_t screenY = 0;
    int32_t viewX = 0; // after the two rotations
    int32_t viewY = 0;
    int32_t depth = 0; // z after the rotations plus viewDistance
};

struct NormalVector {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

class ObjectRenderer {
public:
    explicit ObjectRenderer(ShowState& state);
    ObjectRenderer(const ObjectRenderer&) = delete;
    ObjectRenderer& operator=(const ObjectRenderer&) = delete;

    void loadObject(int n); // 1..5; any other n loads and draws nothing
    void drawObject(int n);

    // The same for any model within the capacities (1000 vertices, 666 faces).
    void loadModel(const ObjectModel& model);
    void drawModel(const ObjectModel& model);

    // Facing test, depth keys, sort and painting far to near; called by drawModel.
    void renderFaces();

    std::array<FaceVertices, kMaxFaces> FaceList{};
    int faceListCount = 0;
    std::array<TransformedVertex, kMaxVertices> TransformedVertices{};
    int transformedVertexCount = 0;
    std::array<NormalVector, kMaxFaces> TransformedNormals{};
    int transformedNormalCount = 0;
    std::array<FaceVertices, kMaxFaces> VisibleFaces{};
    int visibleFaceCount = 0;
    std::array<int32_t, kMaxFaces> DepthKeys{};
    std::array<int32_t, kMaxFaces> DrawOrder{}; // places in VisibleFaces, nearest first
    int drawOrderCount = 0;

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("FaceList", self.FaceList);
        v("faceListCount", self.faceListCount);
        v("TransformedVertices", self.TransformedVertices);
        v("transformedVertexCount", self.transformedVertexCount);
        v("TransformedNormals", self.TransformedNormals);
        v("transformedNormalCount", self.transformedNormalCount);
        v("VisibleFaces", self.VisibleFaces);
        v("visibleFaceCount", self.visibleFaceCount);
        v("DepthKeys", self.DepthKeys);
        v("DrawOrder", self.DrawOrder);
        v("drawOrderCount", self.drawOrderCount);
        v("transform", self.transform);
        v("filler", self.filler);
    }

private:
    ViewTransform transform;
    PolygonFiller filler;
};

} // namespace show::vector
