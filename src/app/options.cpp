#include "app/options.h"

#include "export/frame_writers.h"
#include "frontends/viewer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace show {

namespace {

bool parseTicks(const std::string& text, std::vector<uint32_t>& out)
{
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            return false;
        out.push_back(value);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return !out.empty();
}

bool hasExtension(const std::string& path, const std::string& ext)
{
    std::string own = std::filesystem::path(path).extension().string();
    std::transform(own.begin(), own.end(), own.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return own == ext;
}

} // namespace

std::string usageText()
{
    return R"(Usage: show [OPTION]...
Plays the show in a window, from "data" and "eek2.mod" in the current directory
(where it has none, the ones installed with the program). Escape, or closing the
window, ends it. The volume, mute, captions and full screen are kept for the next
run (in $XDG_CONFIG_HOME/show/viewer.conf); the options below win over them.

  --data FILE        the pictures file (default: data)
  --module FILE      the music module (default: eek2.mod)
  --fullscreen       play full screen
  --scale N          window size N x 320x240 (default 3); with --render, upscale
                     the video N times (nearest neighbour; default 4 for .mp4 and
                     .mkv, 1 for the others)
  --smooth           sharp-bilinear scaling at window sizes that are no whole multiple
  --loop             start the show again after its last tick instead of ending
  --start T          begin at tick T, at the start of scene N with sN (s14), or
                     at a time of the show (1:02.5, 90s, 1:00), in exactly the
                     state the show has there
  --paused           open paused at the start tick, with its picture on screen
  --captions         show the English captions of the Finnish text pages (C toggles)
  --end T            with --render, --audio, --frames, --subtitles or --chapters:
                     stop at T (a tick, sN or a time, as --start takes)
  --volume N         play the sound at N% (0..100)
  --silent           no sound card: the show runs silent
  --display-rate R   what clocks the display's retrace: screen (the default live:
                     the screen's refresh where it is a whole multiple of a rate
                     within 1% of the registers' 59.71 Hz, such as 60, 59.94, 120
                     or 240 Hz, else the registers' rate), vga (always the
                     registers' rate; the default offline), or a rate in Hz such as
                     60 (with --render: a video of exactly 60 frames a second)
  --render FILE      render the whole show to a video file instead of playing it:
                     .y4m is written directly (4:4:4), other extensions through
                     ffmpeg, with the sound: .mp4 and .mkv as H.264, 4:2:0 (High
                     profile, plays everywhere) at even scales and 4:4:4 at odd
                     ones; .webm as lossless VP9; the English captions go in as a
                     subtitle stream
  --subtitles FILE   write the English captions of the text pages as FILE.srt or
                     FILE.vtt, timed to the show (and to --start and --end)
  --chapters FILE    write the show's chapters, one a line (start time, title),
                     timed to the show (and to --start and --end); --render puts
                     them into .mp4, .mkv and .webm files
  --storyboard FILE  write FILE.png: a small picture of each chapter of the whole
                     show in a grid, each with its time
  --frames DIR       write PNG pictures DIR/tick-NNNNN.png of the ticks given by --at
  --at T1,T2,...     the ticks (0..11000) to picture with --frames: each picture is
                     the one on screen at the first retrace at or after that tick
  --audio FILE       write the show's sound to a file (renders offline): .wav, or
                     through ffmpeg .mp3, .flac, .ogg or .opus
  --trace FILE       write one line per drawn frame: frame, tick, scene, animFrame
                     and the angles
  --music-trace FILE write one line per module tick of the music player
  --stats            at the end of a live show, print the time to the first
                     frame, the frames shown, CPU time, peak memory, the times of the
                     seeks and of the previews over the timeline bar, the display
                     clock and how evenly the pictures reached the screen, and the
                     sound's underruns and its distance from the picture; while it
                     plays, "show: paused at tick N" each time it stands still
  --help             show this help
  --version          print the version and the licence

Keys while the show plays:
)" + frontends::bindingsHelp();
}

