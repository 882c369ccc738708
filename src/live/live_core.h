// live/live_core.h - the show on the wall clock, whatever presents it.
// Owns: machine time as the viewer sees it (following the wall clock, frozen while paused,
// stopped at the end of a step, racing ahead while it seeks), the viewer's controls (pause,
// step, seek to a tick), the display clock of the run and the pictures' way to the screen (which
// picture goes out at which refresh, and how well that went), and the picture on screen in the
// DAC's colours. A front end (the SDL window, the web page) brings a screen, input and a sound
// device through LiveFrontEnd, and knows nothing of timing; the core knows nothing of SDL or of
// a browser.
//
// One clock: the offline scheduler (platform::OfflineHost) takes the machine's events in
// virtual-time order on the show's thread, up to the wall clock, whenever the show waits, so
// that which tick a frame draws depends only on that frame's retrace time: a live run draws the
// ticks an offline run with the same display clock draws, however late the thread wakes (a late
// frame is shown late, never with another tick). The sound rendered on the way goes to the front
// end at once and is heard the device's lead later (LiveFrontEnd::soundLeadNs); each picture
// waits as long before it is due on screen, so that the two meet.
//
// The display clock (see display_clock.h): where it is locked to the screen, the pictures' due
// times are kept half a refresh before one of the screen's refreshes, so that each picture goes
// out at its own refresh however its thread is scheduled; elsewhere each picture goes out at the
// first refresh at or after its due time.
#pragma once

#include "live/display_clock.h"
#include "platform/host.h"
#include "platform/offline_host.h"
#include "platform/scan_out.h"
#include "state/run_options.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace show::platform {
class Machine;
}

namespace show::live {

// The live front end cannot run here (no display, say); the message is one line for the user.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LiveCore;

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// The screen a front end shows the pictures on, as it found it.
struct Screen {
    enum class Pacing {
        // Nothing tells when the screen refreshes (no vsync): the core hands each picture over
        // at its due time, and the screen shows it at its next refresh.
        Timer,
        // LiveFrontEnd::showPicture waits for the refresh the picture goes out at and returns
        // that refresh's wall time; the core presents at every refresh while the show plays.
        Vsync,
        // The front end keeps the pictures (handed over as soon as they are made) and draws each
        // at the first of its refreshes at or after the picture's due time; it tells the core of
        // its refreshes (LiveCore::screenRefreshed). The web page's requestAnimationFrame.
        Page,
    };
    Pacing pacing = Pacing::Timer;
    double refreshHz = 0; // as measured; 0: unknown
};

// One picture of the virtual display on its way to the screen.
struct Picture {
    // kPictureWidth x kPictureHeight pixels, 0xAARRGGBB, row 0 first; empty when it is the same
    // as the picture handed over before it (a held frame, a still scene).
    std::span<const uint32_t> argb;
    uint64_t frame = 0;     // its retrace, counted from the mode set
    uint64_t machineNs = 0; // the retrace's moment in machine time
    uint64_t dueWallNs = 0; // when it is due on screen, on the front end's wall clock
};

// What a front end brings to the live core. Every call comes from the thread that runs the show.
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
    // Asked once, before the show starts (a window may open here to measure its screen).
    virtual Screen screen() { return {}; }
    // The show set a graphics mode (open the window; throw HostError when there is no display)
    // or went back to text mode (hide it).
    virtual void displayModeSet(bool textMode) = 0;
    // A picture goes to the screen (see Screen::Pacing for when). Vsync: returns the wall time
    // of the refresh it went out at; otherwise 0.
    virtual uint64_t showPicture(const Picture& picture) = 0;
    // Open and start the sound device; stop it.
    virtual void startAudio() {}
    virtual void stopAudio() {}
    // Interleaved stereo just rendered, in machine-time order, for the sound device.
    virtual void audio(std::span<const int16_t> /*stereo*/) {}
    // The show stands still (paused, seeking) or goes on: what is queued may go.
    virtual void holdSound(bool /*held*/) {}
    // How long after audio() hands sound over it is heard (the queue's depth and the device's
    // own latency); the pictures wait as long. Read when the sound starts, and again at each
    // resume, seek and catch-up (the pictures' phase starts over there anyway).
    virtual uint64_t soundLeadNs() const { return 0; }
    // Sound handed over and not yet heard, now (for the figures of how far apart sound and
    // picture reach the viewer); 0 when unknown.
    virtual uint64_t soundQueuedNs() const { return 0; }
};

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
    // Why the keyframe a seek to `tick` needs could not be built (the seek then runs on from
    // the nearest one there is); empty when it was built, or is still to come.
    virtual std::string missingKeyframe(uint32_t /*tick*/) const { return {}; }
};

