// export/chapters.h - the show's chapters: its natural parts as a viewer names them, and their
// times in a video.
// Owns: nothing that changes. The parts come from the Timeline and the scene kinds: every run
// that starts drawing something new (a text page, an animation, a picture, a solid, a ribbon)
// begins one, and the runs that only clear the screen or draw nothing belong to the part they
// follow. A text page is named by the first words of its English caption, the other scenes by
// their kind (numbered where the show has several). A render writes them into its video as
// ffmpeg metadata, --chapters as a plain list, the storyboard draws a cell for each, and the
// front ends name the moment under the pointer and list them.
#pragma once

#include "captions/captions.h"
#include "state/run_options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show::exporting {

struct Chapter {
    uint32_t firstTick = 0; // the first tick of the run that starts it
    uint32_t endTick = 0;   // the next chapter's first tick, or kTicksAfterShow
    // The tick that stands for it in a picture (the storyboard's cell): the middle of its first
    // run, where an animation is under way and a ribbon has drawn its trail.
    uint32_t pictureTick = 0;
    uint8_t scene = 0;
    std::string title;
};

// A chapter title is at most this many words of its caption; more end in "...".
constexpr int kChapterTitleWords = 8;

// The first words of a caption, on one line: its first paragraph (with the next one when it
// ends in a colon, as "Jesus says:" does), cut after kChapterTitleWords words.
std::string captionTitle(std::string_view caption);

// The chapters of the whole show in Timeline order; the first starts at tick 0 and each ends
// where the next starts.
std::vector<Chapter> showChapters(const captions::CaptionTexts& texts);
// The chapter the picture drawn at showTick `tick` belongs to (the last one for ticks past the
// end); null only for an empty list.
const Chapter* chapterAtTick(std::span<const Chapter> chapters, uint32_t tick);

// A moment of the show as a viewer reads it, m:ss.s (the timeline bar, the storyboard).
std::string showTime(double seconds);

// A chapter of a video, in milliseconds from its start.
struct VideoChapter {
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    std::string title;
};

// The chapters of a video made of the retraces firstFrame .. endFrame - 1: each from the first
// frame showing its first tick (rounded down to the millisecond, as subtitles are) to the next
// one's start, the last to the video's end. Chapters outside the video are left out; the one
// on screen at its first frame starts at 0.
std::vector<VideoChapter> videoChapters(std::span<const Chapter> chapters,
                                        const captions::ShowClock& clock, uint64_t firstFrame,
                                        uint64_t endFrame);

// One line a chapter: its start as HH:MM:SS.mmm, a space, its title.
std::string formatChapterList(std::span<const VideoChapter> chapters);
// ffmpeg's metadata file (FFMETADATA1) with one [CHAPTER] each, in milliseconds.
std::string formatFfmetadata(std::span<const VideoChapter> chapters);

// The chapters of the part of the show the options cut (--start, --end), timed as a render of
// that part shows them.
std::vector<VideoChapter> renderedChapters(const Options& options,
                                           const captions::ShowClock& clock);
// Writes them to path as formatChapterList does; throws OutputError.
void writeChapters(const std::string& path, const Options& options,
                   const captions::ShowClock& clock);

} // namespace show::exporting
