// tests/content_fixture.h - what the tests that run the whole show share: the generated
// content's options, and the tests' own reduction of a picture to the quarter size that the
// previews and the storyboard show.
#pragma once

#include "state/run_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace show::fixture {

// The content the build generated (build/content), with sound.
inline Options contentOptions()
{
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    return options;
}

// A 320x240 RGB picture reduced to 80x60: each 4x4 block's mean, rounded to nearest.
inline std::vector<uint8_t> reducedQuarter(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += rgb[((4 * y + dy) * 320 + 4 * x + dx) * 3 + c];
                out.push_back(static_cast<uint8_t>((sum + 8) / 16));
            }
    return out;
}

} // namespace show::fixture
