// vector/trig_tables.h - the 256-step sine and cosine tables of the 3D maths.
// Owns: SinTable and CosTable, constant data computed at compile time. Read by the rotations,
// the ribbon's sway and the ribbon's ring corners.
#pragma once

#include <array>
#include <cstdint>

namespace show::vector {

namespace detail {

// sin(x) for 0 <= x <= pi/2 by its series; evaluated by the compiler only.
constexpr double quarterSine(double x)
{
    double term = x;
    double sum = x;
    for (int k = 1; k < 14; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

constexpr int32_t roundNearest(double v)
{
    return v >= 0 ? static_cast<int32_t>(v + 0.5) : -static_cast<int32_t>(-v + 0.5);
}

// 2048 sin(2 pi i / 256) rounded to nearest; no entry falls on a half.
constexpr std::array<int32_t, 256> buildSinTable()
{
    constexpr double Pi = 3.14159265358979323846;
    std::array<int32_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const int inHalf = i % 128;
        const int quarter = inHalf <= 64 ? inHalf : 128 - inHalf;
        const double s = quarterSine(2 * Pi * quarter / 256);
        table[i] = roundNearest(i < 128 ? 2048 * s : -2048 * s);
    }
    return table;
}

constexpr std::array<int32_t, 256> buildCosTable(const std::array<int32_t, 256>& sine)
{
    std::array<int32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = sine[(i + 64) % 256];
    return table;
}

} // namespace detail

// 2048 = 1.0; index = angle, 256 steps a turn.
constexpr std::array<int32_t, 256> SinTable = detail::buildSinTable();
constexpr std::array<int32_t, 256> CosTable = detail::buildCosTable(SinTable);

static_assert(SinTable[0] == 0 && SinTable[32] == 1448 && SinTable[64] == 2048 &&
              SinTable[128] == 0 && SinTable[192] == -2048);
static_assert(CosTable[0] == 2048 && CosTable[64] == 0 && CosTable[128] == -2048);

} // namespace show::vector
