// vector/fixed_point.h - 32-bit integer arithmetic as the vector code defines it.
// Owns: nothing; helpers for the 3D maths, the fillers, the renderer and the ribbon.
// Products, sums and quotients wrap in 32 bits like the machine's registers do, so inputs past
// the stated limits give the register's result rather than undefined behaviour. Right shifts of
// signed values are arithmetic throughout (C++20 defines them so).
#pragma once

#include <cstdint>

namespace show::vector {

constexpr int32_t mul32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

constexpr int32_t add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Signed division rounding toward zero; b must not be 0. The one overflowing quotient,
// INT32_MIN / -1, wraps to INT32_MIN.
constexpr int32_t div32(int32_t a, int32_t b)
{
    if (b == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

static_assert(div32(-256, 600) == 0 && div32(-7, 2) == -3);
static_assert((-1 >> 11) == -1 && (-2048 >> 11) == -1);

} // namespace show::vector