// How long seeks took, from the viewer's key to the new picture on screen.
struct SeekFigures {
    std::size_t count = 0;
    double medianMs = 0;
    double slowestMs = 0;
};
// The count, median and slowest of some times (seeks, previews).
SeekFigures figuresOf(std::vector<double> ms);

// Seeks that needed a keyframe that could not be built: why (as the first of them found it), and
// how many did. Each ran on from the last keyframe built; with none built, it was dropped.
struct KeyframeFailure {
    std::string why; // empty: none
    std::size_t seeks = 0;
};

class Previewer;

// How far apart sound and picture reach the viewer: at each picture's present, its machine time
// against the machine time of the sound heard then (positive: the picture is ahead).
struct SyncFigures {
    std::size_t count = 0;
    double medianMs = 0;  // of the latest 4,096
    double largestMs = 0; // the largest magnitude
};

class LiveCore : public platform::Host, private platform::FrameSink, private platform::AudioSink {
public:
    explicit LiveCore(LiveFrontEnd& frontEnd);
    ~LiveCore() override;
    LiveCore(const LiveCore&) = delete;
    LiveCore& operator=(const LiveCore&) = delete;

    // Asks the front end for its screen and picks the display clock of the run (once; later
    // calls return the first choice). `registersHz`: the rate the show's registers give.
    const DisplayClockChoice& chooseDisplayClock(const DisplayRate& asked, double registersHz);
    const DisplayClockChoice& displayClock() const { return display; }
    const PacingFigures& pacingFigures() const { return pacing; }

    // Starts the sound (or, while fast-forwarding, waits to).
    void attach(platform::Machine& machine);
    // Stops the sound and lets go of the machine; call before the machine goes away.
    void detach();

    // Until `reached` says so, the machine runs as fast as it can without presenting or mixing
    // (as the offline back end does); then the wall clock takes over from there, paused when
    // `thenPause` is set, with the picture of that moment on screen.
    void fastForwardUntil(std::function<bool()> reached, bool thenPause = false);

    // The viewer's controls, from the show's thread (pollInput).
    void setPaused(bool pause);
    // A pause still on its way to its retrace counts as one: a second toggle undoes it. Returns
    // whether the show is to stand.
    bool togglePause()
    {
        const bool pause = !(paused() || stepTargetNs != 0);
        setPaused(pause);
        return pause;
    }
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

    // Page pacing: the front end refreshed its screen at wall time `wallNs`.
    void screenRefreshed(uint64_t wallNs);

    // The timeline bar: it appears on seeking, on pausing and on the front end's mouse
    // movement, and hides 2 s after the last of them.
    void showTimelineBar() { barShownWallNs = std::max<uint64_t>(1, frontEnd.wallNs()); }
    bool timelineBarShown() const;
    SeekFigures seekFigures() const;
    SyncFigures syncFigures() const;
    const KeyframeFailure& keyframeFailure() const { return missingKeyframes; }

    uint64_t nowNs() const override;
    uint64_t displayTimeNs() const override;
    void idle(platform::Machine& machine) override;
    void videoModeSet(platform::Machine& machine) override;

    // Called while the show waits with the machine time (ns) to spare before the next edge, for
    // work that can be done a little at a time (the keyframes, on a front end with one thread).
    std::function<void(uint64_t budgetNs)> onSpareTime;
    // Called on the show's thread each time the clock comes to stand with the frame of its tick
    // on screen: a pause taking effect, a step's end, a seek that lands paused, --paused's start.
    std::function<void()> onStandstill;

    bool paused() const { return isPaused; }
    bool fastForwarding() const { return racing; }
    // A seek is asked for or under way.
    bool seeking() const { return pendingSeek >= 0 || seekRacing; }
    uint64_t framesPresented() const { return presented; }
    // The wall time (LiveFrontEnd::wallNs) the first picture went on screen.
    uint64_t firstPresentWallNs() const { return firstPresent; }
    // The picture on screen as packed RGB (empty before the first).
    std::vector<uint8_t> shownRgb() const;

private:
    struct Queued {
        uint64_t frame = 0;
        uint64_t machineNs = 0;
        uint64_t dueNs = 0; // without the phase of the lock (see phaseNs)
        bool changed = false;
        // When changed: the picture as palette indices and the DAC's colours, a quarter of its
        // size in pixels.
        std::vector<uint8_t> indices;
        platform::RgbPalette colours{};
    };

    void retrace(platform::Machine& machine, uint64_t frame, uint64_t timeNs) override;
    void audio(const int16_t* stereo, std::size_t frames) override;

