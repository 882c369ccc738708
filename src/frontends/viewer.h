// frontends/viewer.h - what a person does and sees over the picture, the same in the window and
// on the page.
// Owns: the one binding table from keys, buttons, gestures and the bar to the viewer's actions;
// the viewer's settings (volume, mute, captions, full screen) and how they are remembered; a drag
// along the timeline bar (which holds a playing show until it ends); and the on-screen messages
// (what an action did, gone after kMessageNs; the small paused sign while the viewer's pause
// holds; the information line while it is asked for). A front end (the SDL window, the page's
// module) translates its events into the binding table's input names and the pointer's ticks,
// brings what the controller acts on through ViewerPort, and draws the overlay it is given; the
// controller knows nothing of SDL or of a browser, and reads no clock: times come in.
#pragma once

#include "export/chapters.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace show::frontends {

enum class ViewerAction : uint8_t {
    TogglePause,
    SeekBy,      // amount: seconds of the show, back (< 0) or forward
    SeekToRun,   // amount: -1 the previous run of the Timeline, +1 the next
    SeekToStart, // tick 0
    StepBy,      // amount: ticks, back or forward, and paused there
    ToggleMute,
    VolumeBy, // amount: percentage points
    ToggleCaptions,
    ToggleFullScreen,
    Escape, // out of full screen first; otherwise the show's own key (it ends on it)
    Quit,
    Screenshot,
    ToggleInfo, // the information line: time, tick, scene, display clock
};
// The action's name as the page and --help know it ("toggle-pause").
std::string_view actionName(ViewerAction action);

// One input and what it does. Inputs are named as the browser names keys (KeyboardEvent.code:
// "Space", "KeyK", "ArrowLeft", "Digit9"), with "Alt+" before a key held with Alt, and "Wheel+",
// "Wheel-" (over the picture) and "DoubleClick" for the pointer's gestures.
struct ViewerBinding {
    std::string_view input;
    ViewerAction action;
    int amount = 0;
    std::string_view keyLabel; // as --help shows it; empty: shown with the binding before it
    std::string_view help;
};
std::span<const ViewerBinding> viewerBindings();
// The binding of an input; nothing for an input that does nothing to the viewer.
std::optional<std::size_t> bindingIndexOf(std::string_view input);
// The table as --help, the manual page and the README list it, one line a row.
std::string bindingsHelp();

// On-screen messages stay this long after the action that made them (wall-clock nanoseconds).
constexpr uint64_t kMessageNs = 1500000000;

// What the viewer keeps between runs.
struct ViewerSettings {
    int volume = 100; // percent, 0..100
    bool muted = false;
    bool captions = false;
    bool fullScreen = false;
    bool operator==(const ViewerSettings&) const = default;
};
// Lines "key value"; unknown keys and values out of range are left at their defaults.
ViewerSettings parseViewerSettings(std::string_view text);
std::string formatViewerSettings(const ViewerSettings& settings);
// What the command line asked for, which wins over what was remembered.
struct ViewerAsked {
    std::optional<int> volume;
    bool muted = false;
    bool captions = false;
    bool fullScreen = false;
};
ViewerSettings withAsked(ViewerSettings remembered, const ViewerAsked& asked);

// What the controller acts on: the show on the live core, and the front end's own screen.
class ViewerPort {
public:
    virtual ~ViewerPort() = default;
    virtual bool paused() const = 0;
    virtual void setPaused(bool pause) = 0;
    // Returns whether the show is to stand (a pause still on its way counts as one).
    virtual bool togglePause() = 0;
    virtual bool seeking() const = 0;
    virtual void seekBy(double seconds) = 0;
    virtual void seekToRun(int direction) = 0;
    virtual void seekTo(uint32_t tick) = 0;
    virtual void stepBy(int ticks) = 0;
    virtual uint32_t showTick() const = 0;
    virtual double tickRateHz() const = 0;
    virtual void showTimelineBar() = 0;
    virtual void endShow() = 0; // as Escape ends it
    // Escape went to the show's keyboard (the front end pressed it): let it see it.
    virtual void escapeToShow() = 0;
    virtual bool fullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;
    // Writes the picture on screen; the message that says where, or why not.
    virtual std::string screenshot() = 0;
    // The display clock as the information line shows it ("60.00 Hz, locked").
    virtual std::string displayClock() const = 0;
    // The settings changed: heard, shown and remembered from now on.
    virtual void settingsChanged(const ViewerSettings& settings) = 0;
};

// What the front end draws over the picture, in the captions' font.
struct ViewerOverlay {
    std::string message; // the latest action's, empty when none is up
    std::string info;    // the information line, empty unless asked for
    bool pausedSign = false;
    bool operator==(const ViewerOverlay&) const = default;
};

class ViewerController {
public:
    ViewerController(ViewerPort& port, ViewerSettings settings,
                     std::vector<exporting::Chapter> chapters);

    const ViewerSettings& settings() const { return current; }
    // The gain the front end applies to the sound at its output (the show's own mixing stays).
    double gain() const { return current.muted ? 0.0 : current.volume / 100.0; }

    // An input of the binding table at wall time nowNs. Returns whether the show's keyboard
    // gets the key too: every key does, but Escape when it leaves full screen.
    bool input(std::string_view name, uint64_t nowNs);
    bool perform(std::size_t binding, uint64_t nowNs);
    void act(ViewerAction action, int amount, uint64_t nowNs);
    // The page's slider, and the Media Session's play and pause.
    void setVolume(int percent, uint64_t nowNs);
    void setPaused(bool pause);
    // Full screen came or went by other means (the window manager, the browser).
    void fullScreenChanged(bool on);

    // The timeline bar: the pointer went down on it at `tick` (nothing: elsewhere), moved along
    // it while down, and went up. A drag holds a playing show until it ends.
    void pointerDown(std::optional<uint32_t> tick, uint64_t nowNs);
    void pointerDrag(uint32_t tick, uint64_t nowNs);
    void pointerUp();
    bool dragging() const { return drag; }

    // Once a poll: a drag's last seek has landed (the show plays on, if it did), and what to
    // draw now.
    void update();
    ViewerOverlay overlay(uint64_t nowNs) const;
    // A message of the front end's own (what a key outside the table did), shown as any is.
    void tell(std::string text, uint64_t nowNs) { say(std::move(text), nowNs); }

private:
    enum class MessageKind { None, Text, Seek };
    void say(std::string text, uint64_t nowNs);
    void sayPosition(uint64_t nowNs);
    void changed();
    std::string position() const;

    ViewerPort& port;
    ViewerSettings current;
    std::vector<exporting::Chapter> chapters;
    MessageKind messageKind = MessageKind::None;
    std::string messageText;
    uint64_t messageUntilNs = 0;
    bool viewerPaused = false; // the pause is the viewer's own (its sign shows)
    bool infoShown = false;
    bool drag = false;
    bool pausedByDrag = false;
};

} // namespace show::frontends
