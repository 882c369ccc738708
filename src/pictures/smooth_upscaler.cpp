#include "pictures/smooth_upscaler.h"

#include <cstring>

namespace show::pictures {

void SmoothUpscaler::buildShadeTable()
{
    std::size_t out = 0;
    for (int start = 0; start < kShadeLevels; ++start) {
        for (int end = 0; end < kShadeLevels; ++end) {
            // 8.8 fixed point: a quarter of the difference; the 16-bit sum wraps, so a
            // negative step borrows through the fraction and the integer byte is the floor.
            const auto step = static_cast<uint16_t>((end - start) * 64);
            auto level = static_cast<uint16_t>(start << 8);
            for (int k = 0; k < 4; ++k) {
                level = static_cast<uint16_t>(level + step);
                ShadeTable[out++] = static_cast<uint8_t>(level >> 8);
            }
        }
    }
}

void SmoothUpscaler::smoothUpscale(ShowState& state)
{
    uint8_t* const frame = state.FrameBuffer.data();
    uint8_t* const pixels = state.WorkBuffer.data();
    for (std::size_t i = 0; i < kQuarterFrameSize; ++i) {
        pixels[2 * i] = static_cast<uint8_t>(frame[i] >> 4);
        pixels[2 * i + 1] = static_cast<uint8_t>(frame[i] & 0x0F);
    }

    // The pixel sequence runs on from one row into the next, so a row's last four grid bytes
    // blend its last pixel towards the next row's first. A 4-bit value v is level 4v, whose
    // entry lies at 256 * 4v + 4 * 4v.
    constexpr int kPixelCount = kQuarterWidth * kQuarterHeight;
    const uint8_t* const shades = ShadeTable.data();
    uint8_t* const grid = SmoothGrid.data();
    for (int i = 0; i + 1 < kPixelCount; ++i) {
        const std::size_t entry =
            (std::size_t{pixels[i]} << 10) + (std::size_t{pixels[i + 1]} << 4);
        std::memcpy(grid + 4 * i, shades + entry, 4);
    }

    // Every grid level comes from the table and so is 0..63: the lookups stay inside it.
    for (int r = 0; r < kQuarterHeight; ++r) {
        const uint8_t* top = grid + r * kScreenWidth;
        const uint8_t* bottom = top + kScreenWidth;
        uint8_t* out = frame + 4 * r * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint8_t* entry =
                shades + (std::size_t{top[x]} << 8) + (std::size_t{bottom[x]} << 2);
            out[x] = static_cast<uint8_t>(kSmoothColourBase + entry[0]);
            out[x + kScreenWidth] = static_cast<uint8_t>(kSmoothColourBase + entry[1]);
            out[x + 2 * kScreenWidth] = static_cast<uint8_t>(kSmoothColourBase + entry[2]);
            out[x + 3 * kScreenWidth] = static_cast<uint8_t>(kSmoothColourBase + entry[3]);
        }
    }
}

} // namespace show::pictures
