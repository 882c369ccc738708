#include "live/live_core.h"

#include "platform/machine.h"
#include "show/timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace show::frontends {

using platform::Machine;

namespace {
constexpr uint64_t kMs = 1000000;
// Inline, a clock that fell this far behind the wall (a busy or hidden page) drops the lag
// instead of racing to catch up.
constexpr uint64_t kMaxLagNs = 250 * kMs;
// Sound after a seek or a resume fades in over 10 ms, so that it starts without a click.
constexpr int kFadeInFrames = platform::kAudioRateHz / 100;
} // namespace

uint64_t retraceAtOrAfter(const Machine& machine, uint64_t t)
{
    const uint64_t epoch = machine.modeEpochNs();
    return epoch +
           machine.vga.retraceStartNs(machine.vga.frameAtOrAfter(t > epoch ? t - epoch : 0));
}

LiveCore::LiveCore(LiveFrontEnd& fe, Clocking c) : frontEnd(fe), clockingMode(c)
{
    offsetNs.store(static_cast<int64_t>(frontEnd.wallNs()));
    if (clockingMode == Clocking::Inline) {
        scheduler.setFrameSink(this);
        scheduler.setAudioSink(this);
    }
}

LiveCore::~LiveCore()
{
    detach();
}

uint64_t LiveCore::clockNs() const
{
    if (isPaused.load())
        return frozenNs.load();
    const int64_t signedT = static_cast<int64_t>(frontEnd.wallNs()) - offsetNs.load();
    const uint64_t t = signedT > 0 ? static_cast<uint64_t>(signedT) : 0;
    const uint64_t target = stepTargetNs.load();
    return target && t > target ? target : t;
}

uint64_t LiveCore::wallOfClock(uint64_t machineNs) const
{
    const int64_t wall = static_cast<int64_t>(machineNs) + offsetNs.load();
    return wall > 0 ? static_cast<uint64_t>(wall) : 0;
}

void LiveCore::setClock(uint64_t machineNs)
{
    offsetNs.store(static_cast<int64_t>(frontEnd.wallNs()) - static_cast<int64_t>(machineNs));
}

uint64_t LiveCore::nowNs() const
{
    if (racing.load() || clockingMode == Clocking::Inline)
        return scheduler.nowNs();
    return clockNs();
}

uint64_t LiveCore::displayTimeNs() const
{
    if (enteringKeyframe)
        return scheduler.displayTimeNs() - 1; // just before the keyframe's retrace
    if (racing.load() || clockingMode == Clocking::Inline)
        return scheduler.displayTimeNs();
    return displayTime;
}

void LiveCore::fastForwardUntil(std::function<bool()> reached, bool thenPause)
{
    raceReached = std::move(reached);
    pauseAfterRace = thenPause;
    scheduler.setMixing(false); // nothing is heard until the start
    scheduler.setAudioSink(nullptr);
    racing.store(true);
}

void LiveCore::attach(Machine& machine)
{
    attached = &machine;
    if (!racing.load())
        startDevices(machine);
}

void LiveCore::startDevices(Machine& machine)
{
    if (devicesStarted)
        return;
    devicesStarted = true;
    if (clockingMode == Clocking::Threaded) {
        {
            std::lock_guard lock(timerMutex);
            timerStop = false;
        }
        timerThread = std::thread([this, &machine] { timerLoop(machine); });
    }
    if (machine.audioSource())
        frontEnd.startAudio(*this);
}

void LiveCore::detach()
{
    if (devicesStarted)
        frontEnd.stopAudio();
    {
        std::lock_guard lock(timerMutex);
        timerStop = true;
    }
    timerWake.notify_all();
    if (timerThread.joinable())
        timerThread.join();
    devicesStarted = false;
    attached = nullptr;
}