ParsedOptions parseOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    Options& o = parsed.options;
    bool screenAsked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--smooth") {
            o.smooth = true;
        } else if (a == "--loop") {
            o.loop = true;
        } else if (a == "--paused") {
            o.startPaused = true;
        } else if (a == "--captions") {
            o.captions = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--start") {
            if (!value(o.start))
                return parsed;
            if (!parseStart(o.start)) {
                parsed.error = "--start takes a tick 0..11000, sN for scene N (0..48) or a time "
                               "such as 1:02.5 or 90s (up to 2:57.6)";
                return parsed;
            }
        } else if (a == "--volume") {
            std::string text;
            if (!value(text))
                return parsed;
            uint32_t n = 0;
            if (!parseNumber(text, n) || n > 100) {
                parsed.error = "--volume takes a percentage 0..100";
                return parsed;
            }
            o.volume = static_cast<int>(n);
        } else if (a == "--end") {
            std::string text;
            if (!value(text))
                return parsed;
            // A tick past the last is still an end (the whole show).
            uint32_t n = 0;
            if (const auto end = parseStart(text))
                o.endTick = *end;
            else if (parseNumber(text, n))
                o.endTick = n;
            else {
                parsed.error = "--end takes a tick, sN or a time such as 1:02.5 or 90s";
                return parsed;
            }
        } else if (a == "--scale") {
            std::string text;
            if (!value(text))
                return parsed;
            uint32_t n = 0;
            if (!parseNumber(text, n) || n < 1 || n > 16) {
                parsed.error = "--scale takes a whole number 1..16";
                return parsed;
            }
            o.scale = static_cast<int>(n);
        } else if (a == "--display-rate") {
            std::string text;
            if (!value(text))
                return parsed;
            const auto rate = parseDisplayRate(text);
            if (!rate) {
                parsed.error = "--display-rate takes vga, screen or a rate in Hz like 60 or 59.94 "
                               "(10..500, at most two decimals)";
                return parsed;
            }
            o.displayRate = *rate;
            screenAsked = rate->kind == DisplayRate::Kind::Screen;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--data") {
            if (!value(o.dataPath))
                return parsed;
        } else if (a == "--module") {
            if (!value(o.modulePath))
                return parsed;
        } else if (a == "--render") {
            if (!value(o.renderPath))
                return parsed;
        } else if (a == "--frames") {
            if (!value(o.framesDir))
                return parsed;
        } else if (a == "--trace") {
            if (!value(o.tracePath))
                return parsed;
        } else if (a == "--audio") {
            if (!value(o.audioPath))
                return parsed;
            if (!hasExtension(o.audioPath, ".wav") && !exporting::isEncodedSoundName(o.audioPath)) {
                parsed.error = "--audio writes .wav, .mp3, .flac, .ogg or .opus files";
                return parsed;
            }
        } else if (a == "--music-trace") {
            if (!value(o.musicTracePath))
                return parsed;
        } else if (a == "--subtitles") {
            if (!value(o.subtitlesPath))
                return parsed;
            const auto dot = o.subtitlesPath.rfind('.');
            const std::string ext = dot == std::string::npos ? "" : o.subtitlesPath.substr(dot);
            if (ext != ".srt" && ext != ".vtt") {
                parsed.error = "--subtitles takes a FILE.srt or FILE.vtt";
                return parsed;
            }
        } else if (a == "--chapters") {
            if (!value(o.chaptersPath))
                return parsed;
        } else if (a == "--storyboard") {
            if (!value(o.storyboardPath))
                return parsed;
            if (!hasExtension(o.storyboardPath, ".png")) {
                parsed.error = "--storyboard writes a FILE.png";
                return parsed;
            }
        } else if (a == "--at") {
            std::string ticks;
            if (!value(ticks))
                return parsed;
            if (!parseTicks(ticks, o.atTicks)) {
                parsed.error = "--at takes ticks separated by commas, like 100,2500";
                return parsed;
            }
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    // The storyboard is of the whole show: --end cuts the others only.
    const bool cuttable = !o.renderPath.empty() || !o.audioPath.empty() || !o.framesDir.empty() ||
                          !o.subtitlesPath.empty() || !o.chaptersPath.empty();
    if (o.endTick && !cuttable)
        parsed.error = "--end needs --render, --audio, --frames, --subtitles or --chapters";
    else if (o.endTick && *o.endTick <= o.startTick())
        parsed.error = "--end must come after --start";
    else if (!o.framesDir.empty() && o.atTicks.empty())
        parsed.error = "--frames needs --at with the ticks to picture";
    else if (o.framesDir.empty() && !o.atTicks.empty())
        parsed.error = "--at needs --frames DIR";
    else if (screenAsked && o.offline())
        parsed.error = "--display-rate screen needs the live window; offline, give vga or a rate "
                       "in Hz";
    return parsed;
}

} // namespace show
