/*
 * Turns timed captions into subtitle text for the part of the show a video covers. writeSubtitles
 * times the captions, finds the frames that part renders, has subtitleCues cut and shift the
 * captions to them, and writes what formatSubtitles makes of the cues. The format, SRT or WebVTT,
 * decides the header, the decimal separator and the escaping.
 */
#include "export/subtitles.h"

#include "export/output_formats.h"

#include "captions/caption_font.h"
#include "export/frame_writers.h"

#include <algorithm>
#include <cstdio>

namespace show::exporting {

// 3725042 ms gives 01:02:05,042 in SRT. Hours are not wrapped and simply grow past two digits;
// even the largest ms fits in the buffer.
std::string subtitleTimestamp(uint64_t ms, SubtitleFormat format)
{
    char text[32];
    const char separator = format == SubtitleFormat::Srt ? ',' : '.';
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu%c%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60), separator,
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::vector<SubtitleCue> subtitleCues(std::span<const captions::Caption> captions,
                                      const captions::ShowClock& clock, uint64_t firstFrame,
                                      uint64_t endFrame)
{
    // Rounded down, each cue's times stay within the frames it belongs to.
    auto ms = [&](uint64_t frame) { return clock.videoMs(firstFrame, frame); };
    std::vector<SubtitleCue> cues;
    for (const captions::Caption& c : captions) {
        // Frame ranges exclude their end. A caption on frames 100 to 200 in a video of 150 to 400
        // becomes 150 to 200, timed from frame 150.
        const uint64_t from = std::max(c.firstFrame, firstFrame);
        const uint64_t to = std::min(c.endFrame, endFrame);
        // Drops captions wholly outside the video, and empty ones.
        if (from >= to)
            continue;
        cues.push_back({.startMs = ms(from),
                        .endMs = ms(to),
                        .text = captions::wrapCaption(c.text, captions::kSubtitleColumns)});
    }
    return cues;
}

std::optional<SubtitleFormat> subtitleFormatOf(const std::string& path)
{
    const exporting::OutputFormat* format =
        exporting::outputFormatOf(path, exporting::OutputKind::Subtitles);
    if (!format)
        return std::nullopt;
    return format->writer == exporting::OutputWriter::WebVtt ? SubtitleFormat::WebVtt
                                                             : SubtitleFormat::Srt;
}

// Cues are numbered from 1 in both formats. Without cues, WebVTT still gets its header and SRT is
// an empty string.
std::string formatSubtitles(std::span<const SubtitleCue> cues, SubtitleFormat format)
{
    std::string out = format == SubtitleFormat::WebVtt ? "WEBVTT\n\n" : "";
    int number = 0;
    for (const SubtitleCue& cue : cues) {
        out += std::to_string(++number) + '\n';
        out += subtitleTimestamp(cue.startMs, format) + " --> " +
               subtitleTimestamp(cue.endMs, format) + '\n';
        // WebVTT reads these three characters as markup, so they are escaped; SRT text goes out as
        // it is.
        if (format == SubtitleFormat::WebVtt) {
            for (char c : cue.text) {
                if (c == '&')
                    out += "&amp;";
                else if (c == '<')
                    out += "&lt;";
                else if (c == '>')
                    out += "&gt;";
                else
                    out += c;
            }
        } else {
            out += cue.text;
        }
        // The blank line ends the cue, so a blank line inside its text would cut it short.
        out += "\n\n";
    }
    return out;
}

std::size_t writeSubtitles(const std::string& path, const Options& options,
                           const captions::ShowClock& clock)
{
    // A path with neither subtitle extension gets SRT.
    const auto format = subtitleFormatOf(path).value_or(SubtitleFormat::Srt);
    const auto captions = captions::timedCaptions(clock, captions::englishCaptions());
    // Without an end tick the range runs to the show's last tick.
    const auto frames = captions::renderedFrames(clock, options.startTick(),
                                                 options.endTick.value_or(kLastShowTick));
    const auto cues = subtitleCues(captions, clock, frames.first, frames.end);
    writeTextFile(path, formatSubtitles(cues, format), "subtitles");
    return cues.size();
}

} // namespace show::exporting
