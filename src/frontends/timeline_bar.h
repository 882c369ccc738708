// frontends/timeline_bar.h - the bar a viewer seeks with, over the foot of the picture, and the
// preview of the moment under the pointer above it.
// Owns: nothing past a call: where the bar lies on the picture as the window or page shows it
// (at most its bottom eighth; a caption over the picture's foot stands above it), its picture (the
// Timeline's runs as segments, the position, the time, the tick and the scene) as RGBA for a
// front end to lay over the scaled picture, and the tick a click on it means; where a preview
// stands above it, and its picture (the reduced picture of that tick, its time and its
// chapter). The show's own picture, screenshots and renders never carry either.
#pragma once

#include "live/previewer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace show::frontends {

struct TimelineBarLayout {
    int x = 0, y = 0, width = 0, height = 0;    // the bar, in window pixels
    int trackX = 0, trackY = 0, trackWidth = 0; // the runs' track inside it
    int trackHeight = 0;
    int textScale = 1; // font pixels per window pixel
};

// pictureX .. pictureHeight: where the scaled picture lies in the window, in window pixels.
TimelineBarLayout layoutTimelineBar(int pictureX, int pictureY, int pictureWidth,
                                    int pictureHeight);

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

// The tick whose preview a pointer at window pixel (x, y) asks for: on the bar, or anywhere
// along it while a drag that started on it goes on; nothing elsewhere.
std::optional<uint32_t> previewTickAt(const TimelineBarLayout& layout, int x, int y, bool dragging);

// A preview: the picture of a tick reduced kPreviewReduction times (a quarter of the show's
// size), shown at the window's whole multiple of the picture, framed, with its time and its
// chapter's title under it, standing above the bar at the pointer and within the picture.
struct PreviewLayout {
    int x = 0, y = 0, width = 0, height = 0; // the box, in window pixels
    int pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0; // the picture in it
    int scale = 1; // window pixels per pixel of the reduced picture
    int textScale = 1;
};
// pictureScale: window pixels per pixel of the show's picture (its whole part).
PreviewLayout layoutPreview(const TimelineBarLayout& bar, int pointerX, int pictureScale);
// Opaque. rgb: the reduced picture, packed RGB, (kPictureWidth / kPreviewReduction) x
// (kPictureHeight / kPreviewReduction) pixels.
TimelineBarImage drawPreview(const PreviewLayout& layout, std::span<const uint8_t> rgb,
                             uint32_t tick, double tickRateHz, std::string_view title);

} // namespace show::frontends
