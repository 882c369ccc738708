// export/subtitles.h - the English captions as the subtitles of a video: cues, SRT and WebVTT.
// Owns: nothing. The cues come from the captions' timing (captions/captions.h); --subtitles
// writes them as a file, and a render puts them in its video as a stream.
#pragma once

#include "captions/captions.h"
#include "state/run_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace show::exporting {

// A cue of a subtitle file, in milliseconds from the start of the video.
struct SubtitleCue {
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    std::string text;
};

// The cues of a video made of the retraces firstFrame .. endFrame - 1 (its frame 0 is
// firstFrame): captions outside it are left out, those across its ends cut at them. A
// cue's times are those of the first frame showing it and of the first frame that no longer
// does, rounded down to the millisecond, so that a player shows it on exactly those frames.
// The text is rewrapped to kSubtitleColumns, a new line after each gap.
std::vector<SubtitleCue> subtitleCues(std::span<const captions::Caption> captions,
                                      const captions::ShowClock& clock, uint64_t firstFrame,
                                      uint64_t endFrame);

enum class SubtitleFormat { Srt, WebVtt };
// By the file's extension (.srt or .vtt, any case); nothing for any other.
std::optional<SubtitleFormat> subtitleFormatOf(const std::string& path);
std::string formatSubtitles(std::span<const SubtitleCue> cues, SubtitleFormat format);
// HH:MM:SS,mmm (SRT) or HH:MM:SS.mmm (WebVTT).
std::string subtitleTimestamp(uint64_t ms, SubtitleFormat format);

// The English captions of the part of the show the options cut (--start, --end), timed as a
// render of that part shows them, in the subtitle format of the path's extension. Returns the
// number of cues written.
std::size_t writeSubtitles(const std::string& path, const Options& options,
                           const captions::ShowClock& clock);

} // namespace show::exporting
