// export/traces.h - text traces of a run: one line per frame the show draws, or per module tick.
// Owns: the trace file while it is open. Offline runs and live runs (--trace, --music-trace) open
// them; tests read them to see which ticks were drawn.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace show {
class Show;
}

namespace show::exporting {

// A trace file, line-buffered so that it can be read while a live show goes on. Each line is
// then written by the call that prints it: the reason of the first that fails is kept here, as
// errno is long overwritten by the time the trace is closed. Written by one thread at a time.
struct Trace {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    int firstError = 0; // errno of the first write that failed
    bool failed = false;

    void write(const char* text);
};
using TraceFile = std::unique_ptr<Trace>;

TraceFile openTrace(const std::string& path);
// Flushes and closes a trace; throws OutputError, with the reason, when any of its
// writes failed.
void closeTrace(TraceFile& trace, const std::string& path);
// One line per module tick of the music player.
void traceMusic(Show& show, Trace* trace);
// One line per frame the show draws: frame, showTick, scene, animFrame, angles.
void traceFrames(Show& show, Trace* trace);

} // namespace show::exporting
