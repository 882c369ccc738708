/*
 * Plays the show live, building a fresh machine, card and show for each pass, and repeats under
 * options.loop until the viewer leaves.
 */
#include "frontends/live_run.h"

#include "frontends/live_core.h"
#include "platform/machine.h"
#include "platform/wavetable_card.h"
#include "show/offline_render.h"
#include "show/show.h"

namespace show::frontends {

int runLive(LiveCore& core, const Options& options, const PassHook& onPass)
{
    const uint32_t startTick = options.startTick();
    // The traces run on across the passes of --loop.
    TraceFile trace{nullptr, &std::fclose};
    TraceFile musicTrace{nullptr, &std::fclose};
    if (!options.tracePath.empty())
        trace = openTrace(options.tracePath);
    if (!options.musicTracePath.empty())
        musicTrace = openTrace(options.musicTracePath);
    for (bool first = true;; first = false) {
        platform::Machine machine(core);
        platform::WavetableCard card(machine);
        machine.attachCard(&card, &card);
        configureMachine(machine, options);
        Show theShow(machine);
        if (trace)
            traceFrames(theShow, trace.get());
        if (musicTrace)
            traceMusic(theShow, musicTrace.get());
        // Only the first pass skips ahead; repeats play from the beginning. With startPaused and a
        // startTick of 0 the condition holds at once, as any tick is >= 0.
        if (first && (startTick > 0 || options.startPaused))
            core.fastForwardUntil([&] { return theShow.state.clock.showTick.get() >= startTick; },
                                  options.startPaused);
        if (onPass)
            onPass(machine, theShow);
        core.attach(machine);
        // Declared last, so destroyed first: the core is detached while the show, card and machine
        // still exist, also when startUp or showLoop throws.
        struct Detach {
            LiveCore& core;
            ~Detach() { core.detach(); }
        } detach{core};
        theShow.startUp();
        const bool viewerLeft = theShow.showLoop();
        // Under options.loop, a pass that runs to its end skips shutDown; its objects are
        // destroyed before the next pass builds new ones.
        if (viewerLeft || !options.loop) {
            theShow.shutDown();
            return machine.exitCode();
        }
    }
}

} // namespace show::frontends
