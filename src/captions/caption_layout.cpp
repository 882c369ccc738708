#include "captions/caption_layout.h"

#include "captions/caption_font.h"

#include <algorithm>
#include <cmath>

namespace show::captions {

namespace {

// The bitmap font's capitals run from its cap line (row 2 of the cell) to its baseline (row 10).
constexpr int kCapRows = 9;
// Font pixels of the box round a bitmap caption's text.
constexpr int kBitmapPadding = 2;

struct Metrics {
    int scale = 0;
    double advance = 0;
    double lineHeight = 0;
    double padding = 0; // round the text, each side
    int capHeight = 0;
};

Metrics metricsAt(CaptionFontKind font, int glyphPx)
{
    if (font == CaptionFontKind::Page)
        return {.advance = kCaptionPageAdvanceEm * glyphPx,
                .lineHeight = kCaptionPageLineEm * glyphPx,
                .capHeight = glyphPx};
    const int scale = (glyphPx + kCapRows - 1) / kCapRows;
    return {.scale = scale,
            .advance = double(kCaptionGlyphWidth * scale),
            .lineHeight = double(kCaptionGlyphHeight * scale),
            .padding = double(kBitmapPadding * scale),
            .capHeight = kCapRows * scale};
}

// The glyphs' size for a picture this tall: a share of it, never under the least size.
int glyphPxFor(double pictureHeight, double share)
{
    return std::max(kCaptionLeastGlyphPx,
                    static_cast<int>(std::ceil(pictureHeight * share - 1e-9)));
}

int columnsIn(double width, const Metrics& m)
{
    return std::max(1, static_cast<int>(std::floor((width - 2 * m.padding) / m.advance + 1e-9)));
}

int longestWord(std::string_view text)
{
    int most = 0, run = 0;
    for (const char c : text) {
        run = c == ' ' || c == '\n' ? 0 : run + 1;
        most = std::max(most, run);
    }
    return most;
}

} // namespace

const char* captionPlaceName(CaptionPlace place)
{
    switch (place) {
    case CaptionPlace::Beside:
        return "beside";
    case CaptionPlace::Below:
        return "below";
    case CaptionPlace::Over:
        break;
    }
    return "over";
}

CaptionLayout layOutCaption(const CaptionRoom& room)
{
    const CaptionRect& picture = room.picture;
    CaptionLayout out;
    Metrics m;
    int columns = 0;

    // Beside the picture, at its right, where a column of a few words fits.
    const double besideRoom = room.width - (picture.left + picture.width) - 2 * kCaptionSideGap;
    const int sideGlyph = glyphPxFor(picture.height, kCaptionGlyphShare);
    const Metrics side = metricsAt(room.font, sideGlyph);
    // Under it, where some lines fit above what the room keeps at its foot.
    const double underRoom = room.height - (picture.top + picture.height) - room.footReserve;
    const int wideGlyph = glyphPxFor(picture.height, kCaptionWideGlyphShare);
    const Metrics wide = metricsAt(room.font, wideGlyph);

    if (besideRoom >= kCaptionSideColumns * side.advance + 2 * side.padding) {
        out.place = CaptionPlace::Beside;
        out.box = {picture.left + picture.width + kCaptionSideGap, picture.top,
                   std::min(besideRoom, kCaptionMostSideWidth), picture.height};
        out.glyphPx = sideGlyph;
        m = side;
        columns = columnsIn(out.box.width, m);
    } else if (underRoom >= kCaptionBelowLines * wide.lineHeight) {
        out.place = CaptionPlace::Below;
        out.box = {0, picture.top + picture.height, room.width, underRoom};
        out.glyphPx = wideGlyph;
        m = wide;
        columns = std::min(kCaptionOverColumns, columnsIn(out.box.width, m));
    } else {
        out.place = CaptionPlace::Over;
        out.box = picture;
        out.glyphPx = wideGlyph;
        m = wide;
        // Narrower than the picture, but for a word that needs all of its width.
        columns = std::min(kCaptionOverColumns,
                           std::max(columnsIn(picture.width * kCaptionOverWidthShare, m),
                                    std::min(longestWord(room.text), columnsIn(picture.width, m))));
    }
    out.scale = m.scale;
    out.capHeight = m.capHeight;
    out.advance = m.advance;
    out.lineHeight = m.lineHeight;
    out.columns = columns;
    if (!room.text.empty())
        out.lines = wrapCaption(room.text, columns);
    return out;
}

} // namespace show::captions
