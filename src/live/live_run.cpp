#include "live/live_run.h"

#include "captions/captions.h"
#include "export/offline_render.h"
#include "live/live_core.h"
#include "live/previewer.h"
#include "platform/machine.h"
#include "platform/wavetable_card.h"
#include "show/show.h"
#include "state/keyframes.h"
#include "state/snapshot.h"

#include <atomic>
#include <thread>

namespace show::live {

namespace {

// Seeks restore the keyframes of the whole show, built by a show of their own on the offline
// back end, into the pass's machine and show.
class KeyframeSeeker : public SeekSource {
public:
    KeyframeSeeker(const KeyframeStore& store, const captions::ShowClock& clock, Show& show,
                   platform::WavetableCard& card)
        : store(store), showClock(clock), show(show), card(card)
    {
    }
    uint32_t showTick() const override { return show.state.clock.showTick.get(); }
    bool restoreAtOrBefore(uint32_t tick, platform::OfflineHost& clock) override
    {
        // The first keyframe is the show loop's first retrace: the moment of every tick up to
        // its own.
        auto keyframe = store.atOrBefore(tick);
        if (!keyframe)
            keyframe = store.at(0);
        if (!keyframe)
            return false;
        restoreShow(*keyframe, show, &card, &clock);
        return true;
    }
    std::string missingKeyframe(uint32_t tick) const override { return store.missingFor(tick); }
    uint32_t landingTick(uint32_t tick) const override
    {
        // The showTick the loop reads at the first retrace at or after the tick's moment.
        const uint64_t retrace = showClock.retraceNs(showClock.firstFrameReading(tick));
        uint32_t landed = tick;
        while (landed < kLastShowTick && showClock.tickNs(landed + 1) <= retrace)
            ++landed;
        return landed;
    }

private:
    const KeyframeStore& store;
    const captions::ShowClock showClock; // the keyframes' clock, which a seek gives the machine
    Show& show;
    platform::WavetableCard& card;
};

// Builds the keyframes on a thread of its own, or a little at a time whenever the show has
// time to spare (on the web page's one thread). A failure there stops the building and is kept
// in the store: the seeks that need a keyframe past it say so (LiveCore::keyframeFailure) and run
// on from the last one built.
class KeyframeWork {
public:
    KeyframeWork(const Options& options, LiveCore& core, bool oneThread,
                 const KeyframeHook& beforeKeyframe)
        : clock(captions::offlineShowClock(options)), builder(options, store, beforeKeyframe)
    {
        if (!oneThread) {
            thread = std::thread([this] {
                while (!stop.load() && !build(std::chrono::milliseconds(20))) {
                }
            });
        } else {
            core.onSpareTime = [this](uint64_t budgetNs) {
                if (!store.complete())
                    build(std::chrono::nanoseconds(budgetNs));
            };
        }
    }
    ~KeyframeWork()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }

    KeyframeStore store;
    const captions::ShowClock clock; // of the offline run the keyframes come from

private:
    // True when no more keyframes will come.
    bool build(std::chrono::nanoseconds budget)
    {
        try {
            return builder.build(budget);
        } catch (const std::exception& e) {
            store.fail(e.what()); // a bad "data" included, which the live show reports itself
        } catch (...) {
            store.fail("");
        }
        return true;
    }

    KeyframeBuilder builder;
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

int runLive(LiveCore& core, const Options& asked, const PassHook& onPass, bool oneThread,
            const KeyframeHook& beforeKeyframe)
{
    // The display clock first, from the screen and the rate the show's registers give: every
    // machine of the run takes it, the keyframes' too, so that a seek lands in the state of
    // the rate being watched.
    Options options = asked;
    {
        Options registers = asked;
        registers.displayRate = {DisplayRate::Kind::Registers, 0};
        const double registersHz = captions::offlineShowClock(registers).display.refreshHz();
        options.displayRate = core.chooseDisplayClock(asked.displayRate, registersHz).rate;
    }
    const uint32_t startTick = options.startTick();
    // The traces run on across the passes of --loop.
    exporting::TraceFile trace;
    exporting::TraceFile musicTrace;
    if (!options.tracePath.empty())
        trace = exporting::openTrace(options.tracePath);
    if (!options.musicTracePath.empty())
        musicTrace = exporting::openTrace(options.musicTracePath);
    // The keyframes are of the whole show, the same for every pass.
    KeyframeWork keyframes(options, core, oneThread, beforeKeyframe);
    // Previews of any moment come from a show of their own seeking in the same keyframes; with
    // one thread, in the spare time, where a preview asked for goes first (a viewer waits for it).
    Previewer previews(options, keyframes.store,
                       oneThread ? PreviewWork::InSpareTime : PreviewWork::OnThread);
    if (oneThread)
        core.onSpareTime = [&previews, &keyframes,
                            buildKeyframes = std::move(core.onSpareTime)](uint64_t budgetNs) {
            if (previews.pending() && keyframes.store.size() > 0)
                previews.work(std::chrono::nanoseconds(budgetNs));
            else
                buildKeyframes(budgetNs);
        };
    core.setPreviewer(&previews);
    struct Unpreview {
        LiveCore& core;
        ~Unpreview()
        {
            core.setPreviewer(nullptr);
            core.onSpareTime = nullptr;
        }
    } unpreview{core};
    for (bool first = true;; first = false) {
        platform::Machine machine(core);
        platform::WavetableCard card(machine);
        machine.attachCard(&card, &card);
        configureMachine(machine, options);
        Show theShow(machine);
        if (trace)
            exporting::traceFrames(theShow, trace.get());
        if (musicTrace)
            exporting::traceMusic(theShow, musicTrace.get());
        if (first && (startTick > 0 || options.startPaused))
            core.fastForwardUntil([&] { return theShow.state.clock.showTick.get() >= startTick; },
                                  options.startPaused);
        KeyframeSeeker seeker(keyframes.store, keyframes.clock, theShow, card);
        struct Unhook {
            LiveCore& core;
            ~Unhook() { core.setSeekSource(nullptr); }
        } unhook{core};
        if (onPass)
            onPass(machine, theShow);
        core.attach(machine);
        struct Detach {
            LiveCore& core;
            ~Detach() { core.detach(); }
        } detach{core};
        theShow.startUp();
        // Keyframes are of the show loop: seeks begin with it.
        core.setSeekSource(&seeker);
        const bool viewerLeft = theShow.showLoop();
        if (viewerLeft || !options.loop) {
            theShow.shutDown();
            core.detach();
            exporting::closeTrace(trace, options.tracePath);
            exporting::closeTrace(musicTrace, options.musicTracePath);
            return machine.exitCode();
        }
    }
}

} // namespace show::live
