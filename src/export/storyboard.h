// export/storyboard.h - one picture of the whole show: a small picture of each chapter in a
// grid, each with its time.
// Owns: nothing past a call. The pictures are the offline ones at each chapter's pictureTick,
// taken in one pass of an offline show of its own that presents and mixes nothing, reduced
// kStoryboardReduction times and scaled --scale times by the picture stage in the look asked
// for; under each stands its chapter's start. --storyboard writes it as a PNG.
#pragma once

#include "state/run_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace show::exporting {

constexpr int kStoryboardReduction = 4; // 320x240 pictures as 80x60 (at --scale 1)
constexpr int kStoryboardColumns = 8;
constexpr int kStoryboardPadding = 4; // pixels round a cell's picture and under its time

struct StoryboardCell {
    uint32_t tick = 0; // the picture's: the offline picture of this tick, reduced
    int x = 0, y = 0;  // its picture's top left corner
    int textY = 0;     // the top of its time, centred under the picture
    std::string time;  // its chapter's start, m:ss.s
};

struct Storyboard {
    int width = 0;
    int height = 0;
    int pictureWidth = 0, pictureHeight = 0; // of each cell
    std::vector<uint8_t> rgb;                // packed RGB, rows from the top
    std::vector<StoryboardCell> cells;       // one per chapter, in Timeline order
};

// The storyboard of the show the options name (their files; the whole show whatever the cut).
// Throws StartupError as the show does.
Storyboard makeStoryboard(const Options& options);
// Writes it to path as a PNG; throws OutputError.
void writeStoryboard(const std::string& path, const Options& options);

} // namespace show::exporting
