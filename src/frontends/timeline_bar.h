// frontends/timeline_bar.h - the bar a viewer seeks with, over the bottom of the window or page.
// Owns: nothing past a call: where the bar lies in a window (at most its bottom eighth), its
// picture (the Timeline's runs as segments, the position, the time, the tick and the scene) as
// RGBA for a front end to lay over the scaled picture, and the tick a click on it means. The
// show's own picture, screenshots and renders never carry it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace show::frontends {

struct TimelineBarLayout {
    int x = 0, y = 0, width = 0, height = 0;    // the bar, in window pixels
    int trackX = 0, trackY = 0, trackWidth = 0; // the runs' track inside it
    int trackHeight = 0;
    int textScale = 1; // font pixels per window pixel
};

TimelineBarLayout layoutTimelineBar(int windowWidth, int windowHeight);

// RGBA bytes, rows from the top, layout.width x layout.height.
struct TimelineBarImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// tickRateHz: the timer's rate, which turns ticks into the show's time.
TimelineBarImage drawTimelineBar(const TimelineBarLayout& layout, uint32_t tick, uint32_t scene,
                                 double tickRateHz);

// The tick a click at window pixel (x, y) seeks to; nothing outside the bar.
std::optional<uint32_t> timelineTickAt(const TimelineBarLayout& layout, int x, int y);
// The same for a drag that started on the bar: any height, clamped to the track's ends.
uint32_t timelineTickAtX(const TimelineBarLayout& layout, int x);

} // namespace show::frontends