void LiveCore::renderAudio(int16_t* stereo, std::size_t frames)
{
    std::lock_guard gate(audioGate);
    platform::AudioSource* source = attached ? attached->audioSource() : nullptr;
    // Paused (or stepping a tick, or seeking), the card stands still with the picture.
    if (source && !racing.load() && !isPaused.load() && !stepTargetNs.load()) {
        source->renderAudio(stereo, frames);
        fadeIn(stereo, frames);
    } else {
        std::fill(stereo, stereo + 2 * frames, int16_t{0});
    }
}

void LiveCore::fadeIn(int16_t* stereo, std::size_t frames)
{
    int left = fadeFrames.load();
    for (std::size_t i = 0; i < frames && left > 0; ++i, --left) {
        const int done = kFadeInFrames - left;
        stereo[2 * i] = static_cast<int16_t>(stereo[2 * i] * done / kFadeInFrames);
        stereo[2 * i + 1] = static_cast<int16_t>(stereo[2 * i + 1] * done / kFadeInFrames);
    }
    fadeFrames.store(left);
}

void LiveCore::audio(const int16_t* stereo, std::size_t frames)
{
    if (fadeFrames.load() > 0) {
        fadeBuffer.assign(stereo, stereo + 2 * frames);
        fadeIn(fadeBuffer.data(), frames);
        frontEnd.audio(fadeBuffer);
        return;
    }
    frontEnd.audio(std::span(stereo, 2 * frames));
}

void LiveCore::wakeTimer()
{
    {
        std::lock_guard lock(timerMutex);
        ++timerGeneration;
    }
    timerWake.notify_all();
}

void LiveCore::timerProgrammed(Machine&)
{
    wakeTimer();
}

void LiveCore::timerLoop(Machine& machine)
{
    std::unique_lock lock(timerMutex);
    while (!timerStop) {
        const uint64_t generation = timerGeneration;
        const uint64_t due = machine.pit.nextTickNs();
        // Paused, or on the way to a pause or a step, no tick past the ceiling runs; seeking,
        // the fast-forward runs them.
        if (racing.load() ||
            ((isPaused.load() || stepTargetNs.load()) && due > tickCeilingNs.load())) {
            timerWake.wait(lock, [&] { return timerStop || timerGeneration != generation; });
            continue;
        }
        const uint64_t wallDue = wallOfClock(due);
        const uint64_t wall = frontEnd.wallNs();
        if (wallDue > wall)
            timerWake.wait_for(lock, std::chrono::nanoseconds(wallDue - wall),
                               [&] { return timerStop || timerGeneration != generation; });
        if (timerStop)
            break;
        if (timerGeneration != generation || racing.load() || clockNs() < due)
            continue;
        lock.unlock();
        {
            // A seek takes this gate once it has set `racing`: no tick is then under way.
            std::lock_guard delivery(deliveryGate);
            if (!racing.load()) {
                machine.pit.tickDelivered();
                machine.raiseIrq(0);
            }
        }
        lock.lock();
    }
}

void LiveCore::setPaused(bool pause)
{
    if (!attached)
        return;
    showTimelineBar();
    const bool held = isPaused.load() || stepTargetNs.load();
    if (pause == held)
        return;
    if (pause) {
        // Stop at the next retrace start, where the show draws the tick it stands at, so that
        // the frame on screen shows the state the clock is frozen in. Frozen anywhere else, a
        // tick that came after the last frame would go unseen, and a step would skip it.
        const uint64_t retrace = retraceAtOrAfter(*attached, nowNs() + 1);
        tickCeilingNs.store(retrace);
        stepTargetNs.store(retrace);
        scheduler.setTickCeiling(retrace);
    } else {
        // Machine time resumes where it stopped (or stands, while a pause or a step is on its
        // way to its retrace); a tick a step held back runs at once.
        setClock(clockNs());
        queuedSteps = 0;
        stepTargetNs.store(0);
        scheduler.setTickCeiling(UINT64_MAX);
        fadeFrames.store(kFadeInFrames);
        isPaused.store(false);
    }
    wakeTimer();
}

