#include "live/live_core.h"

#include "platform/machine.h"
#include "show/timeline.h"

#include <algorithm>
#include <cmath>

namespace show::live {

using platform::Machine;

namespace {
constexpr uint64_t kMs = 1000000;
// A clock that fell this far behind the wall (a busy machine, a hidden page) drops the lag
// instead of racing to catch up.
constexpr uint64_t kMaxLagNs = 250 * kMs;
// Sound after a seek or a resume fades in over 10 ms, so that it starts without a click.
constexpr int kFadeInFrames = platform::kAudioRateHz / 100;
// Pictures waiting for their time, at most: beyond this the screen has stopped taking them.
constexpr std::size_t kMostQueued = 32;
// Locked, the phase of the pictures follows the screen's refreshes by this part of its error
// at each refresh: slowly enough that a late wake-up moves it by little.
constexpr int64_t kPhaseGain = 16;

int64_t wrapToHalf(int64_t value, int64_t period)
{
    int64_t r = value % period;
    if (r < -period / 2)
        r += period;
    else if (r >= period / 2)
        r -= period;
    return r;
}
} // namespace

uint64_t retraceAtOrAfter(const Machine& machine, uint64_t t)
{
    const uint64_t epoch = machine.modeEpochNs();
    return epoch +
           machine.vga.retraceStartNs(machine.vga.frameAtOrAfter(t > epoch ? t - epoch : 0));
}

LiveCore::LiveCore(LiveFrontEnd& fe) : frontEnd(fe)
{
    offsetNs = static_cast<int64_t>(frontEnd.wallNs());
    scheduler.setFrameSink(this);
    scheduler.setAudioSink(this);
}

LiveCore::~LiveCore()
{
    detach();
}

const DisplayClockChoice& LiveCore::chooseDisplayClock(const DisplayRate& asked, double registersHz)
{
    if (displayChosen)
        return display;
    screenInfo = frontEnd.screen();
    // A screen the core cannot follow (no refresh to be told of) is no screen to lock to.
    const double followed = screenInfo.pacing == Screen::Pacing::Timer ? 0 : screenInfo.refreshHz;
    display = live::chooseDisplayClock(asked, followed, registersHz);
    if (followed > 0)
        refreshNs = static_cast<uint64_t>(std::llround(1e9 / followed));
    displayChosen = true;
    return display;
}

uint64_t LiveCore::clockNs() const
{
    if (isPaused)
        return frozenNs;
    const int64_t signedT = static_cast<int64_t>(frontEnd.wallNs()) - offsetNs;
    const uint64_t t = signedT > 0 ? static_cast<uint64_t>(signedT) : 0;
    return stepTargetNs && t > stepTargetNs ? stepTargetNs : t;
}

uint64_t LiveCore::wallOfClock(uint64_t machineNs) const
{
    const int64_t wall = static_cast<int64_t>(machineNs) + offsetNs;
    return wall > 0 ? static_cast<uint64_t>(wall) : 0;
}

void LiveCore::setClock(uint64_t machineNs)
{
    offsetNs = static_cast<int64_t>(frontEnd.wallNs()) - static_cast<int64_t>(machineNs);
}

uint64_t LiveCore::nowNs() const
{
    return scheduler.nowNs();
}

uint64_t LiveCore::displayTimeNs() const
{
    if (enteringKeyframe)
        return scheduler.displayTimeNs() - 1; // just before the keyframe's retrace
    return scheduler.displayTimeNs();
}

bool LiveCore::playing() const
{
    return !racing && !isPaused && !stepTargetNs;
}

uint64_t LiveCore::pictureLeadNs() const
{
    if (screenInfo.pacing == Screen::Pacing::Timer)
        return leadNs;
    // A picture goes out at the first refresh at or after its due time, half a refresh later on
    // average (and exactly, locked). It is chosen for a refresh before that: it must be made a
    // refresh ahead at least, with room for the thread's late wake-ups.
    const uint64_t period = refreshNs ? refreshNs : static_cast<uint64_t>(1e9 / display.hz);
    return std::max(leadNs > period / 2 ? leadNs - period / 2 : 0, 2 * period);
}

void LiveCore::fastForwardUntil(std::function<bool()> reached, bool thenPause)
{
    raceReached = std::move(reached);
    pauseAfterRace = thenPause;
    scheduler.setMixing(false); // nothing is heard until the start
    scheduler.setAudioSink(nullptr);
    racing = true;
}

void LiveCore::attach(Machine& machine)
{
    attached = &machine;
    if (!racing)
        startDevices(machine);
}

void LiveCore::startDevices(Machine& machine)
{
    if (devicesStarted)
        return;
    devicesStarted = true;
    if (machine.audioSource())
        frontEnd.startAudio();
    relock();
}

void LiveCore::detach()
{
    if (devicesStarted)
        frontEnd.stopAudio();
    devicesStarted = false;
    attached = nullptr;
}

void LiveCore::holdSound(bool held)
{
    if (held == soundHeld)
        return;
    soundHeld = held;
    frontEnd.holdSound(held);
}

void LiveCore::fadeIn(int16_t* stereo, std::size_t frames)
{
    int left = fadeFrames;
    for (std::size_t i = 0; i < frames && left > 0; ++i, --left) {
        const int done = kFadeInFrames - left;
        stereo[2 * i] = static_cast<int16_t>(stereo[2 * i] * done / kFadeInFrames);
        stereo[2 * i + 1] = static_cast<int16_t>(stereo[2 * i + 1] * done / kFadeInFrames);
    }
    fadeFrames = left;
}

void LiveCore::audio(const int16_t* stereo, std::size_t frames)
{
    if (fadeFrames > 0) {
        fadeBuffer.assign(stereo, stereo + 2 * frames);
        fadeIn(fadeBuffer.data(), frames);
        frontEnd.audio(fadeBuffer);
        return;
    }
    frontEnd.audio(std::span(stereo, 2 * frames));
}

void LiveCore::setPaused(bool pause)
{
    if (!attached)
        return;
    showTimelineBar();
    const bool held = isPaused || stepTargetNs;
    if (pause == held)
        return;
    if (pause) {
        // Stop at the next retrace start, where the show draws the tick it stands at, so that
        // the frame on screen shows the state the clock is frozen in. Frozen anywhere else, a
        // tick that came after the last frame would go unseen, and a step would skip it.
        const uint64_t retrace = retraceAtOrAfter(*attached, nowNs() + 1);
        stepTargetNs = retrace;
        scheduler.setTickCeiling(retrace);
    } else {
        // Machine time resumes where it stopped (or stands, while a pause or a step is on its
        // way to its retrace); a tick a step held back runs at once.
        setClock(clockNs());
        queuedSteps = 0;
        stepTargetNs = 0;
        scheduler.setTickCeiling(UINT64_MAX);
        fadeFrames = kFadeInFrames;
        isPaused = false;
        holdSound(false);
        relock();
    }
}

void LiveCore::step()
{
    if (!attached)
        return;
    if (!isPaused) {
        if (stepTargetNs)
            ++queuedSteps; // taken when the clock stops, so that no key press is lost
        return;
    }
    // Run the next tick, and on to the first retrace after it (and after the frame on screen),
    // where the show draws it. The display's frames are a little longer than the timer's ticks,
    // so the tick after it may fall due before that retrace: it is held back until the viewer
    // steps again or resumes, so that every step shows exactly one tick more.
    const uint64_t frozen = frozenNs;
    const uint64_t tick = attached->pit.nextTickNs();
    scheduler.setTickCeiling(tick);
    stepTargetNs = retraceAtOrAfter(*attached, std::max(tick, frozen + 1));
    setClock(frozen);
    isPaused = false;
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
        seekPauses = isPaused || stepTargetNs;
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

SyncFigures LiveCore::syncFigures() const
{
    if (syncMs.empty())
        return {};
    std::vector<double> sorted = syncMs;
    std::sort(sorted.begin(), sorted.end());
    return {syncCount, sorted[sorted.size() / 2], syncLargestMs};
}

bool LiveCore::startSeek(Machine& machine)
{
    if (pendingSeek < 0 || racing || !seekSource)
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
    const bool restored = seekSource->restoreAtOrBefore(target, scheduler);
    if (std::string why = seekSource->missingKeyframe(target); !why.empty()) {
        if (missingKeyframes.why.empty())
            missingKeyframes.why = std::move(why);
        ++missingKeyframes.seeks;
        if (!restored) {
            pendingSeek = -1; // no keyframe will ever come for it
            return false;
        }
    }
    if (!restored)
        return false; // no keyframe yet: asked again at the next wait
    pendingSeek = -1;
    stepTargetNs = 0;
    queuedSteps = 0;
    isPaused = false;
    racing = true;
    holdSound(true);
    scheduler.setTickCeiling(UINT64_MAX);
    scheduler.setMixing(false);
    scheduler.setAudioSink(nullptr);
    raceReached = [this, target] { return seekSource->showTick() >= target; };
    raceTickNs = machine.pit.nextTickNs(); // the keyframe stands at a retrace start
    pauseAfterRace = seekPauses;
    seekRacing = true;
    // Waiting for the retrace to end, the show must see it end before it sees the keyframe's
    // retrace start.
    enteringKeyframe = inRetrace;
    return true;
}

void LiveCore::videoModeSet(Machine& machine)
{
    lastRetraceNs = machine.modeEpochNs();
    scheduler.videoModeSet(machine);
    // Pictures of the mode that ended are no more to be shown.
    for (Queued& q : queue)
        recycle(q.indices);
    queue.clear();
    madeAny = false;
    shownAny = false;
    forgetPacing();
    frontEnd.displayModeSet(machine.vga.textMode());
}

void LiveCore::retrace(Machine& machine, uint64_t frame, uint64_t timeNs)
{
    lastRetraceNs = timeNs;
    if (!racing)
        makePicture(machine, frame, timeNs);
}

void LiveCore::makePicture(Machine& machine, uint64_t frame, uint64_t timeNs)
{
    const platform::Vga& vga = machine.vga;
    const auto& g = vga.geometry();
    if (vga.textMode() || g.width != kPictureWidth || g.height != kPictureHeight)
        return;
    indices.resize(kPictureWidth * kPictureHeight);
    vga.scanOut(indices);
    const platform::RgbPalette colours = platform::dacColours(vga);
    const bool changed = !madeAny || colours != madeColours || indices != madeIndices;
    if (changed) {
        madeColours = colours;
        madeIndices = indices;
    }
    madeAny = true;
    madeFrame = frame;
    madeNs = timeNs;
    // The first picture of the mode goes out at once: the window shows the show as soon as it
    // can; the pictures after it wait for their sound.
    if (!shownAny) {
        showNewest();
        return;
    }
    Queued q;
    q.frame = frame;
    q.machineNs = timeNs;
    q.dueNs = wallOfClock(timeNs) + pictureLeadNs();
    q.changed = changed;
    if (changed) {
        if (!spare.empty()) {
            q.indices = std::move(spare.back());
            spare.pop_back();
        }
        q.indices.assign(indices.begin(), indices.end());
        q.colours = colours;
    }
    if (screenInfo.pacing == Screen::Pacing::Page && playing()) {
        hand(q, static_cast<uint64_t>(static_cast<int64_t>(q.dueNs) + phaseNs));
        recycle(q.indices);
        return;
    }
    queue.push_back(std::move(q));
    while (queue.size() > kMostQueued) {
        recycle(queue.front().indices);
        queue.pop_front();
    }
}

void LiveCore::recycle(std::vector<uint8_t>& pictureIndices)
{
    // A few buffers are enough for the pictures waiting (a lead's worth); more would only hold
    // memory a catch-up once needed.
    constexpr std::size_t kMostSpare = 8;
    if (pictureIndices.capacity() > 0 && spare.size() < kMostSpare)
        spare.push_back(std::move(pictureIndices));
    pictureIndices = {};
}

void LiveCore::hand(Queued& picture, uint64_t dueNs)
{
    std::span<const uint32_t> pixels;
    if (picture.changed) {
        std::array<uint32_t, 256> lookup{};
        for (int i = 0; i < 256; ++i)
            lookup[i] = 0xFF000000u | uint32_t(picture.colours[i][0]) << 16 |
                        uint32_t(picture.colours[i][1]) << 8 | picture.colours[i][2];
        shownArgb.resize(picture.indices.size());
        for (std::size_t i = 0; i < picture.indices.size(); ++i)
            shownArgb[i] = lookup[picture.indices[i]];
        pixels = shownArgb;
    }
    const uint64_t refresh =
        frontEnd.showPicture({pixels, picture.frame, picture.machineNs, dueNs});
    shownAny = true;
    shownFrame = picture.frame;
    shownNs = picture.machineNs;
    if (presented++ == 0)
        firstPresent = frontEnd.wallNs();
    if (refresh)
        refreshSeen(refresh);
    noteSync(picture.machineNs);
}

void LiveCore::showNewest()
{
    if (!madeAny)
        return;
    for (Queued& q : queue)
        recycle(q.indices);
    queue.clear();
    forgetPacing();
    Queued newest;
    newest.frame = madeFrame;
    newest.machineNs = madeNs;
    newest.changed = true;
    newest.indices = madeIndices;
    newest.colours = madeColours;
    hand(newest, 0);
}

uint64_t LiveCore::handDuePictures()
{
    const uint64_t now = frontEnd.wallNs();
    std::size_t due = 0;
    while (due < queue.size() && queue[due].dueNs <= now)
        ++due;
    if (due > 0) {
        // Late (a busy machine): the newest due picture goes out, the ones before it never do.
        Queued& newest = queue[due - 1];
        // A picture held on screen needs no new pixels, unless the ones dropped changed them.
        for (std::size_t i = 0; i + 1 < due; ++i)
            if (queue[i].changed && !newest.changed) {
                std::swap(newest.indices, queue[i].indices);
                newest.colours = queue[i].colours;
                newest.changed = true;
            }
        hand(newest, newest.dueNs);
        countShown(newest.frame, newest.frame);
        for (std::size_t i = 0; i < due; ++i)
            recycle(queue[i].indices);
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(due));
    }
    return queue.empty() ? UINT64_MAX : queue.front().dueNs;
}

void LiveCore::presentRefresh()
{
    const uint64_t now = frontEnd.wallNs();
    // The refresh this present goes out at: the first after now.
    uint64_t target = now + refreshNs;
    if (refreshCount > 0 && refreshNs && now >= lastRefreshNs)
        target = lastRefreshNs + refreshNs * ((now - lastRefreshNs) / refreshNs + 1);
    std::size_t due = 0;
    while (due < queue.size() && queue[due].dueNs + phaseNs <= target)
        ++due;
    if (due == 0) {
        // The picture on screen again, for the refresh's time.
        const uint64_t refresh = frontEnd.showPicture({{}, shownFrame, shownNs, target});
        if (refresh)
            refreshSeen(refresh);
        return;
    }
    Queued& newest = queue[due - 1];
    for (std::size_t i = 0; i + 1 < due; ++i)
        if (queue[i].changed && !newest.changed) {
            std::swap(newest.indices, queue[i].indices);
            newest.colours = queue[i].colours;
            newest.changed = true;
        }
    hand(newest, newest.dueNs + phaseNs);
    countShown(newest.frame, refreshCount);
    for (std::size_t i = 0; i < due; ++i)
        recycle(queue[i].indices);
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(due));
}

