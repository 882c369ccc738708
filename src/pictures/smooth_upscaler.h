// pictures/smooth_upscaler.h - enlarges an 80x60 4-bit frame four times each way with
// straight-line blends between source pixels, shown in the grey ramp at colours 64..124.
// Owns: ShadeTable (built once at start-up) and SmoothGrid (scratch, persisting between calls).
// PictureScenes owns one; the show's start-up builds the table, the smoothed animation scenes
// call smoothUpscale once a frame.
#pragma once

#include "core/show_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace show::pictures {

constexpr int kShadeLevels = 64;                     // levels 0..63
constexpr std::size_t kShadeTableSize = 64 * 64 * 4; // start level x end level x four steps
constexpr int kQuarterWidth = 80;                    // source pixels a row
constexpr int kQuarterHeight = 60;
constexpr std::size_t kQuarterFrameSize = 2400; // 60 rows of 40 bytes, two pixels a byte
constexpr std::size_t kSmoothGridSize = 61 * kScreenWidth;
constexpr uint8_t kSmoothColourBase = 64; // colour 64 + j is the grey (j, j, j)

class SmoothUpscaler {
public:
    // Entry (A, B), at 256A + 4B, holds the four levels stepping from A towards B, the last
    // being B itself and A not among them; each is the floor of the exact value.
    void buildShadeTable();

    // Reads the frame from the first 2400 bytes of FrameBuffer and replaces all of FrameBuffer
    // with its enlargement; the first 4800 bytes of WorkBuffer receive the unpacked pixels.
    void smoothUpscale(ShowState& state);

    const std::array<uint8_t, kShadeTableSize>& shadeTable() const { return ShadeTable; }

    // Saved state (core/state_visiting.h): the table too, for a restore into a show that never
    // started up.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("ShadeTable", self.ShadeTable);
        v("SmoothGrid", self.SmoothGrid);
    }

private:
    std::array<uint8_t, kShadeTableSize> ShadeTable{};
    // Rows 0..59: the source rows after blending across; row 60 and the last four bytes of
    // row 59 are never written and read as level 0.
    std::array<uint8_t, kSmoothGridSize> SmoothGrid{};
};

} // namespace show::pictures