void LiveCore::step()
{
    if (!attached)
        return;
    if (!isPaused.load()) {
        if (stepTargetNs.load())
            ++queuedSteps; // taken when the clock stops, so that no key press is lost
        return;
    }
    // Run the next tick, and on to the first retrace after it (and after the frame on screen),
    // where the show draws it. The display's frames are a little longer than the timer's ticks,
    // so the tick after it may fall due before that retrace: it is held back until the viewer
    // steps again or resumes, so that every step shows exactly one tick more.
    const uint64_t frozen = frozenNs.load();
    const uint64_t tick = attached->pit.nextTickNs();
    tickCeilingNs.store(tick);
    scheduler.setTickCeiling(tick);
    stepTargetNs.store(retraceAtOrAfter(*attached, std::max(tick, frozen + 1)));
    setClock(frozen);
    isPaused.store(false);
    wakeTimer();
}

void LiveCore::requestQuit()
{
    quitRequested = true;
}

void LiveCore::seekTo(uint32_t tick)
{
    if (!attached || !seekSource)
        return;
    if (pendingSeek < 0)
        seekPauses = isPaused.load() || stepTargetNs.load();
    pendingSeek = std::min(tick, kLastShowTick);
    seekAskedWallNs = frontEnd.wallNs();
    showTimelineBar();
}

namespace {
uint32_t clampTick(int64_t tick)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(tick, 0, kLastShowTick));
}
} // namespace

void LiveCore::seekBy(double seconds)
{
    if (!attached || !seekSource)
        return;
    const int64_t from = pendingSeek >= 0 ? pendingSeek : showTick();
    seekTo(clampTick(from + std::llround(seconds * attached->pit.rateHz())));
}

void LiveCore::seekToRun(int direction)
{
    if (!attached || !seekSource)
        return;
    const uint32_t from = pendingSeek >= 0 ? static_cast<uint32_t>(pendingSeek) : showTick();
    if (direction < 0) {
        uint32_t to = 0;
        for (const auto& run : TimelineRuns)
            if (run.firstTick < from)
                to = run.firstTick;
        seekTo(to);
        return;
    }
    for (const auto& run : TimelineRuns)
        if (run.firstTick > from) {
            seekTo(run.firstTick);
            return;
        }
}

void LiveCore::stepBy(int ticks)
{
    if (!attached || !seekSource)
        return;
    const int64_t from = pendingSeek >= 0 ? pendingSeek : showTick();
    int64_t to = from + ticks;
    // One tick back over a tick that is never drawn would land where it started.
    if (ticks < 0 && to > 0 && seekSource->landingTick(clampTick(to)) >= from)
        --to;
    seekTo(clampTick(to));
    seekPauses = true;
}

double LiveCore::tickRateHz() const
{
    return attached ? attached->pit.rateHz() : 0;
}

bool LiveCore::timelineBarShown() const
{
    return barShownWallNs && frontEnd.wallNs() - barShownWallNs < 2000 * kMs;
}

SeekFigures figuresOf(std::vector<double> ms)
{
    SeekFigures figures;
    figures.count = ms.size();
    if (ms.empty())
        return figures;
    std::sort(ms.begin(), ms.end());
    figures.medianMs = ms[ms.size() / 2];
    figures.slowestMs = ms.back();
    return figures;
}

SeekFigures LiveCore::seekFigures() const
{
    return figuresOf(seekMs);
}

