// platform/pixel_lanes.h - the inner loops over a picture's pixels: into and out of the VGA's
// four planes, and palette indices through per-component colour tables (video frames, PNGs,
// screenshots).
// Owns nothing. The VGA and the frame writers call it; a caller takes the widest lanes the
// processor has (widestPixelLanes) or names narrower ones, which give the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show::platform {

// Three tables of 256 entries: the value of each colour component for each palette index.
using ComponentTables = std::array<std::array<uint8_t, 256>, 3>;

enum class PixelLanes {
    Portable, // one pixel at a time
    Vbmi,     // 64 pixels at a time, by AVX-512 byte permutes (x86 processors that have them)
};

// The widest lanes this processor runs.
PixelLanes widestPixelLanes();

// One plane per component: plane c gets tables[c][indices[i]] at i.
void lookUpPlanes(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                  std::array<uint8_t*, 3> planes, PixelLanes lanes);
// Packed: three bytes a pixel, component 0 first.
void lookUpPacked(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                  uint8_t* packed, PixelLanes lanes);

// Whether two runs of count bytes are the same (memcmp's answer, faster where the C library's
// compares a byte at a time, as WebAssembly's does).
bool sameBytes(const uint8_t* a, const uint8_t* b, std::size_t count);

// out[i] = src[4 * i] for i < count: one plane's bytes of unchained pixels.
void gatherEveryFourth(const uint8_t* src, std::size_t count, uint8_t* out, PixelLanes lanes);
// out[4 * i + p] = planes[p][i] for i < count: unchained pixels from their planes.
void interleaveFour(std::array<const uint8_t*, 4> planes, std::size_t count, uint8_t* out,
                    PixelLanes lanes);

} // namespace show::platform
