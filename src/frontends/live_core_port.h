#pragma once

// The viewer controller's hold on the live core, as the window and the page share it: each
// action goes to the core polling now, and none reaches a core while there is none. The front
// ends add what is theirs (full screen, screenshots, ending the show, the settings).

#include "frontends/viewer.h"
#include "live/live_core.h"

#include <cstdint>
#include <string>

namespace show::frontends {

class LiveCorePort : public ViewerPort {
public:
    live::LiveCore* core = nullptr; // the one polling now

    bool paused() const override { return core && core->paused(); }
    void setPaused(bool pause) override
    {
        if (core)
            core->setPaused(pause);
    }
    bool togglePause() override { return core && core->togglePause(); }
    bool seeking() const override { return core && core->seeking(); }
    void seekBy(double seconds) override
    {
        if (core)
            core->seekBy(seconds);
    }
    void seekToRun(int direction) override
    {
        if (core)
            core->seekToRun(direction);
    }
    void seekTo(uint32_t tick) override
    {
        if (core)
            core->seekTo(tick);
    }
    void stepBy(int ticks) override
    {
        if (core)
            core->stepBy(ticks);
    }
    uint32_t showTick() const override { return core ? core->showTick() : 0; }
    double tickRateHz() const override { return core ? core->tickRateHz() : 0; }
    void showTimelineBar() override
    {
        if (core)
            core->showTimelineBar();
    }
    // "60.00 Hz, locked", as the information line shows it.
    std::string displayClock() const override;
};

} // namespace show::frontends
