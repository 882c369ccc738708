#include "live/previewer.h"

#include "platform/scan_out.h"
#include "show/timeline.h"

#include <algorithm>

namespace show::live {

namespace {
// The show runs on towards a preview this many ticks at a time between looks at what is asked
// (about half a millisecond natively).
constexpr uint32_t kTicksBetweenLooks = 16;
// With no keyframe to start from yet, a thread looks again this often.
constexpr auto kKeyframeWait = std::chrono::milliseconds(10);
} // namespace

Previewer::Previewer(const Options& options, const KeyframeStore& store, PreviewWork work)
    : keyframes(store), options(options),
      stage(options.look, {kPictureWidth, kPictureHeight},
            {kPictureWidth / kPreviewReduction, kPictureHeight / kPreviewReduction}, options.crt)
{
    if (work == PreviewWork::OnThread)
        thread = std::thread([this] { threadLoop(); });
}

Previewer::~Previewer()
{
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void Previewer::request(uint32_t tick, uint64_t askedNs)
{
    {
        std::lock_guard lock(mutex);
        tick = std::min(tick, kLastShowTick);
        if (asked && asked->tick == tick)
            return; // on its way already: it was asked for first then
        asked.emplace();
        asked->tick = tick;
        asked->askedNs = askedNs;
    }
    wake.notify_all();
}

std::optional<Preview> Previewer::take()
{
    std::lock_guard lock(mutex);
    std::optional<Preview> out = std::move(made);
    made.reset();
    return out;
}

bool Previewer::pending() const
{
    std::lock_guard lock(mutex);
    return asked.has_value();
}

bool Previewer::work(std::chrono::nanoseconds budget)
{
    makeSome(std::chrono::steady_clock::now() + budget);
    return pending();
}

bool Previewer::makeSome(std::chrono::steady_clock::time_point deadline)
{
    Preview job;
    {
        std::lock_guard lock(mutex);
        if (!asked)
            return false;
        job = *asked;
    }
    auto stillAsked = [&] {
        std::lock_guard lock(mutex);
        return asked && asked->tick == job.tick;
    };
    // As a seek does (state/keyframes.h, seekTo): from the last keyframe at or before the tick,
    // or on from where the show stands when that is on the way.
    auto keyframe = keyframes.atOrBefore(job.tick);
    if (!keyframe)
        keyframe = keyframes.at(0);
    if (!keyframe)
        return false;
    if (!run)
        run = std::make_unique<OfflineShow>(options);
    const bool onTheWay = run->stoppedAtRetrace() && run->showTick() <= job.tick &&
                          run->showTick() >= keyframe->showTick();
    if (!onTheWay)
        run->restore(*keyframe);
    while (run->showTick() < job.tick) {
        if (!run->runTo(std::min(job.tick, run->showTick() + kTicksBetweenLooks))) {
            // The show ended before the tick (it cannot, for ticks of the Timeline).
            std::lock_guard lock(mutex);
            if (asked && asked->tick == job.tick)
                asked.reset();
            return true;
        }
        // There (past it, at a tick the show never draws): the picture is this one.
        if (run->showTick() >= job.tick)
            break;
        if (!stillAsked() || std::chrono::steady_clock::now() >= deadline)
            return true;
    }
    std::vector<uint8_t> indices(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    run->machine.vga.scanOut(indices);
    stage.render(indices, platform::dacColours(run->machine.vga), job.rgb);
    job.showTick = run->showTick();
    std::lock_guard lock(mutex);
    if (asked && asked->tick == job.tick) {
        job.askedNs = asked->askedNs;
        made = std::move(job);
        asked.reset();
    }
    return true;
}

void Previewer::threadLoop()
{
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop || asked.has_value(); });
            if (stop)
                return;
        }
        if (!makeSome(std::chrono::steady_clock::time_point::max())) {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, kKeyframeWait, [&] { return stop; });
        }
    }
}

} // namespace show::live
