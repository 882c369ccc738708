// state/run_options.h - what one run of the show is asked for: its files, its outputs, where it
// starts and ends, and how it is shown.
// Owns: nothing. The command line (app/options) fills Options; every kind of run reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace show {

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
    int scale = 0;                   // --scale N: window size, or video upscaling (0: default)
    bool smooth = false;
    bool loop = false;
    bool startPaused = false; // --paused: live, stand still at the start tick
    bool captions = false;    // --captions: live, the English captions of the text pages
    bool stats = false;       // --stats: figures of the live run at exit
    bool fullscreen = false;
    bool silent = false;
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

// "T" (a tick) or "sN" (the first tick of scene N's first run); nothing when it is neither.
std::optional<uint32_t> parseStart(const std::string& text);

} // namespace show
