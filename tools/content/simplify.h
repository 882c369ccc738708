// tools/content/simplify.h - makes a picture or frame cheaper to compress when it does not fit
// the room the index leaves it: posterizes, aligns and merges short runs, one step at a time.
// Owns nothing; the content generator calls it with growing steps until the image fits.
#pragma once

#include "pictures/data_file.h"

#include <cstdint>
#include <vector>

namespace show::tools {

constexpr int kSimplifySteps = 10;

// The image after `step` (1..kSimplifySteps) simplifications; the last step leaves one flat
// value, which always fits. Step 0 returns the image unchanged.
std::vector<uint8_t> simplifyImage(pictures::ImageKind kind, const std::vector<uint8_t>& image,
                                   int step);

} // namespace show::tools