void LiveCore::screenRefreshed(uint64_t wallNs)
{
    refreshSeen(wallNs);
}

void LiveCore::refreshSeen(uint64_t wallNs)
{
    if (!refreshNs)
        return;
    const int64_t since = static_cast<int64_t>(wallNs) - static_cast<int64_t>(lastRefreshNs);
    if (refreshCount == 0 || since < -static_cast<int64_t>(refreshNs / 2)) {
        lastRefreshNs = wallNs;
        refreshCount = 1;
    } else {
        // The refreshes come on a grid; the reports of them come a little late now and then.
        // One within half a refresh of the last is of the same refresh or of none (an engine
        // that ran an update between two, as WebKitGTK does now and then): it neither counts
        // nor moves the grid, which it would pull half a refresh off, and the pictures' phase
        // with it across a refresh.
        const int64_t nearest =
            (since + static_cast<int64_t>(refreshNs / 2)) / static_cast<int64_t>(refreshNs);
        if (nearest == 0)
            return;
        const uint64_t steps = static_cast<uint64_t>(nearest);
        const uint64_t predicted = lastRefreshNs + steps * refreshNs;
        const int64_t residual = static_cast<int64_t>(wallNs) - static_cast<int64_t>(predicted);
        lastRefreshNs = static_cast<uint64_t>(static_cast<int64_t>(predicted) + residual / 8);
        refreshCount += steps;
    }
    lockPhase();
}

