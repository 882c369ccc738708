/*
 * Builds one line of text from a tick record: the song fields first, then a group of three numbers
 * per channel in use.
 */
#include "music/module_trace.h"

#include <cstdio>

namespace show::music {

std::string formatModuleTickTrace(const ModuleTickTrace& trace)
{
    char text[64];
    std::snprintf(text, sizeof text, "pos %u pat %u row %u tick %u speed %u", trace.position,
                  trace.pattern, trace.row, trace.tickInRow, trace.speed);
    std::string line = text;
    // A count above kMaxChannels is capped, so the loop stays inside the channels array.
    const int count = trace.channelCount < kMaxChannels ? trace.channelCount : kMaxChannels;
    for (int c = 0; c < count; ++c) {
        const ChannelTrace& channel = trace.channels[static_cast<std::size_t>(c)];
        std::snprintf(text, sizeof text, " | %u %u %u", channel.sample, channel.period,
                      channel.volume);
        line += text;
    }
    return line;
}

} // namespace show::music
