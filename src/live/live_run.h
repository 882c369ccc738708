// live/live_run.h - the show played live on a core, pass after pass.
// Owns: nothing past a call: each pass builds a machine with its card and one Show, attaches
// them to the core, and runs start-up and the show loop; with --loop a new pass follows the
// last tick, and the shut-down runs only when the viewer leaves. The native and the web entry
// points call it with their own front end's core.
#pragma once

#include "state/keyframes.h"
#include "state/run_options.h"

#include <functional>

namespace show {
class Show;
}
namespace show::platform {
class Machine;
}

namespace show::live {

class LiveCore;

// Called at the start of each pass, before start-up, with the pass's machine and show.
using PassHook = std::function<void(platform::Machine&, Show&)>;

// Returns the exit status; throws StartupError, HostError or OutputError. The display clock the
// options ask for is resolved against the core's screen first (LiveCore::chooseDisplayClock).
// With `oneThread` (the web page) the keyframes are built in the show's spare time, else on a
// thread beside it; beforeKeyframe runs there before each is stored (what it throws stops the
// building, as any failure there does: tests make it fail so).
int runLive(LiveCore& core, const Options& options, const PassHook& onPass = {},
            bool oneThread = false, const KeyframeHook& beforeKeyframe = {});

} // namespace show::live