void LiveCore::lockPhase()
{
    if (!display.locked || !refreshNs || refreshCount == 0 || !attached || attached->vga.textMode())
        return;
    // The due time of the next retrace, against the middle between two refreshes.
    const uint64_t next = retraceAtOrAfter(*attached, std::max(clockNs(), scheduler.nowNs()));
    const int64_t due = static_cast<int64_t>(wallOfClock(next) + pictureLeadNs()) + phaseNs;
    const int64_t period = static_cast<int64_t>(refreshNs);
    const int64_t middle = static_cast<int64_t>(lastRefreshNs) + period / 2;
    const int64_t error = wrapToHalf(middle - due, period);
    phaseNs += phaseSet ? error / kPhaseGain : error;
    phaseSet = true;
    // A display clock a little off the screen's drifts through the refreshes: once a whole
    // refresh off, one picture stays a refresh longer (or shorter) and the phase starts over.
    phaseNs = wrapToHalf(phaseNs, period);
}

void LiveCore::relock()
{
    // The sound's lead as the device gives it now: a browser's output may learn its own
    // latency only once it plays, after the sound started.
    if (devicesStarted && attached && attached->audioSource())
        leadNs = frontEnd.soundLeadNs();
    phaseSet = false;
    forgetPacing();
    lockPhase();
}

