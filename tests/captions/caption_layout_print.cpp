// caption-layout-print: the captions' layout rule for the page's font, for the page's own rule
// (web/layout.mjs) to be held to it. Each line of stdin holds a room and the picture in it,
// "WIDTH HEIGHT LEFT TOP PICTURE_WIDTH PICTURE_HEIGHT FOOT_RESERVE"; each line of stdout the
// caption's place, box and font size as JSON. --constants prints the rule's figures instead, as
// the show's module hands them to the page.
#include "captions/caption_layout.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace show::captions;
    if (argc > 1 && std::strcmp(argv[1], "--constants") == 0) {
        std::printf("{\"glyphShare\": %.17g, \"wideGlyphShare\": %.17g, \"leastGlyphPx\": %d, "
                    "\"sideGap\": %.17g, \"mostSideWidth\": %.17g, \"sideColumns\": %d, "
                    "\"belowLines\": %d, \"advanceEm\": %.17g, \"lineEm\": %.17g}\n",
                    kCaptionGlyphShare, kCaptionWideGlyphShare, kCaptionLeastGlyphPx,
                    kCaptionSideGap, kCaptionMostSideWidth, kCaptionSideColumns, kCaptionBelowLines,
                    kCaptionPageAdvanceEm, kCaptionPageLineEm);
        return 0;
    }
    double w, h, left, top, pw, ph, foot;
    while (std::scanf("%lf %lf %lf %lf %lf %lf %lf", &w, &h, &left, &top, &pw, &ph, &foot) == 7) {
        const CaptionLayout l = layOutCaption({.width = w,
                                               .height = h,
                                               .picture = {left, top, pw, ph},
                                               .footReserve = foot,
                                               .font = CaptionFontKind::Page,
                                               .text = {}});
        std::printf("{\"place\": \"%s\", \"left\": %.17g, \"top\": %.17g, \"width\": %.17g, "
                    "\"height\": %.17g, \"fontSize\": %d}\n",
                    captionPlaceName(l.place), l.box.left, l.box.top, l.box.width, l.box.height,
                    l.glyphPx);
    }
    return 0;
}
