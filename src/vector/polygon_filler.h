// vector/polygon_filler.h - the two scanline triangle fillers and their edge tables.
// Owns: Triangle (filled in place by the caller), blendColour, the vertex order and the four
// edge tables. The object renderer draws every face with fillShadedTriangle into FrameBuffer;
// the ribbon draws every ring with fillTranslucentTriangle into the 160x120 image at the start
// of WorkBuffer. Edges step in 8.8 fixed point; clipping is row by row, x is clamped to the
// target, and a span never writes its right end, so the target's last column stays untouched.
#pragma once

#include "core/show_state.h"

#include <array>
#include <cstdint>

namespace show::vector {

constexpr int kRibbonImageWidth = 160;
constexpr int kRibbonImageHeight = 120;

namespace detail {
template <std::size_t N>
constexpr std::array<int32_t, N> rowOffsets(int32_t width)
{
    std::array<int32_t, N> table{};
    for (std::size_t r = 0; r < N; ++r)
        table[r] = static_cast<int32_t>(r) * width;
    return table;
}
} // namespace detail

// Start offsets of pixel rows in FrameBuffer and in a 160-pixel-wide image.
constexpr std::array<int32_t, 240> RowOffset320 = detail::rowOffsets<240>(kScreenWidth);
constexpr std::array<int32_t, 200> RowOffset160 = detail::rowOffsets<200>(kRibbonImageWidth);
static_assert(RowOffset320[239] == 76480 && RowOffset160[119] == 19040);

struct TriangleVertex {
    int32_t x = 0; // screen pixels, x to the right, y downward
    int32_t y = 0;
    uint8_t colour = 0; // used by the shaded filler only

    // Listed, not saved as bytes: the struct has padding.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("x", self.x);
        v("y", self.y);
        v("colour", self.colour);
    }
};

using TriangleVertices = std::array<TriangleVertex, 3>;

// Vertex numbers 0..2 by ascending y; equal y keep their numbering order.
struct VertexOrder {
    int top = 0;
    int middle = 1;
    int bottom = 2;
};

class PolygonFiller {
public:
    explicit PolygonFiller(ShowState& state);
    PolygonFiller(const PolygonFiller&) = delete;
    PolygonFiller& operator=(const PolygonFiller&) = delete;

    void sortTriangleVertices();
    // Colours interpolated from the vertices, into FrameBuffer.
    void fillShadedTriangle();
    // Every pixel p becomes ((p + blendColour) mod 256) / 2, in the WorkBuffer image.
    void fillTranslucentTriangle();

    // Edge walkers: one per table and target. Row y stores the edge at height y + 1.
    void walkShadedLeft(const TriangleVertex& from, const TriangleVertex& to);
    void walkShadedRight(const TriangleVertex& from, const TriangleVertex& to);
    void walkTranslucentLeft(const TriangleVertex& from, const TriangleVertex& to);
    void walkTranslucentRight(const TriangleVertex& from, const TriangleVertex& to);

    TriangleVertices Triangle;
    uint8_t blendColour = 128;
    VertexOrder order;

    // The two sides of the triangle, not its left and right on screen.
    std::array<int32_t, kScreenHeight> LeftEdgeX{};
    std::array<int32_t, kScreenHeight> RightEdgeX{};
    std::array<uint8_t, kScreenHeight> LeftEdgeColour{};
    std::array<uint8_t, kScreenHeight> RightEdgeColour{};

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("Triangle", self.Triangle);
        v("blendColour", self.blendColour);
        v("order", self.order);
        v("LeftEdgeX", self.LeftEdgeX);
        v("RightEdgeX", self.RightEdgeX);
        v("LeftEdgeColour", self.LeftEdgeColour);
        v("RightEdgeColour", self.RightEdgeColour);
    }

private:
    struct RowRange {
        int32_t first;
        int32_t end; // one past the last row
    };
    // Rows to fill in a target of `rows` rows; empty when nothing is drawn.
    RowRange rowsToFill(int32_t rows) const;

    ShowState& state;
};

} // namespace show::vector
