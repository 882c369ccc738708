// platform/palette_lookup.h - palette indices through per-component colour tables: the inner
// loop of every picture the back ends write (video frames, PNGs, screenshots).
// Owns nothing. The frame writers call it; a caller picks the lanes once (widestPixelLanes) and
// may name narrower ones, which give the same bytes.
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

} // namespace show::platform