bool LiveCore::startSeek(Machine& machine)
{
    if (pendingSeek < 0 || racing.load() || !seekSource)
        return false;
    // The show waits in one of two loops: while the retrace lasts, then until the next one
    // starts. Keyframes are taken in the second, at the moment the retrace starts.
    const uint64_t epoch = machine.modeEpochNs();
    const uint64_t shown = displayTimeNs();
    if (machine.vga.textMode())
        return false;
    const bool inRetrace = machine.vga.inputStatus(shown > epoch ? shown - epoch : 0) &
                           platform::Vga::InputStatusVerticalRetrace;
    const uint32_t target = static_cast<uint32_t>(pendingSeek);
    // The timer's thread and the sound stand still, and no interrupt routine runs, while the
    // machine takes the keyframe's state.
    racing.store(true);
    std::lock_guard delivery(deliveryGate);
    std::lock_guard gate(audioGate);
    std::lock_guard routines(machine.cpu.routineLock());
    if (!seekSource->restoreAtOrBefore(target, scheduler)) {
        racing.store(false); // no keyframe yet: asked again at the next wait
        return false;
    }
    pendingSeek = -1;
    stepTargetNs.store(0);
    tickCeilingNs.store(0);
    queuedSteps = 0;
    isPaused.store(false);
    scheduler.setTickCeiling(UINT64_MAX);
    scheduler.setMixing(false);
    scheduler.setAudioSink(nullptr);
    raceReached = [this, target] { return seekSource->showTick() >= target; };
    pauseAfterRace = seekPauses;
    seekRacing = true;
    // Waiting for the retrace to end, the show must see it end before it sees the keyframe's
    // retrace start.
    enteringKeyframe = inRetrace;
    wakeTimer();
    return true;
}

void LiveCore::videoModeSet(Machine& machine)
{
    displayTime = machine.modeEpochNs();
    scheduler.videoModeSet(machine);
    frontEnd.displayModeSet(machine.vga.textMode());
}

void LiveCore::retrace(Machine& machine, uint64_t, uint64_t timeNs)
{
    displayTime = timeNs;
    if (!racing.load())
        present(machine);
}

void LiveCore::present(Machine& machine)
{
    const platform::Vga& vga = machine.vga;
    const auto& g = vga.geometry();
    if (vga.textMode() || g.width != kPictureWidth || g.height != kPictureHeight)
        return;
    indices.resize(kPictureWidth * kPictureHeight);
    vga.scanOut(indices);
    const platform::RgbPalette now = platform::dacColours(vga);
    // The same picture again (a held frame, a still scene): the front end already shows it.
    if (presented > 0 && now == colours && indices == shownIndices)
        return;
    colours = now;
    shownIndices = indices;
    std::array<uint32_t, 256> lookup{};
    for (int i = 0; i < 256; ++i)
        lookup[i] = 0xFF000000u | uint32_t(colours[i][0]) << 16 | uint32_t(colours[i][1]) << 8 |
                    colours[i][2];
    argb.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        argb[i] = lookup[indices[i]];
    frontEnd.showPicture(argb, displayTime);
    if (presented++ == 0)
        firstPresent = frontEnd.wallNs();
}

std::vector<uint8_t> LiveCore::shownRgb() const
{
    std::vector<uint8_t> rgb;
    if (!shownIndices.empty())
        platform::indicesToRgb(shownIndices, kPictureWidth, kPictureHeight, colours, 1, rgb);
    return rgb;
}

void LiveCore::finishFastForward(Machine& machine)
{
    // Carry on from here on the wall clock.
    const uint64_t reached = scheduler.nowNs();
    displayTime = scheduler.displayTimeNs();
    setClock(reached);
    if (pauseAfterRace) {
        frozenNs.store(reached);
        tickCeilingNs.store(reached);
        scheduler.setTickCeiling(reached);
        isPaused.store(true);
    }
    if (clockingMode == Clocking::Inline) {
        scheduler.setMixing(true);
        scheduler.setAudioSink(this);
    }
    racing.store(false);
    fadeFrames.store(kFadeInFrames);
    wakeTimer();
    startDevices(machine);
    present(machine);
    if (seekRacing) {
        seekRacing = false;
        seekMs.push_back((frontEnd.wallNs() - seekAskedWallNs) / 1e6);
    }
}

void LiveCore::finishStep(Machine& machine)
{
    // The step is done: the show has drawn at its retrace. Stand still there, showing that
    // frame.
    frozenNs.store(stepTargetNs.load());
    isPaused.store(true); // before the target goes, so that the clock never runs past it
    stepTargetNs.store(0);
    wakeTimer();
    displayTime = std::max(displayTime, frozenNs.load());
    machine.vga.latchStartAddress();
    present(machine);
    if (queuedSteps > 0) {
        --queuedSteps;
        step();
    }
}

