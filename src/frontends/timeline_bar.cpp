/*
 * Works out where the seek bar and its preview box stand in window pixels, paints both into RGBA
 * images, and turns pointer positions back into ticks. A layout comes first: drawing, hit tests
 * and the preview's own layout read it, so one picture needs one layout throughout. Drawing
 * subtracts the layout's origin, since images start at their own corner. No state is kept between
 * calls.
 */
#include "frontends/timeline_bar.h"

#include "captions/caption_font.h"
#include "core/show_state.h"
#include "export/chapters.h"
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
constexpr Rgba PreviewBackdrop{0, 0, 0, 255};
// Indexed by a run's number modulo 2, so that neighbouring runs differ in tone.
constexpr Rgba RunAhead[2] = {{86, 86, 100, 230}, {120, 120, 138, 230}};
constexpr Rgba RunPlayed[2] = {{52, 120, 210, 255}, {84, 152, 240, 255}};
constexpr Rgba Marker{255, 255, 255, 255};
constexpr Rgba Ink{235, 235, 235, 255};

// Clips to the image, so callers may pass boxes that stick out: x0 = -1 with w = 4 paints columns
// 0 to 2. A width or height of zero or less paints nothing. Pixels are replaced, alpha included,
// not blended, so what is painted later wins.
void fill(TimelineBarImage& image, int x0, int y0, int w, int h, Rgba c)
{
    const int x1 = std::min(image.width, x0 + w), y1 = std::min(image.height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = std::max(0, x0); x < x1; ++x) {
            uint8_t* p = &image.rgba[4 * (static_cast<std::size_t>(y) * image.width + x)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
}

// Draws one glyph cell per byte of the string. The highest bit of a glyph row is its leftmost
// pixel, and a set bit becomes a square of scale x scale. Clear bits leave the background as it
// was.
void text(TimelineBarImage& image, int x, int y, const std::string& s, int scale)
{
    for (char ch : s) {
        const captions::CaptionGlyph& glyph = captions::captionGlyph(ch);
        for (int row = 0; row < captions::kCaptionGlyphHeight; ++row)
            for (int col = 0; col < captions::kCaptionGlyphWidth; ++col)
                if (glyph[row] & (0x80 >> col))
                    fill(image, x + col * scale, y + row * scale, scale, scale, Ink);
        x += captions::kCaptionGlyphWidth * scale;
    }
}

// Dividing by the number of ticks, not by the last tick, keeps the last one inside the track: with
// ticks 0 to 999 on 500 pixels, tick 999 lands at offset 499. The product is taken in 64 bits
// because tick times width can exceed 32.
int trackXOf(const TimelineBarLayout& l, uint32_t tick)
{
    return l.trackX +
           static_cast<int>(static_cast<int64_t>(tick) * l.trackWidth / (kLastShowTick + 1));
}

} // namespace

// For a 1280 x 720 picture at the origin the bar is min(90, 44) = 44 high and starts at y = 676;
// its track is 1264 wide, 11 high and starts at y = 704. The lower limits keep the track's width
// from reaching zero, which timelineTickAtX divides by.
TimelineBarLayout layoutTimelineBar(int pictureX, int pictureY, int pictureWidth, int pictureHeight)
{
    TimelineBarLayout l;
    l.textScale = pictureHeight >= 1440 ? 2 : 1;
    l.width = pictureWidth;
    l.height = std::min(pictureHeight / 8, 44 * l.textScale);
    l.x = pictureX;
    l.y = pictureY + pictureHeight - l.height;
    const int margin = 8 * l.textScale;
    l.trackX = l.x + margin;
    l.trackWidth = std::max(1, pictureWidth - 2 * margin);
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
    // In the image's own pixels, from the bar's left end.
    const int trackTop = l.trackY - l.y;
    const int at = trackXOf(l, tick) - l.x;
    for (std::size_t i = 0; i < TimelineRuns.size(); ++i) {
        const auto& run = TimelineRuns[i];
        const int x0 = trackXOf(l, run.firstTick) - l.x;
        // A run too short to spare the gap still gets one pixel.
        const int x1 = std::max(x0 + 1, trackXOf(l, run.lastTick + 1u) - l.x - 1); // a gap
        // The clamp covers the three cases at once: a run wholly played has its split at x1, one
        // still ahead at x0, and the empty half paints nothing.
        const int split = std::clamp(at, x0, x1);
        fill(image, x0, trackTop, split - x0, l.trackHeight, RunPlayed[i % 2]);
        fill(image, split, trackTop, x1 - split, l.trackHeight, RunAhead[i % 2]);
    }
    // Painted after the runs so that it lies over them, reaching half a track height above and
    // below; fill cuts off what passes the image's foot.
    const int markerWidth = 2 * l.textScale;
    fill(image, at - markerWidth / 2, trackTop - l.trackHeight / 2, markerWidth, 2 * l.trackHeight,
         Marker);

    const double seconds = tickRateHz > 0 ? tick / tickRateHz : 0;
    const double total = tickRateHz > 0 ? kLastShowTick / tickRateHz : 0;
    const std::string label = exporting::showTime(seconds) + " / " + exporting::showTime(total) +
                              "   tick " + std::to_string(tick) + "   scene " +
                              std::to_string(scene);
    const int textHeight = captions::kCaptionGlyphHeight * l.textScale;
    // Centred between the bar's top and the marker's. On a bar too low for the text to end above
    // the track, the label is left out.
    const int textY = std::max(0, (trackTop - l.trackHeight / 2 - textHeight) / 2);
    if (textY + textHeight <= trackTop)
        text(image, l.trackX - l.x, textY, label, l.textScale);
    return image;
}

// Inverse of trackXOf, rounding down. With 1000 ticks on 500 pixels, offset 250 gives tick 500;
// the right end, offset 500, would give 1000 and is held to 999.
uint32_t timelineTickAtX(const TimelineBarLayout& l, int x)
{
    const int64_t offset = std::clamp(x - l.trackX, 0, l.trackWidth);
    return static_cast<uint32_t>(
        std::min<int64_t>(kLastShowTick, offset * (kLastShowTick + 1) / l.trackWidth));
}

// The margins beside the track belong to the bar too: a click there seeks to the track's nearer
// end.
std::optional<uint32_t> timelineTickAt(const TimelineBarLayout& l, int x, int y)
{
    if (y < l.y || y >= l.y + l.height || x < l.x || x >= l.x + l.width)
        return std::nullopt;
    return timelineTickAtX(l, x);
}

std::optional<uint32_t> previewTickAt(const TimelineBarLayout& l, int x, int y, bool dragging)
{
    if (dragging)
        return timelineTickAtX(l, x);
    return timelineTickAt(l, x, y);
}

// The reduced size is divided out before it is scaled, so that each reduced pixel covers a whole
// square and drawPreview's division finds it again.
PreviewLayout layoutPreview(const TimelineBarLayout& bar, int pointerX, int pictureScale)
{
    PreviewLayout p;
    p.textScale = bar.textScale;
    p.scale = std::max(1, pictureScale);
    const int border = p.textScale;
    const int padding = 2 * p.textScale;
    p.pictureWidth = kScreenWidth / live::kPreviewReduction * p.scale;
    p.pictureHeight = kScreenHeight / live::kPreviewReduction * p.scale;
    p.width = p.pictureWidth + 2 * border;
    // Under the picture: its time, then its chapter's title.
    p.height = p.pictureHeight + 2 * border + 2 * captions::kCaptionGlyphHeight * p.textScale +
               2 * padding;
    // Never left of the bar's start, as std::clamp needs its bounds in order; a box wider than the
    // bar then starts at the bar's left edge.
    const int rightmost = std::max(bar.x, bar.x + bar.width - p.width);
    p.x = std::clamp(pointerX - p.width / 2, bar.x, rightmost);
    p.y = bar.y - padding - p.height;
    p.pictureX = p.x + border;
    p.pictureY = p.y + border;
    return p;
}

TimelineBarImage drawPreview(const PreviewLayout& p, std::span<const uint8_t> rgb, uint32_t tick,
                             double tickRateHz, std::string_view title)
{
    TimelineBarImage image;
    image.width = p.width;
    image.height = p.height;
    image.rgba.assign(4 * static_cast<std::size_t>(p.width) * p.height, 0);
    // Opaque, so that a front end can copy it as it is: blending, even at full alpha, may round
    // the picture's colours.
    fill(image, 0, 0, p.width, p.height, PreviewBackdrop);
    const int border = p.pictureX - p.x;
    // A white block under the picture; the picture covers all but its border, which remains as the
    // frame.
    fill(image, 0, 0, p.width, p.pictureHeight + 2 * border, Marker);
    const int w = kScreenWidth / live::kPreviewReduction,
              h = kScreenHeight / live::kPreviewReduction;
    // With fewer bytes than a whole reduced picture nothing is read and the block stays white; the
    // time and title are still drawn.
    for (int y = 0; y < p.pictureHeight && rgb.size() >= static_cast<std::size_t>(w) * h * 3; ++y)
        for (int x = 0; x < p.pictureWidth; ++x) {
            // Repeats source pixels: at scale 3, box rows 0 to 2 read row 0 and rows 3 to 5 read
            // row 1.
            const uint8_t* c = &rgb[(static_cast<std::size_t>(y / p.scale) * w + x / p.scale) * 3];
            uint8_t* out =
                &image.rgba[4 * (static_cast<std::size_t>(y + border) * p.width + x + border)];
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
        }
    // As many characters as fit; a title cut short ends in "...".
    const int columns =
        std::max(0, (p.width - 2 * border) / (captions::kCaptionGlyphWidth * p.textScale));
    std::string name(title);
    // With 20 columns a title of 25 bytes keeps 17 and gains the dots. With three columns or fewer
    // it is dropped altogether.
    if (static_cast<int>(name.size()) > columns) {
        name.resize(static_cast<std::size_t>(std::max(0, columns - 3)));
        if (columns > 3)
            name += "...";
    }
    const std::string time = exporting::showTime(tickRateHz > 0 ? tick / tickRateHz : 0);
    const int lineHeight = captions::kCaptionGlyphHeight * p.textScale;
    const int textTop = p.pictureHeight + 2 * border + p.textScale;
    text(image, border, textTop, time, p.textScale);
    text(image, border, textTop + lineHeight, name, p.textScale);
    return image;
}

} // namespace show::frontends
