#include "platform/offline_host.h"

#include "platform/machine.h"

#include <algorithm>

namespace show::platform {

namespace {
uint64_t audioFrameAt(uint64_t ns)
{
    // Taken from absolute time, so rounding down does not add up over chunks; the 128-bit product
    // keeps long runs from overflowing.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * kAudioRateHz / 1000000000u);
}
} // namespace

void OfflineHost::videoModeSet(Machine&)
{
    nextFrame = 0;
}

void OfflineHost::renderAudioTo(Machine& machine, uint64_t t)
{
    const uint64_t target = audioFrameAt(t);
    AudioSource* source = machine.audioSource();
    if (!mixing && !audioOut && audioFrames < target) {
        if (source)
            source->skipAudio(static_cast<std::size_t>(target - audioFrames));
        audioFrames = target;
        return;
    }
    while (audioFrames < target) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<uint64_t>(target - audioFrames, 1024));
        if (!source && !audioOut) {
            audioFrames = target;
            return;
        }
        audioBuffer.assign(chunk * 2, 0);
        if (source)
            source->renderAudio(audioBuffer.data(), chunk);
        if (audioOut)
            audioOut->audio(audioBuffer.data(), chunk);
        audioFrames += chunk;
    }
}

void OfflineHost::advanceTo(Machine& machine, uint64_t t)
{
    for (;;) {
        const uint64_t tick = machine.pit.nextTickNs();
        // A tick due exactly at t still runs. One held back by the ceiling stays pending while the
        // clock goes on to t, so the max below keeps a late delivery from turning the clock back.
        if (tick > t || tick > tickCeiling)
            break;
        renderAudioTo(machine, tick);
        now = std::max(now, tick);
        machine.pit.tickDelivered();
        machine.raiseIrq(0);
    }
    renderAudioTo(machine, t);
    now = std::max(now, t);
}

namespace {
struct Edge {
    uint64_t ns;
    bool isStart;
};

// The next edge of the vertical retrace after `now`: the end of the last retrace when it is
// still to come, else the start of the next one.
Edge nextEdge(const Machine& machine, uint64_t nextFrame, uint64_t now)
{
    const Vga& vga = machine.vga;
    const uint64_t epoch = machine.modeEpochNs();
    if (nextFrame > 0) {
        // With nextFrame 5 and the clock inside retrace 4, the edge is that retrace's end; once
        // the clock equals it, the start of retrace 5 is chosen.
        const uint64_t previousEnd = epoch + vga.retraceEndNs(nextFrame - 1);
        if (previousEnd > now)
            return {previousEnd, false};
    }
    return {epoch + vga.retraceStartNs(nextFrame), true};
}
} // namespace

uint64_t OfflineHost::nextEdgeNs(const Machine& machine) const
{
    return nextEdge(machine, nextFrame, now).ns;
}

void OfflineHost::idle(Machine& machine)
{
    const Edge edge = nextEdge(machine, nextFrame, now);
    advanceTo(machine, edge.ns);
    if (edge.isStart) {
        machine.vga.latchStartAddress();
        const uint64_t frame = nextFrame++;
        if (frames)
            frames->retrace(machine, frame, edge.ns);
    }
}

} // namespace show::platform