void LiveCore::forgetPacing()
{
    countedAny = false;
}

void LiveCore::countShown(uint64_t frame, uint64_t refresh)
{
    if (!playing())
        return;
    if (!countedAny) {
        ++pacing.pictures;
    } else if (frame > countedFrame) {
        pacing.pictures += frame - countedFrame;
        pacing.dropped += frame - countedFrame - 1;
        // A picture's share of the screen's refreshes: their number a frame, at least one.
        const uint64_t share =
            display.locked ? static_cast<uint64_t>(display.refreshesPerFrame)
                           : std::max<uint64_t>(
                                 1, static_cast<uint64_t>(display.screenHz > 0 && refreshNs
                                                              ? display.screenHz / display.hz + 1e-3
                                                              : 1));
        // A refresh reported before the grid's predicted one starts the grid again, counting
        // from one: how long the picture before stayed is not known then.
        const uint64_t held = refresh >= countedRefresh ? refresh - countedRefresh : share;
        if (held > share)
            pacing.repeated += held - share;
    }
    countedAny = true;
    countedFrame = frame;
    countedRefresh = refresh;
}

void LiveCore::noteSync(uint64_t machineNs)
{
    const uint64_t queued = frontEnd.soundQueuedNs();
    if (!queued || !playing() || soundHeld)
        return;
    // The sound heard now was rendered `queued` ago in machine time.
    const double heard = static_cast<double>(scheduler.nowNs()) - static_cast<double>(queued);
    const double apartMs = (static_cast<double>(machineNs) - heard) / 1e6;
    // The median of the latest ones: a long run keeps its memory.
    constexpr std::size_t kKept = 4096;
    if (syncMs.size() < kKept)
        syncMs.push_back(apartMs);
    else
        syncMs[syncCount % kKept] = apartMs;
    ++syncCount;
    syncLargestMs = std::max(syncLargestMs, std::abs(apartMs));
}

