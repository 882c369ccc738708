// state/run_options.h - what one run of the show is asked for: its files, its outputs, where it
// starts and ends, and how it is shown.
// Owns: nothing. The command line (app/options) fills Options; every kind of run reads it.
#pragma once

#include "picture/picture_stage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace show {

// What clocks the virtual display's retrace (--display-rate).
struct DisplayRate {
    enum class Kind {
        Screen,    // live: the screen's refresh where it is close to the registers' rate
                   // (see live/live_core.h), else the registers'; offline: the registers'
        Registers, // the rate the show's registers give (59.71 Hz)
        Fixed,     // centiHz
    };
    Kind kind = Kind::Screen;
    uint32_t centiHz = 0; // hundredths of a hertz, for Fixed

    // The rate the virtual VGA takes (platform::Vga::setDisplayRate): 0 for the registers'.
    uint32_t vgaCentiHz() const { return kind == Kind::Fixed ? centiHz : 0; }
    bool operator==(const DisplayRate&) const = default;
};

// "vga", "screen" or a rate in hertz with at most two decimals (10 to 500); nothing when it is
// none of them.
std::optional<DisplayRate> parseDisplayRate(const std::string& text);

struct Options {
    std::string dataPath = "data";
    std::string modulePath = "eek2.mod";
    std::string renderPath; // --render FILE: the whole show as a video file
    std::string framesDir;  // --frames DIR with --at: PNG pictures
    std::vector<uint32_t> atTicks;
    std::string tracePath;           // --trace FILE: one line per drawn frame
    std::string audioPath;           // --audio FILE.wav
    std::string musicTracePath;      // --music-trace FILE: one line per module tick
    std::string subtitlesPath;       // --subtitles FILE.srt or FILE.vtt: the English captions
    std::string chaptersPath;        // --chapters FILE: the chapters, one a line
    std::string storyboardPath;      // --storyboard FILE.png: a picture of every chapter
    std::string start;               // --start T or sN, resolved by startTick()
    std::optional<uint32_t> endTick; // --end T: renders stop there
    DisplayRate displayRate;         // --display-rate vga|screen|HZ
    int scale = 0;                   // --scale N: window size, or video upscaling (0: default)
    std::optional<int> volume;       // --volume N: live, the sound at N% (0..100)
    picture::Look look = picture::Look::Sharp; // --look: how the picture is drawn at its size
    bool wholeMultiples = false;               // --whole-multiples: the window's picture
    picture::CrtOptions crt;                   // --crt-curvature: the tube's face and corners
    // --gl gpu|any|off: the window's smooth and crt with OpenGL where a GPU runs it, on any GL
    // (one the CPU emulates too), or on the CPU only.
    enum class Gl { Gpu, Any, Off } gl = Gl::Gpu;
    bool loop = false;
    bool startPaused = false; // --paused: live, stand still at the start tick
    bool captions = false;    // --captions: live, the English captions of the text pages
    bool stats = false;       // --stats: figures of the live run at exit
    bool fullscreen = false;
    bool silent = false;
    bool desktop = false; // --desktop: as the desktop menu starts it
    bool help = false;
    bool version = false;

    // The tick the show starts showing from (0 without --start).
    uint32_t startTick() const;

    bool offline() const
    {
        return !renderPath.empty() || !framesDir.empty() || !audioPath.empty() ||
               !subtitlesPath.empty() || !chaptersPath.empty() || !storyboardPath.empty();
    }
};

// A moment of the show: "T" (a tick), "sN" (the first tick of scene N's first run), or a time
// of the show's own clock, "1:02.5", "1:00:05" or "90s" (the first tick at or after it);
// nothing when it is none of them or past the show's last tick.
std::optional<uint32_t> parseStart(const std::string& text);
// The first tick at or after `ms` milliseconds of the show, at the timer's rate.
uint32_t tickAtTime(uint64_t ms);

// A whole decimal number and nothing else (no sign, no spaces), as the command line and the page
// give them.
bool parseNumber(const std::string& text, uint32_t& value);

} // namespace show
