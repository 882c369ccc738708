/*
 * Draws in plain integer arithmetic: a sine table, an integer square root, hashed noise, a small
 * random generator and a canvas of int pixels. Each shape is cut into horizontal spans, and
 * fillRect clips every span to the canvas, so shapes may hang over the edges. When a drawing is
 * finished, packNibbles turns it into two pixels per byte.
 */
#include "content/canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace show::tools {

namespace {

// Bhaskara's rational approximation of the sine on a half turn of 128 steps, good to 0.2%.
constexpr int halfTurnSine4096(int u)
{
    // At the quarter turn u = 64, p is 4096 and the result is 4 * 4096 * 4096 / 16384 = 4096, the
    // exact peak. At u = 32 it gives 2891, where the true sine gives 2896.
    const int64_t p = static_cast<int64_t>(u) * (128 - u);
    return static_cast<int>(4 * p * 4096 / (20480 - p));
}

constexpr std::array<int16_t, 256> buildSineTable()
{
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<int16_t>(i < 128 ? halfTurnSine4096(i) : -halfTurnSine4096(i - 128));
    return table;
}

constexpr std::array<int16_t, 256> SineTable = buildSineTable();
static_assert(SineTable[0] == 0 && SineTable[64] == 4096 && SineTable[192] == -4096);

} // namespace

int sin4096(int angle)
{
    // A turn has 256 steps. The unsigned cast and the mask wrap any angle, so -64 reads entry 192
    // and gives -4096.
    return SineTable[static_cast<uint32_t>(angle) & 255];
}

int cos4096(int angle)
{
    return sin4096(angle + 64);
}

int isqrt(int64_t value)
{
    if (value <= 0)
        return 0;
    int64_t r = 0;
    // Finds the root one binary digit at a time, starting at the largest power of four not above
    // the value. For 10, bit 4 leaves 6 with r = 4, then bit 1 leaves 1 with r = 3, the
    // rounded-down root.
    int64_t bit = int64_t{1} << 62;
    while (bit > value)
        bit >>= 2;
    while (bit != 0) {
        if (value >= r + bit) {
            value -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return static_cast<int>(r);
}

uint32_t hash2(int x, int y, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
                 static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h & 0xFFFF;
}

int valueNoise(int x, int y, int cell, uint32_t seed)
{
    // Rounds down for negative coordinates too, so that fx and fy stay in 0..cell-1. With cell 8,
    // x = -1 lies in cell -1 at fx = 7; plain division would put it in cell 0.
    const int cx = x >= 0 ? x / cell : (x - cell + 1) / cell;
    const int cy = y >= 0 ? y / cell : (y - cell + 1) / cell;
    const int fx = x - cx * cell;
    const int fy = y - cy * cell;
    const int a = static_cast<int>(hash2(cx, cy, seed) >> 4);
    const int b = static_cast<int>(hash2(cx + 1, cy, seed) >> 4);
    const int c = static_cast<int>(hash2(cx, cy + 1, seed) >> 4);
    const int d = static_cast<int>(hash2(cx + 1, cy + 1, seed) >> 4);
    const int top = a + (b - a) * fx / cell;
    const int bottom = c + (d - c) * fx / cell;
    return top + (bottom - top) * fy / cell;
}

uint32_t Random::next()
{
    // A state of zero would stay zero for good, so the seed must not be zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Canvas::Canvas(int width, int height, int fillValue)
    : w(width), h(height), pixels(static_cast<std::size_t>(width) * height, fillValue)
{
}

void Canvas::set(int x, int y, int v)
{
    if (x >= 0 && y >= 0 && x < w && y < h)
        pixels[static_cast<std::size_t>(y) * w + x] = v;
}

void Canvas::fill(int v)
{
    std::fill(pixels.begin(), pixels.end(), v);
}

void Canvas::fillRect(int x0, int y0, int x1, int y1, int v)
{
    // Both ends are inclusive. A rectangle wholly outside ends up with its start after its end and
    // draws nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w - 1);
    y1 = std::min(y1, h - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            pixels[static_cast<std::size_t>(y) * w + x] = v;
}

void Canvas::fillEllipse(int cx, int cy, int rx, int ry, int v)
{
    if (rx < 0 || ry < 0)
        return;
    // A flat ellipse is a single row; the formula below would divide by zero.
    if (ry == 0) {
        fillRect(cx - rx, cy, cx + rx, cy, v);
        return;
    }
    const int64_t rx2 = static_cast<int64_t>(rx) * rx;
    const int64_t ry2 = static_cast<int64_t>(ry) * ry;
    for (int dy = -ry; dy <= ry; ++dy) {
        // Half width of the row: rx * sqrt(1 - dy^2 / ry^2).
        const int half = isqrt(rx2 * (ry2 - static_cast<int64_t>(dy) * dy) / ry2);
        fillRect(cx - half, cy + dy, cx + half, cy + dy, v);
    }
}

void Canvas::fillPolygon(std::span<const Point> corners16, int v)
{
    if (corners16.size() < 3)
        return;
    std::vector<int> crossings;
    for (int y = 0; y < h; ++y) {
        const int sampleY = y * 16 + 8; // the middle of the pixel row
        crossings.clear();
        for (std::size_t i = 0; i < corners16.size(); ++i) {
            const Point a = corners16[i];
            const Point b = corners16[(i + 1) % corners16.size()];
            // Counts an edge when just one of its ends is at or above the sample line. A corner
            // shared by two edges is thus not counted twice, and level edges drop out before the
            // division by b.y - a.y.
            if ((a.y <= sampleY) == (b.y <= sampleY))
                continue;
            const int64_t x = a.x + static_cast<int64_t>(b.x - a.x) * (sampleY - a.y) / (b.y - a.y);
            crossings.push_back(static_cast<int>(x));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are taken in pairs, entering and leaving. Crossings at 16 and 48 fill
        // pixels 1 and 2, whose centres are at 24 and 40.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centres lie between the two crossings.
            const int x0 = (crossings[i] - 8 + 15) / 16;
            const int x1 = (crossings[i + 1] - 8) / 16;
            fillRect(x0, y, x1, y, v);
        }
    }
}

void Canvas::thickLine(int x0, int y0, int x1, int y1, int r, int v)
{
    // One step per pixel of the longer axis leaves no gaps; the minimum of 1 avoids dividing by
    // zero when both ends coincide.
    const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int i = 0; i <= steps; ++i)
        fillEllipse(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, r, r, v);
}

std::vector<uint8_t> packNibbles(const Canvas& canvas)
{
    // The width must be even, as each byte takes the pixel at x and its right neighbour, the left
    // one in the high nibble.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(canvas.width() / 2) * canvas.height());
    std::size_t out = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); x += 2) {
            const int left = std::clamp(canvas.at(x, y), 0, 15);
            const int right = std::clamp(canvas.at(x + 1, y), 0, 15);
            bytes[out++] = static_cast<uint8_t>(left << 4 | right);
        }
    return bytes;
}

} // namespace show::tools
