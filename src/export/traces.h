// export/traces.h - text traces of a run: one line per frame the show draws, or per module tick.
// Owns: the trace file while it is open. Offline runs and live runs (--trace, --music-trace) open
// them; tests read them to see which ticks were drawn.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace show {

class Show;

using TraceFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
// A trace file, line-buffered so that it can be read while a live show goes on.
TraceFile openTrace(const std::string& path);
// Flushes and closes a trace; throws platform::OutputError when any of its writes failed.
void closeTrace(TraceFile& file, const std::string& path);
// One line per module tick of the music player.
void traceMusic(Show& show, std::FILE* file);
// One line per frame the show draws: frame, showTick, scene, animFrame, angles.
void traceFrames(Show& show, std::FILE* file);

} // namespace show
