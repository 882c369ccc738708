/*
 * Plays the show once offline and copies one reduced picture per chapter into a grid, with the
 * chapter's start time below it. makeStoryboard fixes the sheet's size from the chapter count,
 * fills it with the backdrop, then for each chapter runs the show on to its tick, scans out the
 * screen, renders it through the stage and pastes picture and label into the cell. writeStoryboard
 * saves the result as a PNG.
 */
#include "export/storyboard.h"

#include "captions/caption_font.h"
#include "export/chapters.h"
#include "export/frame_writers.h"
#include "picture/picture_stage.h"
#include "platform/scan_out.h"
#include "state/offline_show.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace show::exporting {

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb Backdrop{18, 18, 22};
constexpr Rgb Ink{225, 225, 225};

} // namespace

Storyboard makeStoryboard(const Options& options)
{
    const auto chapters = showChapters(captions::englishCaptions());
    Storyboard board;
    // A scale of zero or less counts as 1.
    const int scale = std::max(1, options.scale);
    // Multiplying before dividing keeps the precision: 320 at scale 3 gives 240 pixels, where
    // dividing last matters for any width that 4 does not divide.
    board.pictureWidth = kScreenWidth * scale / kStoryboardReduction;
    board.pictureHeight = kScreenHeight * scale / kStoryboardReduction;
    picture::Stage stage(options.look, {kScreenWidth, kScreenHeight},
                         {board.pictureWidth, board.pictureHeight}, options.crt);
    const int cellWidth = board.pictureWidth + 2 * kStoryboardPadding;
    // Three paddings: above the picture, between it and its time, and below the time.
    const int cellHeight =
        board.pictureHeight + captions::kCaptionGlyphHeight + 3 * kStoryboardPadding;
    // Rounds up so that a part-filled last row gets its space: 9 chapters in 8 columns make (9 +
    // 7) / 8 = 2 rows.
    const int rows =
        static_cast<int>((chapters.size() + kStoryboardColumns - 1) / kStoryboardColumns);
    board.width = kStoryboardColumns * cellWidth;
    board.height = rows * cellHeight;
    board.rgb.resize(static_cast<std::size_t>(board.width) * board.height * 3);
    for (std::size_t i = 0; i < board.rgb.size(); i += 3)
        std::memcpy(&board.rgb[i], Backdrop.data(), 3);

    // One pass through the show, stopping at each picture's tick in turn (they come in order).
    OfflineShow run(options);
    run.startUp();
    const double rateHz = run.machine.pit.rateHz();
    std::vector<uint8_t> indices(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    std::vector<uint8_t> picture;
    std::vector<uint8_t> label;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        StoryboardCell cell;
        cell.tick = chapters[i].pictureTick;
        // At scale 1 a cell is 80 + 2 * 4 = 88 pixels wide, so chapter 9 (column 1, row 1) has its
        // picture at x = 92.
        cell.x = static_cast<int>(i % kStoryboardColumns) * cellWidth + kStoryboardPadding;
        cell.y = static_cast<int>(i / kStoryboardColumns) * cellHeight + kStoryboardPadding;
        cell.textY = cell.y + board.pictureHeight + kStoryboardPadding;
        // The label is the chapter's first tick in seconds, while the picture comes from
        // pictureTick, which may be another moment.
        cell.time = showTime(chapters[i].firstTick / rateHz);
        if (!run.runTo(cell.tick))
            throw std::logic_error("the show ended before tick " + std::to_string(cell.tick));
        run.machine.vga.scanOut(indices);
        stage.render(indices, platform::dacColours(run.machine.vga), picture);
        // Sheet and picture have different row lengths, so the copy goes row by row, each side
        // with its own stride.
        for (int y = 0; y < board.pictureHeight; ++y)
            std::memcpy(
                &board.rgb[(static_cast<std::size_t>(cell.y + y) * board.width + cell.x) * 3],
                &picture[static_cast<std::size_t>(y) * board.pictureWidth * 3],
                static_cast<std::size_t>(board.pictureWidth) * 3);
        // The time in the captions' font: ink on the backdrop, its outline the backdrop too.
        label.assign(static_cast<std::size_t>(board.pictureWidth) * captions::kCaptionGlyphHeight,
                     0);
        captions::drawCaptionIndexed(label, board.pictureWidth, captions::kCaptionGlyphHeight,
                                     board.pictureWidth / 2, 0, cell.time, 1, 1, 0);
        // Zero pixels are skipped, which leaves the backdrop filled in earlier. The label is as
        // wide as the picture, so it cannot run into the next cell.
        for (int y = 0; y < captions::kCaptionGlyphHeight; ++y)
            for (int x = 0; x < board.pictureWidth; ++x)
                if (label[static_cast<std::size_t>(y) * board.pictureWidth + x])
                    std::memcpy(&board.rgb[(static_cast<std::size_t>(cell.textY + y) * board.width +
                                            cell.x + x) *
                                           3],
                                Ink.data(), 3);
        board.cells.push_back(std::move(cell));
    }
    return board;
}

void writeStoryboard(const std::string& path, const Options& options)
{
    // The sheet is complete before the file is opened, so a show that fails to start leaves an
    // existing file at path untouched.
    const Storyboard board = makeStoryboard(options);
    std::string error;
    if (!writePng(path, board.rgb, board.width, board.height, error))
        throw OutputError(error);
}

} // namespace show::exporting