std::vector<uint8_t> LiveCore::shownRgb() const
{
    std::vector<uint8_t> rgb;
    rgb.reserve(shownArgb.size() * 3);
    for (const uint32_t p : shownArgb) {
        rgb.push_back(static_cast<uint8_t>(p >> 16));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p));
    }
    return rgb;
}

void LiveCore::finishFastForward(Machine& machine)
{
    // Carry on from here on the wall clock.
    const uint64_t reached = scheduler.nowNs();
    setClock(reached);
    if (pauseAfterRace) {
        frozenNs = reached;
        scheduler.setTickCeiling(reached);
        isPaused = true;
    }
    scheduler.setMixing(true);
    scheduler.setAudioSink(this);
    racing = false;
    fadeFrames = kFadeInFrames;
    startDevices(machine);
    holdSound(isPaused);
    relock();
    // The picture of the moment reached, at once (the first of its mode goes out at once anyway).
    const bool shownBefore = shownAny;
    makePicture(machine, scheduler.framesShown() - 1, lastRetraceNs);
    if (shownBefore)
        showNewest();
    if (pauseAfterRace && onStandstill)
        onStandstill();
    if (seekRacing) {
        seekRacing = false;
        seekMs.push_back((frontEnd.wallNs() - seekAskedWallNs) / 1e6);
    }
}

