// frontends/web_front_end.h - the show on a web page: a canvas, the browser's keys and Web Audio.
// Owns: the picture handed to the page, the sound not yet handed over, and the input the page
// queued for the show. Built only with emscripten: the show's thread is the page's one thread,
// and while nothing is due it yields to the browser (Asyncify's emscripten_sleep), so the
// show's own code waits for its retrace exactly as it does natively. The page's JavaScript
// (web/page.mjs) draws the pictures, feeds the sound to its AudioWorklet, and queues keys and
// controls, which pollInput hands to the live core and the machine's keyboard. The timeline bar
// and the captions are the page's, beside the picture: the bar is drawn here (timeline_bar.h)
// at the size of the picture on the page in CSS pixels and laid over it in a canvas of its own
// (redrawn a few times a second while the show plays, at once when it stands or seeks); each
// picture goes to the page with the caption page it shows, whose text the page puts with it.
// A drag along the bar holds the show (as video players do) until it is let go.
// The preview of the tick under the pointer on the bar (from the core's previewer, made in the
// show's spare time) is drawn here too and laid over the picture above the bar in a canvas of
// its own (web/previews.mjs), which also lists the chapters.
// The keys, the buttons and the gestures on the page go to the viewer controller (viewer.h) by
// the binding table's index, which the page takes from here at start with the kinds of input
// and the show's last tick (sendViewerTable); the page draws the controller's messages, and
// hears, shows and keeps (local storage) the settings it is handed.
// The pictures go to the page as soon as they are made, each with the time it is due on screen
// (the sound's lead later: what the worklet keeps queued, and the output's latency), and the
// page draws each at the first of its refreshes at or after that (web/pacing.mjs), whose times
// come back to the live core to lock the display clock to them.
#pragma once

#include "captions/captions.h"
#include "export/chapters.h"
#include "frontends/timeline_bar.h"
#include "frontends/viewer.h"
#include "live/live_core.h"
#include "live/previewer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace show {
class Show;
}
namespace show::platform {
class Machine;
}

namespace show::frontends {

// What the page queues for the show: a kind, and up to three numbers that go with it. The
// page takes the numbers from here (sendViewerTable).
enum class WebInput : int {
    KeyDown = 1, // set-1 make code
    KeyUp = 2,   // set-1 make code
    TogglePause = 3,
    Quit = 4,
    Hide = 5,         // the tab went out of sight: pause, unless the viewer already had
    Reveal = 6,       // back in sight: resume what Hide paused
    SeekBy = 7,       // seconds of the show, back (< 0) or forward
    SeekToRun = 8,    // -1: the previous run of the Timeline, +1: the next
    SeekTo = 9,       // a tick
    StepBy = 10,      // ticks, back (< 0) or forward, and pause
    PointerMove = 11, // x, y in the picture's CSS pixels (see WebFrontEnd::pollInput), and
                      // the page's clock (performance.now(), ms) at the move
    PointerDown = 12, // x, y
    PointerUp = 13,
    SetPaused = 14,         // 1: pause, 0: play on (the Media Session's play and pause)
    ShowControls = 15,      // a tap, a click or focus on the page's controls: the bar comes up
    PointerLeave = 16,      // off the picture, or a finger lifted
    Binding = 17,           // the index of an input of the binding table (viewerBindings), and the
                            // key's set-1 make code for the show's keyboard (0: none)
    SetVolume = 18,         // percent (the page's slider)
    FullScreenChanged = 19, // 1: the page went full screen, 0: it left it (by any means)
};

class WebFrontEnd : public live::LiveFrontEnd {
public:
    // A failure's one line, shown on the page.
    static void showError(const std::string& line);
    // The English captions, which the page shows beside the pictures of their text pages.
    static void sendCaptionTexts(const captions::CaptionTexts& texts);
    // The chapters, which the page lists (choosing one seeks to its start).
    void sendChapters() const;
    // The binding table, the kinds of WebInput and the show's last tick, for the page's keys,
    // buttons and gestures.
    static void sendViewerTable();

    // `settings`: what the page kept, with what its URL asked for.
    explicit WebFrontEnd(const ViewerSettings& settings);
    ~WebFrontEnd() override;

    // The machine and show of the current pass (keyboard, status line).
    void setShow(platform::Machine* machine, Show* show);

    uint64_t wallNs() const override;
    void waitUntil(uint64_t untilNs) override;
    void pollInput(live::LiveCore& core) override;
    live::Screen screen() override;
    void displayModeSet(bool textMode) override;
    uint64_t showPicture(const live::Picture& picture) override;
    void startAudio() override;
    void stopAudio() override;
    void audio(std::span<const int16_t> stereo) override;
    uint64_t soundLeadNs() const override;

private:
    class Port;
    void flush(const live::LiveCore* core);
    void updateOverlay();
    // The timeline bar as the core wants it, at the size the page shows the picture.
    void updateBar(const live::LiveCore& core);
    TimelineBarLayout barLayout() const { return layoutTimelineBar(0, 0, barWidth, barHeight); }
    // The preview of the tick under the pointer on the bar, over the picture on the page.
    void updatePreview(const live::LiveCore& core);

    platform::Machine* machine = nullptr;
    Show* theShow = nullptr;
    const live::LiveCore* lastCore = nullptr;
    std::vector<uint8_t> rgba; // the picture as the canvas takes it
    std::vector<int16_t> pendingSound;
    bool pausedByHide = false;
    bool graphicsMode = false;
    std::size_t seeksSeen = 0; // the sound after a seek's landing starts afresh
    // The bar on the page: its size (the picture's, in CSS pixels) and what it shows.
    int barWidth = 0, barHeight = 0;
    bool barShown = false;
    uint32_t barTick = 0;
    uint64_t barDrawnNs = 0;
    int shownBarWidth = 0, shownBarHeight = 0;
    // The previews: where the pointer is (CSS pixels of the picture), the tick under it on
    // the bar, and the latest preview made, shown while one is asked for.
    const std::vector<exporting::Chapter> chapters =
        exporting::showChapters(captions::englishCaptions());
    std::optional<std::array<int, 2>> pointer;
    std::optional<uint32_t> hoverTick;
    std::optional<live::Preview> preview;
    bool previewChanged = false;
    // After the chapters, which the controller takes.
    std::unique_ptr<Port> port;
    std::unique_ptr<ViewerController> viewer;
    ViewerOverlay shownOverlay;
};

} // namespace show::frontends
