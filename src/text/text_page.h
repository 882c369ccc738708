// text/text_page.h - draws a page of text into FrameBuffer, over whatever is there.
// Owns: nothing that changes; the set pixels of each glyph are listed once, at compile time.
// The picture and text scene kinds call drawTextPage once a frame, after the background.
#pragma once

#include "core/show_state.h"
#include "text/text_pages.h"

namespace show::text {

constexpr int kCellWidth = 18;  // pixels a character column
constexpr int kCellHeight = 20; // pixels a text row
constexpr int kTextTop = 1;     // pixel row 0 is never written
constexpr uint8_t kShadowColour = 0;

// Every set font pixel becomes a 2x2 block in state.textColour with a 2x2 shadow of colour 0
// two pixels right and one down, text winning over shadow within a glyph. A pixel at x
// 320 or more lands at the start of the next pixel row; one that would fall past the end of
// FrameBuffer is dropped. A page number outside 0..23 draws nothing.
void drawTextPage(ShowState& state, int page);
// The same for any 12 rows of 18 codes.
void drawTextCodes(ShowState& state, const TextPage& codes);

} // namespace show::text
