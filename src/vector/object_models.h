// vector/object_models.h - the five solids of the object scenes, as constant data.
// Owns: ObjectModels (four capital letters, C, O, U and A, and a cross) and the flat outlines
// they are extruded from. The outlines are the source: the caps' triangles, the side faces and
// the inward face normals are derived from them when the program is compiled. The object
// renderer reads the models; tests read the outlines to check the solids against them; the
// chapters of an export name the object scenes after the solids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace show::vector {

constexpr int kObjectCount = 5;
constexpr int32_t kNormalLength = 6554;

// One point of an outline in the x-z plane; drawn with x to the right and z up, an outer loop
// runs clockwise and a hole's loop counter-clockwise.
struct OutlinePoint {
    int32_t x = 0;
    int32_t z = 0;
};

struct ObjectOutline {
    std::span<const OutlinePoint> points; // the outer loop, then the hole's loop if any
    std::size_t outerCount = 0;           // points of the outer loop
    int32_t thickness = 0;                // h: the outline is extruded along y from 0 to h
};

using FaceVertices = std::array<int32_t, 3>; // vertex numbers in stored order

// Vertices 0..n-1 are the outline at y = 0, n..2n-1 the same at y = h. Faces: the cap at y = 0,
// two side triangles for each outline edge, the cap at y = h. Each normal points into the solid
// and has length 6554.
struct ObjectModel {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    std::span<const int32_t> X; // vertexCount vertex x, then faceCount normal x
    std::span<const int32_t> Y;
    std::span<const int32_t> Z;
    std::span<const FaceVertices> faces;
};

// n = 1..5; nullptr for any other n.
const ObjectModel* objectModel(int n);
const ObjectOutline* objectOutline(int n);
// What solid n is, as a viewer names it ("Letter C", "Cross"); empty for any other n.
std::string_view objectName(int n);

} // namespace show::vector
