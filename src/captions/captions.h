// captions/captions.h - English captions of the 24 text pages, and when each is on screen.
// Owns: nothing that changes. The texts are the embedded file src/captions/captions_en.txt; the
// cues come from the Timeline and the scene table; ShowClock puts them on the retraces and in
// the machine time of one machine. The front ends look up the caption of the picture they show
// and draw it beside that picture, never into it; export/subtitles writes subtitle files and
// streams from the same cues.
#pragma once

#include "platform/vga.h"
#include "show/scene_table.h"
#include "show/timeline.h"
#include "text/text_pages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show::platform {
class Machine;
}

namespace show {
struct Options;
}

namespace show::captions {

constexpr int kCaptionCount = text::kPageCount;
constexpr uint32_t kTicksAfterShow = kLastShowTick + 1; // the first tick past the Timeline

// The captions file as the build embedded it.
std::string_view englishCaptionFile();

// The English text of each page in page order: its lines separated by '\n', with an empty line
// where the file has a blank one (a gap on the page; subtitles start a new line there).
using CaptionTexts = std::array<std::string, kCaptionCount>;

struct ParsedCaptions {
    CaptionTexts texts;
    std::string error; // not empty: the first thing wrong, with its line number
};
// Reads the captions file format (see the file's head): every page once, in order, printable
// ASCII only. Blank lines within a caption become one empty line; those round it are dropped.
ParsedCaptions parseCaptions(std::string_view file);
// The embedded captions; throws std::logic_error if the embedded file is malformed (the
// tests make sure it is not).
CaptionTexts englishCaptions();

// When a page is on screen, in ticks of the scene clock: the picture drawn at showTick t shows
// the page while firstTick <= t < endTick. The page's scene starts it; the first later scene
// that draws something ends it (scenes that draw nothing leave the page standing), or the end
// of the Timeline.
struct CaptionTicks {
    int page = 0;
    uint8_t scene = 0;
    uint32_t firstTick = 0;
    uint32_t endTick = 0;
};

namespace detail {
constexpr bool showsPage(const Scene& s)
{
    return s.kind == SceneKind::PictureText || s.kind == SceneKind::ImageText ||
           s.kind == SceneKind::TextOnBlack;
}
} // namespace detail

// The cues of the 24 pages, in Timeline order (which is also page order).
constexpr std::array<CaptionTicks, kCaptionCount> captionTicks()
{
    std::array<CaptionTicks, kCaptionCount> cues{};
    int count = 0;
    for (std::size_t r = 0; r < TimelineRuns.size(); ++r) {
        const Scene& scene = SceneTable[TimelineRuns[r].scene];
        if (!detail::showsPage(scene) || count == kCaptionCount)
            continue;
        CaptionTicks& cue = cues[count++];
        cue.page = scene.page;
        cue.scene = TimelineRuns[r].scene;
        cue.firstTick = TimelineRuns[r].firstTick;
        cue.endTick = kTicksAfterShow;
        for (std::size_t next = r + 1; next < TimelineRuns.size(); ++next) {
            if (SceneTable[TimelineRuns[next].scene].kind != SceneKind::Nothing) {
                cue.endTick = TimelineRuns[next].firstTick;
                break;
            }
        }
    }
    return cues;
}

// The page whose caption belongs to the picture drawn at showTick `tick`, if any.
constexpr std::optional<int> captionPageAtTick(uint32_t tick)
{
    for (const auto& cue : captionTicks())
        if (tick >= cue.firstTick && tick < cue.endTick)
            return cue.page;
    return std::nullopt;
}

// How the show's ticks fall on the display's retraces on one machine. The show loop reads
// showTick just after a retrace starts, draws, and the display takes the new page at the next
// retrace: the picture drawn after the retrace of frame f is on screen from frame f + 1.
struct ShowClock {
    uint64_t modeEpochNs = 0;       // machine time of the show's mode set: frame 0 counts from it
    uint64_t sceneClockStartNs = 0; // machine time the timer took the show's rate: tick 0
    uint32_t timerDivisor = 0;
    platform::VgaGeometry display; // the show's 320x240 mode

    // Machine time at which showTick becomes `tick`.
    uint64_t tickNs(uint32_t tick) const;
    // Machine time of the start of frame `frame`'s retrace.
    uint64_t retraceNs(uint64_t frame) const;
    // The first retrace after which the show loop reads a showTick of `tick` or more.
    uint64_t firstFrameReading(uint32_t tick) const;
    // The first frame on screen that was drawn at showTick `tick` or later.
    uint64_t firstFrameShowing(uint32_t tick) const { return firstFrameReading(tick) + 1; }
    // Seconds of a video of the retraces from `fromFrame` on, at the start of `frame`.
    double videoSeconds(uint64_t fromFrame, uint64_t frame) const;
    // The same in milliseconds, rounded down: a time a player puts on exactly that frame (a
    // frame lasts 16.7 ms).
    uint64_t videoMs(uint64_t fromFrame, uint64_t frame) const;

    // The clock of a machine whose show has started its scene clock, read while showTick is
    // `showTick` and the timer holds still (the offline machine, or the live one paused).
    static ShowClock of(const platform::Machine& machine, uint32_t showTick);
};

// The clock of the show on the offline machine: its start-up run once, without the show loop.
// Throws StartupError as the show does.
ShowClock offlineShowClock(const Options& options);

// A caption with its times on one machine's display.
struct Caption {
    int page = 0;
    std::string text; // English, lines separated by '\n'
    uint32_t firstTick = 0;
    uint32_t endTick = 0;
    uint64_t firstFrame = 0; // on screen at the retraces firstFrame .. endFrame - 1
    uint64_t endFrame = 0;
    uint64_t firstNs = 0; // machine time of the retraces of firstFrame and endFrame
    uint64_t endNs = 0;
};

// The 24 captions in Timeline order, timed by the clock.
std::vector<Caption> timedCaptions(const ShowClock& clock, const CaptionTexts& texts);
// The caption on screen at the retrace of `frame`, if any.
const Caption* captionAtFrame(std::span<const Caption> captions, uint64_t frame);

// Subtitle lines are rewrapped to this width, the usual one of subtitles: a page's short lines
// stacked up would cover the picture.
constexpr int kSubtitleColumns = 42;

// The retraces a render of the ticks startTick..endTick writes: from the first retrace at which
// the show has reached startTick to the one at which it has reached endTick (or, at the end of
// the Timeline, the last one before the show leaves its mode). End exclusive.
struct VideoFrames {
    uint64_t first = 0;
    uint64_t end = 0;
};
VideoFrames renderedFrames(const ShowClock& clock, uint32_t startTick, uint32_t endTick);

} // namespace show::captions