    void startDevices(platform::Machine& machine);
    void makePicture(platform::Machine& machine, uint64_t frame, uint64_t timeNs);
    // Hands the newest picture made to the screen now (the show stands still, or starts).
    void showNewest();
    void hand(Queued& picture, uint64_t dueNs);
    void recycle(std::vector<uint8_t>& indices);
    // Timer: hands over the newest picture that is due; the wall time the next one is due.
    uint64_t handDuePictures();
    // Vsync: one refresh's present.
    void presentRefresh();
    void refreshSeen(uint64_t wallNs);
    // Locked: moves the pictures' due times towards the middle between two refreshes.
    void lockPhase();
    void countShown(uint64_t frame, uint64_t refresh);
    void forgetPacing();
    void relock();
    void noteSync(uint64_t machineNs);
    void finishFastForward(platform::Machine& machine);
    void finishStep(platform::Machine& machine);
    bool startSeek(platform::Machine& machine);
    void fadeIn(int16_t* stereo, std::size_t frames);
    void holdSound(bool held);
    // Machine time as the wall clock gives it: frozen while paused, held at a step's end.
    uint64_t clockNs() const;
    uint64_t wallOfClock(uint64_t machineNs) const;
    // The clock reads machineNs now and runs on from there.
    void setClock(uint64_t machineNs);
    uint64_t pictureLeadNs() const;
    bool playing() const;

    LiveFrontEnd& frontEnd;
    platform::Machine* attached = nullptr;
    bool devicesStarted = false;

    // The scheduler that runs the machine's events, and the fast-forward.
    platform::OfflineHost scheduler;
    bool racing = false;
    std::function<bool()> raceReached;
    bool pauseAfterRace = false;
    uint64_t raceTickNs = 0; // the timer's next tick as the last retrace started

    // Machine time = wall time - offset (negative after a seek forward); frozen while paused.
    int64_t offsetNs = 0;
    bool isPaused = false;
    uint64_t frozenNs = 0;
    uint64_t stepTargetNs = 0; // a step or a pause runs the clock up to here
    int queuedSteps = 0;       // steps asked for while a pause or a step was on its way
    bool quitRequested = false;
    bool soundHeld = false;

    SeekSource* seekSource = nullptr;
    Previewer* previewer = nullptr;
    int64_t pendingSeek = -1; // the tick asked for, until the seek starts
    bool seekPauses = false;
    uint64_t seekAskedWallNs = 0;
    bool seekRacing = false; // the fast-forward under way is a seek's
    bool enteringKeyframe = false;
    std::vector<double> seekMs;
    KeyframeFailure missingKeyframes;
    uint64_t barShownWallNs = 0;
    int fadeFrames = 0; // sound after a seek or a resume fades in over these
    std::vector<int16_t> fadeBuffer;

    // The display clock and the screen.
    DisplayClockChoice display;
    bool displayChosen = false;
    Screen screenInfo;
    uint64_t refreshNs = 0;     // the screen's refresh period (0: unknown)
    uint64_t lastRefreshNs = 0; // the latest refresh as tracked (0: none yet)
    uint64_t refreshCount = 0;  // refreshes counted since the grid last started (at 1)
    int64_t phaseNs = 0;        // locked: added to the due times to put them between refreshes
    bool phaseSet = false;
    uint64_t leadNs = 0; // the sound's lead, read when it starts

    // Pictures made and not yet handed to the screen, oldest first, and spare pixel buffers.
    std::deque<Queued> queue;
    std::vector<std::vector<uint8_t>> spare;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> madeIndices; // the last picture made, to tell a held one
    platform::RgbPalette madeColours{};
    uint64_t madeFrame = 0;
    uint64_t madeNs = 0;
    bool madeAny = false;
    std::vector<uint32_t> shownArgb; // the picture on screen
    uint64_t shownFrame = 0;
    uint64_t shownNs = 0;
    bool shownAny = false;
    PacingFigures pacing;
    bool countedAny = false; // a picture counted since the show last stood still
    uint64_t countedFrame = 0;
    uint64_t countedRefresh = 0;
    std::vector<double> syncMs; // the latest (see noteSync)
    std::size_t syncCount = 0;
    double syncLargestMs = 0;

    uint64_t lastRetraceNs = 0; // machine time of the last retrace start
    uint64_t presented = 0;
    uint64_t firstPresent = 0;
};

// The machine time of the first retrace start at or after machine time t.
uint64_t retraceAtOrAfter(const platform::Machine& machine, uint64_t t);

} // namespace show::live
