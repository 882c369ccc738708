// live/live_core.h - the show on the wall clock, whatever presents it.
// Owns: machine time as the viewer sees it (following the wall clock, frozen while paused,
// stopped at the end of a step, racing ahead while it seeks), the viewer's controls (pause,
// step, seek to a tick), the display's retrace edges as the polling show sees them, and the
// picture on screen in the DAC's colours. A front end (the SDL window, the web page) brings a
// window or a canvas, input and a sound device through LiveFrontEnd, and knows nothing of
// timing; the core knows nothing of SDL or of a browser.
//
// Two ways to run the machine's clock:
//  - Threaded (native): the interval timer's interrupts run on a thread of the core's own, as an
//    interrupt would, and the front end's audio callback pulls the card's samples (and with them
//    the card's interrupts) through renderAudio on its own thread.
//  - Inline (web, one thread): the offline scheduler runs the machine's events in virtual-time
//    order up to the wall clock whenever the show waits, and pushes the sound it rendered on the
//    way to the front end; while nothing is due, the front end yields to its event loop.
#pragma once

#include "platform/host.h"
#include "platform/offline_host.h"
#include "platform/scan_out.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

namespace show::platform {
class Machine;
}

namespace show::frontends {

// The live front end cannot run here (no display, say); the message is one line for the user.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LiveCore;

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// What a front end brings to the live core. Every call comes from the thread that runs the show,
// except audio pulls (Threaded: the front end's own audio thread calls LiveCore::renderAudio).
class LiveFrontEnd {
public:
    virtual ~LiveFrontEnd() = default;
    // Wall-clock time in nanoseconds from any fixed origin; never goes back.
    virtual uint64_t wallNs() const = 0;
    // Nothing is due before wall time `untilNs`: sleep, or yield to the event loop. May return
    // early (input arrived); the core asks again.
    virtual void waitUntil(uint64_t untilNs) = 0;
    // Hands the input that came since the last call to the core (LiveCore::key, the controls)
    // and to the machine's keyboard.
    virtual void pollInput(LiveCore& core) = 0;
    // The show set a graphics mode (open the window; throw HostError when there is no display)
    // or went back to text mode (hide it).
    virtual void displayModeSet(bool textMode) = 0;
    // A new picture is on screen: kPictureWidth x kPictureHeight pixels, 0xAARRGGBB, row 0 first.
    // `machineNs` is its moment in machine time. The same picture is not sent twice running.
    virtual void showPicture(std::span<const uint32_t> argb, uint64_t machineNs) = 0;
    // Threaded: open and start the sound device, whose callback calls core.renderAudio.
    // Inline: get ready for audio().
    virtual void startAudio(LiveCore& /*core*/) {}
    virtual void stopAudio() {}
    // Inline: interleaved stereo just rendered, in machine-time order, for the sound device.
    virtual void audio(std::span<const int16_t> /*stereo*/) {}
};

enum class Clocking { Threaded, Inline };

// What seeking needs from the show that runs on the core (runLive provides it).
class SeekSource {
public:
    virtual ~SeekSource() = default;
    virtual uint32_t showTick() const = 0;
    // Puts the machine, its card, the show and `clock` into the exact state of the keyframe
    // nearest at or before `tick` (taken at the start of a retrace); false while no such
    // keyframe exists yet.
    virtual bool restoreAtOrBefore(uint32_t tick, platform::OfflineHost& clock) = 0;
    // The tick a seek to `tick` lands on: the show reads showTick only once a frame, and the
    // timer runs a little faster than the display, so now and then a tick is never drawn.
    virtual uint32_t landingTick(uint32_t tick) const { return tick; }
};

// How long seeks took, from the viewer's key to the new picture on screen.
struct SeekFigures {
    std::size_t count = 0;
    double medianMs = 0;
    double slowestMs = 0;
};
// The count, median and slowest of some times (seeks, previews).
SeekFigures figuresOf(std::vector<double> ms);

class Previewer;

class LiveCore : public platform::Host, private platform::FrameSink, private platform::AudioSink {
public:
    LiveCore(LiveFrontEnd& frontEnd, Clocking clocking);
    ~LiveCore() override;
    LiveCore(const LiveCore&) = delete;
    LiveCore& operator=(const LiveCore&) = delete;

    // Starts the clock's thread and the sound (or, while fast-forwarding, waits to).
    void attach(platform::Machine& machine);
    // Stops every thread that calls into the machine; call before the machine goes away.
    void detach();

    // Until `reached` says so, the machine runs as fast as it can without presenting or mixing
    // (as the offline back end does); then the wall clock takes over from there, paused when
    // `thenPause` is set, with the picture of that moment on screen.
    void fastForwardUntil(std::function<bool()> reached, bool thenPause = false);

    // The viewer's controls, from the show's thread (pollInput).
    void setPaused(bool pause);
    // A pause still on its way to its retrace counts as one: a second toggle undoes it.
    void togglePause() { setPaused(!(paused() || stepTargetNs.load() != 0)); }
    // While paused: the next timer tick, shown at the first retrace after it.
    void step();
    // Ends the show as Escape does: holds Escape down until the show has seen it.
    void requestQuit();

