// The storyboard: one cell per chapter, whose picture is the offline picture of its tick reduced
// four times (each pixel the mean of a 4x4 block), and under it its chapter's start.
#include "export/storyboard.h"

#include "captions/caption_font.h"
#include "export/chapters.h"
#include "export/offline_render.h"

#include "tests/content_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace show::exporting {
namespace {

using fixture::contentOptions;
using fixture::reducedQuarter;

TEST(Storyboard, CellsAreTheOfflinePicturesOfTheirTicksWithTheirTimes)
{
    const Storyboard board = makeStoryboard(contentOptions());
    const auto chapters = exporting::showChapters(captions::englishCaptions());
    ASSERT_EQ(board.cells.size(), chapters.size());
    ASSERT_EQ(board.pictureWidth, 80);
    ASSERT_EQ(board.pictureHeight, 60);
    ASSERT_EQ(board.rgb.size(), static_cast<std::size_t>(board.width) * board.height * 3);

    Options offline = contentOptions();
    offline.framesDir = "unused";
    for (const auto& chapter : chapters)
        offline.atTicks.push_back(chapter.pictureTick);
    OfflineRun run(offline);
    ASSERT_EQ(run.run(), 0);
    ASSERT_EQ(run.captured().size(), chapters.size());

    const double rateHz = 1193182.0 / 19274; // the timer as the show programs it
    auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * board.width + x) * 3;
        return std::vector<uint8_t>(board.rgb.begin() + at, board.rgb.begin() + at + 3);
    };
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const StoryboardCell& cell = board.cells[i];
        SCOPED_TRACE(chapters[i].title);
        EXPECT_EQ(cell.tick, chapters[i].pictureTick);
        ASSERT_LE(cell.x + 80, board.width);
        ASSERT_LE(cell.textY + captions::kCaptionGlyphHeight, board.height);
        const std::vector<uint8_t> expected = reducedQuarter(run.captured()[i].rgb());
        std::size_t differing = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const std::vector<uint8_t> got = pixel(cell.x + x, cell.y + y);
                for (int c = 0; c < 3; ++c)
                    differing += got[c] != expected[(static_cast<std::size_t>(y) * 80 + x) * 3 + c];
            }
        EXPECT_EQ(differing, 0u) << "of the picture's components differ from the offline ones";

        // The time, m:ss.s rounded down, in the captions' glyphs centred under the picture: the
        // pixels of a glyph's bits take the ink, the others not.
        const double seconds = chapters[i].firstTick / rateHz;
        const int tenths = static_cast<int>(seconds * 10 + 1e-9);
        char time[16];
        std::snprintf(time, sizeof time, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
        EXPECT_EQ(cell.time, time);
        const std::string text = time;
        const int left = cell.x + 40 - static_cast<int>(text.size()) * 4;
        std::vector<uint8_t> ink; // the colour of the first glyph's first pixel
        for (int row = 0; row < captions::kCaptionGlyphHeight && ink.empty(); ++row)
            for (int col = 0; col < captions::kCaptionGlyphWidth && ink.empty(); ++col)
                if (captions::captionGlyph(text[0])[row] & (0x80 >> col))
                    ink = pixel(left + col, cell.textY + row);
        std::size_t wrong = 0;
        for (std::size_t ch = 0; ch < text.size(); ++ch) {
            const auto& glyph = captions::captionGlyph(text[ch]);
            for (int row = 0; row < captions::kCaptionGlyphHeight; ++row)
                for (int col = 0; col < captions::kCaptionGlyphWidth; ++col) {
                    const bool set = glyph[row] & (0x80 >> col);
                    const int x = left + static_cast<int>(ch) * 8 + col;
                    wrong += set != (pixel(x, cell.textY + row) == ink);
                }
        }
        EXPECT_EQ(wrong, 0u) << "pixels of the time '" << text << "' are not its glyphs";
    }
}

} // namespace
} // namespace show::exporting
