// music/module_trace.h - one record per module tick of what the player has just played.
// Owns nothing. The pattern player fills a record after every module tick and hands it to the
// trace hook on Music; the entry point writes formatModuleTickTrace lines to --music-trace.
#pragma once

#include "music/song.h"

#include <array>
#include <cstdint>
#include <string>

namespace show::music {

struct ChannelTrace {
    uint16_t sample = 0; // 1..31, 0 before the first
    uint16_t period = 0;
    uint16_t volume = 0; // 0..63
};

struct ModuleTickTrace {
    uint16_t position = 0; // order position of the pattern playing
    uint16_t pattern = 0;
    uint16_t row = 0;       // row playing, 0..63
    uint16_t tickInRow = 0; // 0 on the row's own tick
    uint16_t speed = 0;
    int channelCount = 0;
    std::array<ChannelTrace, kMaxChannels> channels{};
};

// "pos 0 pat 3 row 12 tick 0 speed 6 | 1 428 63 | 0 0 0 | ..." : each channel's sample,
// period and volume, channel 0 first.
std::string formatModuleTickTrace(const ModuleTickTrace& trace);

} // namespace show::music