    // Seeking: to the exact state the show has at a tick, keeping the pause state. Needs a
    // seek source; a seek asked for while one runs replaces it.
    void setSeekSource(SeekSource* source) { seekSource = source; }
    // The previews over the timeline bar, for the front end (runLive sets them up).
    void setPreviewer(Previewer* previews) { previewer = previews; }
    Previewer* previews() const { return previewer; }
    void seekTo(uint32_t tick);
    // By a span of the show's time (5 s, -30 s), at the timer's rate.
    void seekBy(double seconds);
    // To the start of the previous (-1) or the next (+1) run of the Timeline.
    void seekToRun(int direction);
    // One tick back or forward, and paused there.
    void stepBy(int ticks);
    uint32_t showTick() const { return seekSource ? seekSource->showTick() : 0; }
    // The timer's rate (ticks of the show per second); 0 before the machine is attached.
    double tickRateHz() const;

    // The timeline bar: it appears on seeking, on pausing and on the front end's mouse
    // movement, and hides 2 s after the last of them.
    void showTimelineBar() { barShownWallNs = std::max<uint64_t>(1, frontEnd.wallNs()); }
    bool timelineBarShown() const;
    SeekFigures seekFigures() const;

    // Threaded: the front end's audio callback; silence while paused, stepping or seeking.
    void renderAudio(int16_t* stereo, std::size_t frames);

    uint64_t nowNs() const override;
    uint64_t displayTimeNs() const override;
    void idle(platform::Machine& machine) override;
    void timerProgrammed(platform::Machine& machine) override;
    void videoModeSet(platform::Machine& machine) override;

    // Inline: called while the show waits with the machine time (ns) to spare before the next
    // edge, for work that can be done a little at a time (the keyframes).
    std::function<void(uint64_t budgetNs)> onSpareTime;

    Clocking clocking() const { return clockingMode; }
    bool paused() const { return isPaused.load(); }
    bool fastForwarding() const { return racing.load(); }
    // A seek is asked for or under way.
    bool seeking() const { return pendingSeek >= 0 || seekRacing; }
    uint64_t framesPresented() const { return presented; }
    // The wall time (LiveFrontEnd::wallNs) the first picture went on screen.
    uint64_t firstPresentWallNs() const { return firstPresent; }
    // The picture on screen as packed RGB (empty before the first).
    std::vector<uint8_t> shownRgb() const;

private:
    void retrace(platform::Machine& machine, uint64_t frame, uint64_t timeNs) override;
    void audio(const int16_t* stereo, std::size_t frames) override;

    void startDevices(platform::Machine& machine);
    void present(platform::Machine& machine);
    void finishFastForward(platform::Machine& machine);
    void finishStep(platform::Machine& machine);
    bool startSeek(platform::Machine& machine);
    void fadeIn(int16_t* stereo, std::size_t frames);
    void idleThreaded(platform::Machine& machine);
    void idleInline(platform::Machine& machine);
    void timerLoop(platform::Machine& machine);
    void wakeTimer();
    // Machine time as the wall clock gives it: frozen while paused, held at a step's end.
    uint64_t clockNs() const;
    uint64_t wallOfClock(uint64_t machineNs) const;
    // The clock reads machineNs now and runs on from there.
    void setClock(uint64_t machineNs);

    LiveFrontEnd& frontEnd;
    const Clocking clockingMode;
    platform::Machine* attached = nullptr;
    bool devicesStarted = false;

    // Inline: the scheduler that runs the machine's events. Both: the fast-forward.
    platform::OfflineHost scheduler;
    std::atomic<bool> racing{false};
    std::function<bool()> raceReached;
    bool pauseAfterRace = false;

    // Machine time = wall time - offset (negative after a seek forward); frozen while paused.
    std::atomic<int64_t> offsetNs{0};
    std::atomic<bool> isPaused{false};
    std::atomic<uint64_t> frozenNs{0};
    std::atomic<uint64_t> stepTargetNs{0};  // a step or a pause runs the clock up to here
    std::atomic<uint64_t> tickCeilingNs{0}; // paused or stepping, no later tick runs
    int queuedSteps = 0; // steps asked for while a pause or a step was on its way
    bool quitRequested = false;

    SeekSource* seekSource = nullptr;
    Previewer* previewer = nullptr;
    int64_t pendingSeek = -1; // the tick asked for, until the seek starts
    bool seekPauses = false;
    uint64_t seekAskedWallNs = 0;
    bool seekRacing = false; // the fast-forward under way is a seek's
    bool enteringKeyframe = false;
    std::vector<double> seekMs;
    uint64_t barShownWallNs = 0;
    std::atomic<int> fadeFrames{0}; // sound after a seek or a resume fades in over these
    std::vector<int16_t> fadeBuffer;

    uint64_t displayTime = 0; // the last retrace edge the show was shown (machine time)
    uint64_t presented = 0;
    uint64_t firstPresent = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> shownIndices;
    platform::RgbPalette colours{};
    std::vector<uint32_t> argb;

    // Threaded: the interval timer's thread.
    std::thread timerThread;
    std::mutex timerMutex;
    std::condition_variable timerWake;
    bool timerStop = false;
    uint64_t timerGeneration = 0;
    // Held by renderAudio while it runs the card, and by the timer's thread while it delivers a
    // tick, so that a seek can take the machine from them.
    std::mutex audioGate;
    std::mutex deliveryGate;
};

// The machine time of the first retrace start at or after machine time t.
uint64_t retraceAtOrAfter(const platform::Machine& machine, uint64_t t);

} // namespace show::frontends
