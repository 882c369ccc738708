/*
 * Formats the polled core's display clock with two decimals, such as "59.94 Hz, locked", or gives
 * empty text without a core.
 */
#include "frontends/live_core_port.h"

#include <cstdio>

namespace show::frontends {

std::string LiveCorePort::displayClock() const
{
    if (!core)
        return "";
    const live::DisplayClockChoice& clock = core->displayClock();
    char text[64];
    std::snprintf(text, sizeof text, "%.2f Hz%s", clock.hz, clock.locked ? ", locked" : "");
    return text;
}

} // namespace show::frontends
