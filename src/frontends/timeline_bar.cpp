#include "frontends/timeline_bar.h"

#include "captions/caption_font.h"
#include "show/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace show::frontends {

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

constexpr Rgba Backdrop{0, 0, 0, 170};
constexpr Rgba RunAhead[2] = {{86, 86, 100, 230}, {120, 120, 138, 230}};
constexpr Rgba RunPlayed[2] = {{52, 120, 210, 255}, {84, 152, 240, 255}};
constexpr Rgba Marker{255, 255, 255, 255};
constexpr Rgba Ink{235, 235, 235, 255};

void fill(TimelineBarImage& image, int x0, int y0, int w, int h, Rgba c)
{
    const int x1 = std::min(image.width, x0 + w), y1 = std::min(image.height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x) {
            uint8_t* p = &image.rgba[4 * (static_cast<std::size_t>(y) * image.width + x)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
}

void text(TimelineBarImage& image, int x, int y, const std::string& s, int scale)
{
    for (char ch : s) {
        const CaptionGlyph& glyph = captionGlyph(ch);
        for (int row = 0; row < kCaptionGlyphHeight; ++row)
            for (int col = 0; col < kCaptionGlyphWidth; ++col)
                if (glyph[row] & (0x80 >> col))
                    fill(image, x + col * scale, y + row * scale, scale, scale, Ink);
        x += kCaptionGlyphWidth * scale;
    }
}

int trackXOf(const TimelineBarLayout& l, uint32_t tick)
{
    return l.trackX +
           static_cast<int>(static_cast<int64_t>(tick) * l.trackWidth / (kLastShowTick + 1));
}

} // namespace

TimelineBarLayout layoutTimelineBar(int windowWidth, int windowHeight)
{
    TimelineBarLayout l;
    l.textScale = windowHeight >= 1440 ? 2 : 1;
    l.width = windowWidth;
    l.height = std::min(windowHeight / 8, 44 * l.textScale);
    l.x = 0;
    l.y = windowHeight - l.height;
    const int margin = 8 * l.textScale;
    l.trackX = margin;
    l.trackWidth = std::max(1, windowWidth - 2 * margin);
    l.trackHeight = std::max(2, l.height / 4);
    l.trackY = l.y + l.height - l.trackHeight - std::max(1, l.height / 8);
    return l;
}

TimelineBarImage drawTimelineBar(const TimelineBarLayout& l, uint32_t tick, uint32_t scene,
                                 double tickRateHz)
{
    TimelineBarImage image;
    image.width = l.width;
    image.height = l.height;
    image.rgba.assign(4 * static_cast<std::size_t>(l.width) * l.height, 0);
    fill(image, 0, 0, l.width, l.height, Backdrop);
    const int trackTop = l.trackY - l.y;
    const int at = trackXOf(l, tick);
    for (std::size_t i = 0; i < TimelineRuns.size(); ++i) {
        const auto& run = TimelineRuns[i];
        const int x0 = trackXOf(l, run.firstTick);
        const int x1 = std::max(x0 + 1, trackXOf(l, run.lastTick + 1u) - 1); // a gap between runs
        const int split = std::clamp(at, x0, x1);
        fill(image, x0, trackTop, split - x0, l.trackHeight, RunPlayed[i % 2]);
        fill(image, split, trackTop, x1 - split, l.trackHeight, RunAhead[i % 2]);
    }
    const int markerWidth = 2 * l.textScale;
    fill(image, at - markerWidth / 2, trackTop - l.trackHeight / 2, markerWidth, 2 * l.trackHeight,
         Marker);

    const double seconds = tickRateHz > 0 ? tick / tickRateHz : 0;
    const double total = tickRateHz > 0 ? kLastShowTick / tickRateHz : 0;
    char label[96];
    std::snprintf(label, sizeof label, "%d:%04.1f / %d:%04.1f   tick %u   scene %u",
                  static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0),
                  static_cast<int>(total) / 60, std::fmod(total, 60.0), tick, scene);
    const int textHeight = kCaptionGlyphHeight * l.textScale;
    const int textY = std::max(0, (trackTop - l.trackHeight / 2 - textHeight) / 2);
    if (textY + textHeight <= trackTop)
        text(image, l.trackX, textY, label, l.textScale);
    return image;
}

uint32_t timelineTickAtX(const TimelineBarLayout& l, int x)
{
    const int64_t offset = std::clamp(x - l.trackX, 0, l.trackWidth);
    return static_cast<uint32_t>(
        std::min<int64_t>(kLastShowTick, offset * (kLastShowTick + 1) / l.trackWidth));
}

std::optional<uint32_t> timelineTickAt(const TimelineBarLayout& l, int x, int y)
{
    if (y < l.y || y >= l.y + l.height || x < l.x || x >= l.x + l.width)
        return std::nullopt;
    return timelineTickAtX(l, x);
}

} // namespace show::frontends
