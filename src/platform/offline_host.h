// platform/offline_host.h - the offline back end: an infinitely fast PC on one thread.
// Owns: virtual time, the frame counter and the audio position. Whenever the program waits,
// it takes the machine's events in time order (timer interrupts at their exact times, audio
// rendered up to each of them, with the card's interrupts inside) up to the next edge of the
// vertical retrace; at the start of each retrace the display latches its start address and
// the frame sink receives the picture. The same program and files give the same output.
#pragma once

#include "platform/host.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace show::platform {

class Machine;
class Vga;

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The retrace of frame `frame` (counted from the last mode set) has started at timeNs.
    virtual void retrace(Machine& machine, uint64_t frame, uint64_t timeNs) = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void audio(const int16_t* stereo, std::size_t frames) = 0;
};

class OfflineHost : public Host {
public:
    uint64_t nowNs() const override { return now; }
    void idle(Machine& machine) override;
    void videoModeSet(Machine& machine) override;

    void setFrameSink(FrameSink* sink) { frames = sink; }
    void setAudioSink(AudioSink* sink) { audioOut = sink; }
    // With mixing off and no audio sink, the sound device's time advances (its interrupts
    // included) without its samples being mixed: for fast-forwarding.
    void setMixing(bool on) { mixing = on; }

    // Runs the machine's events up to time t (used by idle, and by tests).
    void advanceTo(Machine& machine, uint64_t t);
    // The time of the edge of the vertical retrace the next idle runs to.
    uint64_t nextEdgeNs(const Machine& machine) const;
    // No timer tick due after this time runs (a live viewer's pause or step holds them back).
    void setTickCeiling(uint64_t ns) { tickCeiling = ns; }
    uint64_t audioFramesRendered() const { return audioFrames; }
    uint64_t framesShown() const { return nextFrame; }

    // Saved state (core/state_visiting.h): where virtual time, the display's frames and the
    // audio stand. Not saved: the sinks, the mixing switch and the tick ceiling, which belong
    // to whoever drives this host now, and the audio buffer (scratch).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("now", self.now);
        v("nextFrame", self.nextFrame);
        v("audioFrames", self.audioFrames);
    }

private:
    void renderAudioTo(Machine& machine, uint64_t t);

    uint64_t now = 0;
    uint64_t nextFrame = 0; // the next retrace start not yet reached
    uint64_t audioFrames = 0;
    FrameSink* frames = nullptr;
    AudioSink* audioOut = nullptr;
    bool mixing = true;
    uint64_t tickCeiling = UINT64_MAX;
    std::vector<int16_t> audioBuffer;
};

} // namespace show::platform
