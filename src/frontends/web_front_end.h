// frontends/web_front_end.h - the show on a web page: a canvas, the browser's keys and Web Audio.
// Owns: the picture handed to the page, the sound not yet handed over, and the input the page
// queued for the show. Built only with emscripten: the show's thread is the page's one thread,
// and while nothing is due it yields to the browser (Asyncify's emscripten_sleep), so the
// show's own code waits for its retrace exactly as it does natively. The page's JavaScript
// (web/page.mjs) draws the pictures, feeds the sound to its AudioWorklet, and queues keys and
// controls, which pollInput hands to the live core and the machine's keyboard.
// The wall clock the core sees runs ahead of the page's by the sound's lead (what the worklet
// keeps queued, and the output's latency): the machine renders its sound that much ahead, and
// the page shows each picture that much later, so that picture and sound meet.
#pragma once

#include "frontends/live_core.h"

#include <cstdint>
#include <span>
#include <vector>

namespace show {
class Show;
}
namespace show::platform {
class Machine;
}

namespace show::frontends {

// What the page queues for the show, one int each: the kind in the high bits, a scan code in
// the low byte. The page's JavaScript uses the same numbers.
enum class WebInput : int {
    KeyDown = 1 << 8, // | set-1 make code
    KeyUp = 2 << 8,   // | set-1 make code
    TogglePause = 3 << 8,
    Step = 4 << 8,
    Quit = 5 << 8,
    Hide = 6 << 8,   // the tab went out of sight: pause, unless the viewer already had
    Reveal = 7 << 8, // back in sight: resume what Hide paused
};

class WebFrontEnd : public LiveFrontEnd {
public:
    // The machine and show of the current pass (keyboard, status line).
    void setShow(platform::Machine* machine, Show* show);

    uint64_t wallNs() const override;
    void waitUntil(uint64_t untilNs) override;
    void pollInput(LiveCore& core) override;
    void displayModeSet(bool textMode) override;
    void showPicture(std::span<const uint32_t> argb, uint64_t machineNs) override;
    void startAudio(LiveCore& core) override;
    void stopAudio() override;
    void audio(std::span<const int16_t> stereo) override;

private:
    void flush(const LiveCore* core);

    platform::Machine* machine = nullptr;
    Show* theShow = nullptr;
    const LiveCore* lastCore = nullptr;
    std::vector<uint8_t> rgba; // the picture as the canvas takes it
    std::vector<int16_t> pendingSound;
    bool pausedByHide = false;
};

} // namespace show::frontends
