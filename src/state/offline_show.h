// state/offline_show.h - one show on a virtual PC of its own, on the offline back end.
// Owns: the offline host, the machine, its sound card and the Show. configureMachine puts a run's
// files and DOS environment on any machine; OfflineShow is the whole PC that keyframes are built
// on and restored into, run on to a moment and saved. Seeking, the captions' clock and the
// offline renderer assemble their runs with these.
#pragma once

#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"
#include "show/show.h"
#include "state/run_options.h"
#include "state/snapshot.h"

#include <cstdint>

namespace show {

// Puts the DOS environment and file names of the options on a machine: the card's ULTRASND
// (the host's own, else the card's default setting; none with --silent) and where "data" and
// "eek2.mod" are; and the display clock (the registers' rate unless a fixed one is asked for).
void configureMachine(platform::Machine& machine, const Options& options);

class OfflineShow : public platform::FrameSink {
public:
    // The machine as the options set it up (files, the card's environment); not started.
    explicit OfflineShow(const Options& options);
    OfflineShow(const OfflineShow&) = delete;
    OfflineShow& operator=(const OfflineShow&) = delete;

    // The show's start-up (throws StartupError); its loop begins with the next runTo.
    void startUp();
    // At a retrace (after runTo or restore): the whole state, sharing unchanged chunks with base.
    ShowSnapshot save(const ShowSnapshot* base = nullptr) const;
    void restore(const ShowSnapshot& snapshot);
    // Runs the show loop on, presenting and mixing nothing, to the first retrace at which
    // showTick >= target, and stops there; at such a retrace already, nothing runs. False when
    // the show ends first.
    bool runTo(uint32_t target);
    // Plays on from here as the offline renderer does, every retrace to frames and the mixed
    // sound to audio, until the show loop ends (at the end, or when a sink holds Escape down).
    void playOn(platform::FrameSink& frames, platform::AudioSink& audio);
    // Plays on as playOn does, to the next retrace of the show's mode, and stops there (a host
    // that runs the show one frame at a time). False when the show ends first.
    bool playRetrace(platform::FrameSink& frames, platform::AudioSink& audio);
    uint32_t showTick() const { return show.state.clock.showTick.get(); }
    bool stoppedAtRetrace() const { return atRetrace; }

    void retrace(platform::Machine& machine, uint64_t frame, uint64_t timeNs) override;

    platform::OfflineHost host;
    platform::Machine machine;
    platform::WavetableCard card;
    Show show;

private:
    bool atRetrace = false; // stopped at a retrace, by runTo or restore
    bool running = false;   // inside runTo's show loop
    uint32_t target = 0;
    bool reached = false;
    uint8_t scanCodeThen = 0; // the keyboard's port at the retrace runTo stopped at
    platform::FrameSink* playedFrames = nullptr; // playRetrace's, while it runs
};

} // namespace show
