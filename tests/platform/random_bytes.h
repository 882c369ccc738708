// Bytes from a seeded generator, for the platform tests' pictures and planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace show::platform {

inline std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

} // namespace show::platform
