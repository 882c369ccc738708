#include "vector/polygon_filler.h"

#include <algorithm>

namespace show::vector {

namespace {

// One edge from `from` to `to` (from.y <= to.y) into an x table and, when colours is not null,
// a colour table. The x accumulator has a 32-bit integer part and an 8-bit fraction (kept in 64
// bits here); the colour accumulator is 8.8 in 16 bits, its integer part wrapping modulo 256.
// The step is added before each store, so row y0 + k holds k + 1 steps. Rows above the target
// are skipped by starting the accumulators k steps on, which gives the same wrapped values as
// stepping there one row at a time.
template <int32_t Rows, int32_t Width>
void walkEdge(const TriangleVertex& from, const TriangleVertex& to, int32_t* xs, uint8_t* colours)
{
    const int64_t y0 = from.y;
    const int64_t dy = static_cast<int64_t>(to.y) - y0;
    int64_t xStep = 0;
    int32_t colourStep = 0;
    if (dy != 0) {
        xStep = (static_cast<int64_t>(to.x) - from.x) * 256 / dy;
        colourStep = static_cast<int32_t>((int64_t{to.colour} - from.colour) * 256 / dy);
    }
    const int64_t lastRow = dy == 0 ? y0 : y0 + dy - 1;
    const int64_t firstStored = std::max<int64_t>(y0, 0);
    const int64_t lastStored = std::min<int64_t>(lastRow, Rows - 1);
    if (firstStored > lastStored)
        return;
    const int64_t steps = firstStored - y0 + (dy == 0 ? 0 : 1);
    int64_t x = static_cast<int64_t>(from.x) * 256 + steps * xStep;
    auto colour = static_cast<uint16_t>(from.colour * 256 + steps * colourStep);
    for (int64_t row = firstStored; row <= lastStored; ++row) {
        xs[row] = static_cast<int32_t>(std::clamp<int64_t>(x >> 8, 0, Width - 1));
        if (colours)
            colours[row] = static_cast<uint8_t>(colour >> 8);
        x += xStep;
        colour = static_cast<uint16_t>(colour + colourStep);
    }
}

} // namespace

PolygonFiller::PolygonFiller(ShowState& s) : state(s) {}

// The show's selection by smallest y with ties in vertex-number order is, for y strictly inside
// +-2,000,000 (the bounds it searches between), a stable sort by y. Vertices outside those
// bounds get their place by y all the same instead of none.
void PolygonFiller::sortTriangleVertices()
{
    std::array<int, 3> places = {0, 1, 2};
    std::stable_sort(places.begin(), places.end(),
                     [this](int a, int b) { return Triangle[a].y < Triangle[b].y; });
    order = {places[0], places[1], places[2]};
}

void PolygonFiller::walkShadedLeft(const TriangleVertex& from, const TriangleVertex& to)
{
    walkEdge<kScreenHeight, kScreenWidth>(from, to, LeftEdgeX.data(), LeftEdgeColour.data());
}

void PolygonFiller::walkShadedRight(const TriangleVertex& from, const TriangleVertex& to)
{
    walkEdge<kScreenHeight, kScreenWidth>(from, to, RightEdgeX.data(), RightEdgeColour.data());
}

void PolygonFiller::walkTranslucentLeft(const TriangleVertex& from, const TriangleVertex& to)
{
    walkEdge<kRibbonImageHeight, kRibbonImageWidth>(from, to, LeftEdgeX.data(), nullptr);
}

void PolygonFiller::walkTranslucentRight(const TriangleVertex& from, const TriangleVertex& to)
{
    walkEdge<kRibbonImageHeight, kRibbonImageWidth>(from, to, RightEdgeX.data(), nullptr);
}

PolygonFiller::RowRange PolygonFiller::rowsToFill(int32_t rows) const
{
    const int32_t top = Triangle[order.top].y;
    const int32_t bottom = Triangle[order.bottom].y;
    const int32_t first = std::max(top, 0);
    if (first > rows - 1 || bottom < 0)
        return {0, 0};
    if (top == bottom) // all three on one row inside the target
        return {first, first + 1};
    return {first, std::min(bottom, rows)};
}

void PolygonFiller::fillShadedTriangle()
{
    sortTriangleVertices();
    const auto [first, end] = rowsToFill(kScreenHeight);
    if (first >= end)
        return;
    const auto& top = Triangle[order.top];
    const auto& middle = Triangle[order.middle];
    const auto& bottom = Triangle[order.bottom];
    walkShadedLeft(top, middle);
    walkShadedLeft(middle, bottom); // its first row overwrites the first edge's last
    walkShadedRight(top, bottom);
    for (int32_t r = first; r < end; ++r) {
        const int32_t left = LeftEdgeX[r];
        const int32_t right = RightEdgeX[r];
        const bool forward = right >= left;
        const int32_t start = forward ? left : right;
        const int32_t count = forward ? right - left : left - right;
        if (count == 0)
            continue;
        const int32_t cs = forward ? LeftEdgeColour[r] : RightEdgeColour[r];
        const int32_t ce = forward ? RightEdgeColour[r] : LeftEdgeColour[r];
        const int32_t step = (ce - cs) * 256 / count;
        auto colour = static_cast<uint16_t>(cs * 256); // 8.8, the high byte is the pixel
        uint8_t* pixel = state.FrameBuffer.data() + RowOffset320[r] + start;
        for (int32_t i = 0; i < count; ++i) {
            colour = static_cast<uint16_t>(colour + step);
            pixel[i] = static_cast<uint8_t>(colour >> 8);
        }
    }
}

void PolygonFiller::fillTranslucentTriangle()
{
    sortTriangleVertices();
    const auto [first, end] = rowsToFill(kRibbonImageHeight);
    if (first >= end)
        return;
    const auto& top = Triangle[order.top];
    const auto& middle = Triangle[order.middle];
    const auto& bottom = Triangle[order.bottom];
    walkTranslucentLeft(top, middle);
    walkTranslucentLeft(middle, bottom);
    walkTranslucentRight(top, bottom);
    const unsigned blend = blendColour;
    for (int32_t r = first; r < end; ++r) {
        const int32_t left = LeftEdgeX[r];
        const int32_t right = RightEdgeX[r];
        const int32_t start = std::min(left, right);
        const int32_t count = std::max(left, right) - start;
        uint8_t* pixel = state.WorkBuffer.data() + RowOffset160[r] + start;
        // Quirk: the sum wraps at 256 before the halving, so values above 127 fall back low.
        for (int32_t i = 0; i < count; ++i)
            pixel[i] = static_cast<uint8_t>(((pixel[i] + blend) & 0xFF) >> 1);
    }
}

} // namespace show::vector
