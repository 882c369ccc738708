// tools/content/animations.h - the generated animations: eight 160x120 ones in 16 greys and
// three 80x60 ones that the show smooths up to full screen.
// Owns nothing; the content generator calls it for every frame of an animation resource.
#pragma once

#include <cstdint>
#include <vector>

namespace show::tools {

// The decoded bytes (a HalfResFrame or a QuarterResFrame) of frame `frame` of `resource`.
std::vector<uint8_t> drawAnimationFrame(int resource, int frame);

} // namespace show::tools
