// captions/caption_layout.h - where a caption goes and how large its glyphs are, beside, under
// or over the picture.
// Owns: the captions' layout rule, a plain function of the room (a window, a page's stage), the
// picture's place in it and the caption's text. The glyphs follow the picture (at least 2.5% of
// its height, never under 14 px); the caption stands in the room beside the picture where a
// column fits, else under it where some lines fit, over the picture's foot only where neither
// does. The picture is placed first and never moves for a caption. The window and the page both
// lay their captions out with it: the window with the captions' bitmap font (caption_font.h),
// the page with its own text in CSS pixels.
#pragma once

#include <string>
#include <string_view>

namespace show::captions {

// A rectangle of the room, in its pixels (a window's output pixels, a page's CSS pixels).
struct CaptionRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CaptionRect&) const = default;
};

enum class CaptionPlace { Beside, Below, Over };
const char* captionPlaceName(CaptionPlace place); // "beside", "below", "over"

// What the glyphs are drawn with. Bitmap: the captions' own font, in whole multiples of its
// pixels, its capitals at least the asked size tall. Page: a proportional font of the asked
// size (CSS px), its characters about half as wide and its lines 1.3 times as tall.
enum class CaptionFontKind { Bitmap, Page };

struct CaptionRoom {
    double width = 0;
    double height = 0;
    CaptionRect picture;
    double footReserve = 0; // kept free at the room's foot (the page's status line)
    CaptionFontKind font = CaptionFontKind::Bitmap;
    std::string_view text; // the caption, rewrapped to the box (none: not wrapped)
};

struct CaptionLayout {
    CaptionPlace place = CaptionPlace::Over;
    CaptionRect box;    // where the caption stands; the picture's own box when over it
    int glyphPx = 0;    // the size asked of the glyphs (the page's font size)
    int scale = 0;      // Bitmap: output pixels per font pixel; Page: 0
    int capHeight = 0;  // Bitmap: the capitals' height as drawn; Page: the font size
    double advance = 0; // a character's width (Page: about), in the room's pixels
    double lineHeight = 0;
    int columns = 0;   // characters a line of the box holds
    std::string lines; // the text wrapped to `columns`
};

// The rule's figures.
constexpr double kCaptionGlyphShare = 0.025;    // of the picture's height, beside it
constexpr double kCaptionWideGlyphShare = 0.03; // under and over it, where lines run wide
constexpr int kCaptionLeastGlyphPx = 14;
constexpr double kCaptionSideGap = 16; // between the picture and a column beside it
constexpr double kCaptionMostSideWidth = 480;
constexpr int kCaptionSideColumns = 13;         // a column beside holds this many characters
constexpr int kCaptionBelowLines = 4;           // the room under holds this many lines
constexpr int kCaptionOverColumns = 42;         // lines over the picture are no wider
constexpr double kCaptionOverWidthShare = 0.92; // nor wider than this much of the picture
// The page's font: a character about half its size wide, its lines 1.3 times its size apart.
constexpr double kCaptionPageAdvanceEm = 0.5;
constexpr double kCaptionPageLineEm = 1.3;

CaptionLayout layOutCaption(const CaptionRoom& room);

} // namespace show::captions