void LiveCore::idle(Machine& machine)
{
    if (enteringKeyframe) {
        enteringKeyframe = false; // now the show sees the keyframe's retrace start
        return;
    }
    if (racing.load()) {
        scheduler.idle(machine);
        if (!raceReached || raceReached())
            finishFastForward(machine);
        return;
    }
    frontEnd.pollInput(*this);
    // Closing the window, or a signal, holds Escape down until the show has seen it.
    if (quitRequested) {
        pendingSeek = -1;
        setPaused(false);
        machine.keyboard.press(platform::Keyboard::EscapeScanCode);
    }
    if (startSeek(machine))
        return;
    if (clockingMode == Clocking::Inline)
        idleInline(machine);
    else
        idleThreaded(machine);
}

void LiveCore::idleInline(Machine& machine)
{
    const uint64_t target = stepTargetNs.load();
    if (target && scheduler.nowNs() >= target)
        finishStep(machine);
    if (isPaused.load()) {
        if (onSpareTime)
            onSpareTime(8 * kMs);
        frontEnd.waitUntil(frontEnd.wallNs() + 10 * kMs);
        return;
    }
    const uint64_t edge = scheduler.nextEdgeNs(machine);
    const uint64_t clock = clockNs();
    if (edge > clock) {
        // Spare time goes to background work, leaving a little for the browser.
        if (onSpareTime && edge - clock > 4 * kMs)
            onSpareTime(std::min<uint64_t>(edge - clock - 3 * kMs, 8 * kMs));
        frontEnd.waitUntil(wallOfClock(edge));
        return;
    }
    if (clock > edge + kMaxLagNs && !stepTargetNs.load())
        setClock(edge);
    scheduler.idle(machine);
}

void LiveCore::idleThreaded(Machine& machine)
{
    const uint64_t target = stepTargetNs.load();
    if (target && displayTime >= target)
        finishStep(machine);
    if (isPaused.load()) {
        frontEnd.waitUntil(frontEnd.wallNs() + 10 * kMs);
        return;
    }
    const platform::Vga& vga = machine.vga;
    const uint64_t epoch = machine.modeEpochNs();
    const uint64_t now = nowNs();
    // Where the display stands: the last edge reached, or the last retrace start before the
    // clock when the program fell more than a frame behind (those frames are not shown).
    uint64_t at = displayTime > epoch ? displayTime - epoch : 0;
    const uint64_t rel = now > epoch ? now - epoch : 0;
    const uint64_t period = vga.retraceStartNs(1) - vga.retraceStartNs(0);
    if (rel > at + period) {
        const uint64_t behind = vga.frameAtOrAfter(rel + 1);
        at = behind > 0 ? vga.retraceStartNs(behind - 1) - 1 : 0;
    }
    const uint64_t next = vga.frameAtOrAfter(at + 1);
    uint64_t edge = vga.retraceStartNs(next);
    bool isStart = true;
    if (next > 0 && vga.retraceEndNs(next - 1) > at) {
        edge = vga.retraceEndNs(next - 1);
        isStart = false;
    }
    // Sleep until the edge in machine time (a step may stop the clock before it).
    while (nowNs() < epoch + edge) {
        if (const uint64_t stop = stepTargetNs.load(); stop && nowNs() >= stop) {
            displayTime = stop; // the clock stops short of this edge
            return;
        }
        const uint64_t wall = frontEnd.wallNs();
        frontEnd.waitUntil(std::min(wallOfClock(epoch + edge), wall + 10 * kMs));
        if (isPaused.load())
            return;
    }
    displayTime = epoch + edge;
    // While stepping, the ticks due before this edge must have run before the show sees the
    // edge (the timer thread may lag behind the clock on a busy machine).
    if (stepTargetNs.load()) {
        const uint64_t due = std::min(displayTime, tickCeilingNs.load());
        for (int wait = 0; wait < 1000 && machine.pit.nextTickNs() <= due; ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (isStart) {
        machine.vga.latchStartAddress();
        present(machine);
    }
}

} // namespace show::frontends