void LiveCore::finishStep(Machine&)
{
    // The step is done: the show has drawn at its retrace. Stand still there, showing that
    // frame.
    frozenNs = stepTargetNs;
    isPaused = true;
    stepTargetNs = 0;
    holdSound(true);
    showNewest();
    if (onStandstill)
        onStandstill();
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
    if (racing) {
        const uint64_t startsBefore = scheduler.framesShown();
        scheduler.idle(machine);
        // Reached at a retrace start, or at the end of a retrace no tick came in since its start:
        // the picture on screen is then the one of the moment reached, as offline. A tick that
        // came in the retrace pulse is the next frame's.
        const bool atStart = scheduler.framesShown() != startsBefore;
        if (atStart)
            raceTickNs = machine.pit.nextTickNs();
        if (!raceReached || (raceReached() && (atStart || machine.pit.nextTickNs() == raceTickNs)))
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
    if (stepTargetNs && scheduler.nowNs() >= stepTargetNs)
        finishStep(machine);
    if (isPaused) {
        if (onSpareTime)
            onSpareTime(8 * kMs);
        frontEnd.waitUntil(frontEnd.wallNs() + 10 * kMs);
        return;
    }
    const uint64_t edge = scheduler.nextEdgeNs(machine);
    uint64_t clock = clockNs();
    if (clock > edge + kMaxLagNs && !stepTargetNs) {
        setClock(edge);
        relock();
        clock = edge;
    }
    if (edge <= clock) {
        scheduler.idle(machine);
        if (screenInfo.pacing == Screen::Pacing::Timer && playing())
            handDuePictures();
        return;
    }
    // The machine waits for the edge: its sound up to now first, so that the device is fed
    // however long the wait.
    scheduler.advanceTo(machine, clock);
    uint64_t wake = wallOfClock(edge);
    if (playing() && screenInfo.pacing == Screen::Pacing::Vsync && (shownAny || !queue.empty())) {
        presentRefresh(); // waits for the refresh
        return;
    }
    if (playing() && screenInfo.pacing == Screen::Pacing::Timer)
        wake = std::min(wake, handDuePictures());
    // Spare time goes to background work, leaving a little for the front end.
    if (onSpareTime && edge - clock > 4 * kMs)
        onSpareTime(std::min<uint64_t>(edge - clock - 3 * kMs, 8 * kMs));
    frontEnd.waitUntil(wake);
}

} // namespace show::live
