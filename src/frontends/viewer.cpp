/*
 * Turns named inputs and pointer events into orders to the port, and keeps the viewer's settings,
 * drag and on-screen message. An input's name is looked up in one table, whose row gives the
 * action and amount that act carries out. Changed settings are handed to the port whole. The front
 * end also has to call update repeatedly, since that is where a drag's hold ends, and overlay for
 * what to show at a given time. The nowNs values must come from one clock, as message ends are
 * compared with them.
 */
#include "frontends/viewer.h"

#include "show/timeline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace show::frontends {

namespace {

using A = ViewerAction;

// Close to the video players' and the video sites' keys. A row with a label and no help joins
// the row before it in --help; a row without a label is left out of it.
constexpr std::array Bindings = {
    ViewerBinding{"Space", A::TogglePause, 0, "Space", "pause and resume picture and sound"},
    ViewerBinding{"KeyK", A::TogglePause, 0, "K", ""},
    ViewerBinding{"ArrowLeft", A::SeekBy, -5, "Left",
                  "seek 5 s back or forward (paused stays paused)"},
    ViewerBinding{"ArrowRight", A::SeekBy, 5, "Right", ""},
    ViewerBinding{"KeyJ", A::SeekBy, -10, "J", "seek 10 s back or forward"},
    ViewerBinding{"KeyL", A::SeekBy, 10, "L", ""},
    ViewerBinding{"ArrowDown", A::SeekBy, -30, "Down", "seek 30 s back or forward"},
    ViewerBinding{"ArrowUp", A::SeekBy, 30, "Up", ""},
    ViewerBinding{"PageUp", A::SeekToRun, -1, "Page Up",
                  "to the start of the previous or the next scene change"},
    ViewerBinding{"PageDown", A::SeekToRun, 1, "Page Down", ""},
    ViewerBinding{"Home", A::SeekToStart, 0, "Home", "to the start"},
    ViewerBinding{"Comma", A::StepBy, -1, "Comma", "one tick back or forward, and pause"},
    ViewerBinding{"Period", A::StepBy, 1, "Full stop", ""},
    ViewerBinding{"KeyM", A::ToggleMute, 0, "M", "sound off and on"},
    ViewerBinding{"Digit9", A::VolumeBy, -10, "9", "volume down or up by 10%"},
    ViewerBinding{"Digit0", A::VolumeBy, 10, "0", ""},
    ViewerBinding{"Minus", A::VolumeBy, -10, "-", ""},
    ViewerBinding{"Equal", A::VolumeBy, 10, "+", ""},
    ViewerBinding{"NumpadSubtract", A::VolumeBy, -10, "", ""},
    ViewerBinding{"NumpadAdd", A::VolumeBy, 10, "", ""},
    ViewerBinding{"Wheel-", A::VolumeBy, -5, "Wheel", "over the picture: volume down or up by 5%"},
    ViewerBinding{"Wheel+", A::VolumeBy, 5, "", ""},
    ViewerBinding{"KeyC", A::ToggleCaptions, 0, "C", "the English captions on and off"},
    ViewerBinding{"KeyF", A::ToggleFullScreen, 0, "F", "full screen on and off"},
    ViewerBinding{"F11", A::ToggleFullScreen, 0, "F11", ""},
    ViewerBinding{"Alt+Enter", A::ToggleFullScreen, 0, "Alt+Enter", ""},
    ViewerBinding{"Alt+NumpadEnter", A::ToggleFullScreen, 0, "", ""},
    ViewerBinding{"DoubleClick", A::ToggleFullScreen, 0, "double click", ""},
    ViewerBinding{"Escape", A::Escape, 0, "Escape", "leave full screen; otherwise end the show"},
    ViewerBinding{"KeyQ", A::Quit, 0, "Q", "end the show"},
    ViewerBinding{"KeyS", A::Screenshot, 0, "S", "save a PNG of the picture on screen"},
    ViewerBinding{"F12", A::Screenshot, 0, "F12", ""},
    ViewerBinding{"KeyI", A::ToggleInfo, 0, "I",
                  "the information line (time, tick, scene, display clock) on and off"},
};

// Indexed by the action's numeric value, so the order must be that of ViewerAction; an action
// added or moved there needs the same here.
constexpr std::array<std::string_view, 13> ActionNames = {
    "toggle-pause", "seek-by",    "seek-to-run",     "seek-to-start",      "step-by",
    "toggle-mute",  "volume-by",  "toggle-captions", "toggle-full-screen", "escape",
    "quit",         "screenshot", "toggle-info",
};

// True only if the whole text is one number that fits an int: "5x", " 5", "+5" and an empty text
// fail, while "-5" passes and is left to the caller's range check.
bool parseInt(std::string_view text, int& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string_view actionName(ViewerAction action)
{
    return ActionNames[static_cast<std::size_t>(action)];
}

std::span<const ViewerBinding> viewerBindings()
{
    return Bindings;
}

// Exact, case-sensitive match; the first row wins. The index is the one perform takes and also
// counts into viewerBindings().
std::optional<std::size_t> bindingIndexOf(std::string_view input)
{
    for (std::size_t i = 0; i < Bindings.size(); ++i)
        if (Bindings[i].input == input)
            return i;
    return std::nullopt;
}

// Builds the rows first, because a row's keys must be complete before their width decides the
// layout.
std::string bindingsHelp()
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ViewerBinding& b : Bindings) {
        if (b.keyLabel.empty())
            continue;
        // "K" has no help and so turns the row "Space" into "Space, K".
        if (b.help.empty() && !rows.empty())
            rows.back().first += ", " + std::string(b.keyLabel);
        else
            rows.emplace_back(std::string(b.keyLabel), std::string(b.help));
    }
    rows.emplace_back("Mouse", "move it to show the timeline bar; on the bar, a preview of the "
                               "moment under the pointer; click or drag on it to seek (a drag "
                               "holds the show)");
    std::string out;
    for (const auto& [keys, help] : rows) {
        // Keys too long for their column have the help on a line of its own.
        std::string line = "  " + keys;
        // "  Page Up, Page Down" is 20 long and gets its own line. A shorter one is at most 19, so
        // the padding to column 21 leaves at least two spaces and the subtraction cannot wrap
        // around.
        if (line.size() >= 20) {
            out += line + "\n";
            line.clear();
        }
        line += std::string(21 - line.size(), ' ');
        // Wrapped at 80 columns under the help's own column.
        std::string_view rest = help;
        while (line.size() + rest.size() > 80) {
            // After 21 columns of indent the search starts at index 59: a space there still leaves
            // 59 characters before it, exactly 80 in all. Without a usable space the rest goes out
            // unbroken.
            const std::size_t cut = rest.rfind(' ', 80 - line.size());
            if (cut == std::string_view::npos || cut == 0)
                break;
            out += line + std::string(rest.substr(0, cut)) + "\n";
            rest.remove_prefix(cut + 1);
            line = std::string(21, ' ');
        }
        out += line + std::string(rest) + "\n";
    }
    return out;
}

// Starts from the defaults and takes over only lines that hold a known key, one space and a valid
// number. Others are skipped, so one bad line does not cost the rest; of two valid lines with the
// same key the later counts.
ViewerSettings parseViewerSettings(std::string_view text)
{
    ViewerSettings s;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, space);
        int value = 0;
        if (!parseInt(line.substr(space + 1), value))
            continue;
        const bool flag = value == 0 || value == 1;
        // Out of range is ignored here, not clamped: "volume 101" leaves the volume as it was.
        if (key == "volume" && value >= 0 && value <= 100)
            s.volume = value;
        else if (key == "muted" && flag)
            s.muted = value;
        else if (key == "captions" && flag)
            s.captions = value;
        else if (key == "fullscreen" && flag)
            s.fullScreen = value;
    }
    return s;
}

// The keys must stay those parseViewerSettings compares with, one per line. The text is about 50
// characters even with the longest int, so the buffer has room to spare.
std::string formatViewerSettings(const ViewerSettings& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "volume %d\nmuted %d\ncaptions %d\nfullscreen %d\n", s.volume,
                  s.muted ? 1 : 0, s.captions ? 1 : 0, s.fullScreen ? 1 : 0);
    return text;
}

// Lays one start's requests over the saved settings. The flags can only switch something on; a
// false one keeps what was saved.
ViewerSettings withAsked(ViewerSettings s, const ViewerAsked& asked)
{
    // Before the muted flag is looked at: a saved mute gives way to an asked volume, but asking
    // for both volume 40 and mute gives 40, muted.
    if (asked.volume) {
        s.volume = std::clamp(*asked.volume, 0, 100);
        s.muted = false;
    }
    s.muted = s.muted || asked.muted;
    s.captions = s.captions || asked.captions;
    s.fullScreen = s.fullScreen || asked.fullScreen;
    return s;
}

// Only stores the settings; the port is not told of them here.
ViewerController::ViewerController(ViewerPort& p, ViewerSettings settings,
                                   std::vector<exporting::Chapter> list)
    : port(p), current(settings), chapters(std::move(list))
{
}

// False only when Escape was used up by leaving full screen. A name without a binding does nothing
// and gives true.
bool ViewerController::input(std::string_view name, uint64_t nowNs)
{
    const std::optional<std::size_t> binding = bindingIndexOf(name);
    return !binding || perform(*binding, nowNs);
}

bool ViewerController::perform(std::size_t binding, uint64_t nowNs)
{
    if (binding >= Bindings.size())
        return true;
    const ViewerBinding& b = Bindings[binding];
    // Escape that only leaves full screen must not end the show.
    const bool leavesFullScreen = b.action == A::Escape && port.fullScreen();
    // The full-screen state is read before this call, because act itself asks the port to leave
    // it.
    act(b.action, b.amount, nowNs);
    return !leavesFullScreen;
}

void ViewerController::act(ViewerAction action, int amount, uint64_t nowNs)
{
    switch (action) {
    case A::TogglePause:
        viewerPaused = port.togglePause();
        // The viewer's own choice replaces the drag's hold; otherwise update would later resume a
        // show just paused by hand.
        pausedByDrag = false;
        break;
    case A::SeekBy:
        port.seekBy(amount);
        sayPosition(nowNs);
        break;
    case A::SeekToRun:
        port.seekToRun(amount);
        sayPosition(nowNs);
        break;
    case A::SeekToStart:
        port.seekTo(0);
        sayPosition(nowNs);
        break;
    case A::StepBy:
        port.stepBy(amount);
        sayPosition(nowNs);
        break;
    case A::ToggleMute:
        // The volume is kept while muted, so unmuting returns to it and can name it.
        current.muted = !current.muted;
        say(current.muted ? "Muted" : "Volume " + std::to_string(current.volume) + "%", nowNs);
        changed();
        break;
    case A::VolumeBy:
        setVolume(current.volume + amount, nowNs);
        break;
    case A::ToggleCaptions:
        current.captions = !current.captions;
        say(current.captions ? "Captions on" : "Captions off", nowNs);
        changed();
        break;
    case A::ToggleFullScreen:
        // Toggled from the port's actual state, not the remembered one. Remembering the new state
        // before the order means that a fullScreenChanged report of it finds nothing new and does
        // not announce it twice.
        current.fullScreen = !port.fullScreen();
        port.setFullScreen(current.fullScreen);
        changed();
        break;
    case A::Escape:
        if (port.fullScreen()) {
            current.fullScreen = false;
            port.setFullScreen(false);
            changed();
        } else {
            port.escapeToShow();
        }
        break;
    case A::Quit:
        port.endShow();
        break;
    case A::Screenshot:
        // The port's returned text is the message, whatever the outcome.
        say(port.screenshot(), nowNs);
        break;
    case A::ToggleInfo:
        infoShown = !infoShown;
        break;
    }
}

void ViewerController::setVolume(int percent, uint64_t nowNs)
{
    // Steps stop at the ends: 95 plus 10 gives 100. Even at a limit the message is shown again and
    // the settings are reported.
    current.volume = std::clamp(percent, 0, 100);
    current.muted = false; // a volume asked for is heard
    say("Volume " + std::to_string(current.volume) + "%", nowNs);
    changed();
}

void ViewerController::setPaused(bool pause)
{
    port.setPaused(pause);
    viewerPaused = pause;
}

// For a change that has already happened in the window, so it is recorded and reported but not
// ordered from the port again.
void ViewerController::fullScreenChanged(bool on)
{
    if (on == current.fullScreen)
        return;
    current.fullScreen = on;
    changed();
}

// Any press brings up the bar, but only one with a tick starts a drag and seeks.
void ViewerController::pointerDown(std::optional<uint32_t> tick, uint64_t nowNs)
{
    port.showTimelineBar();
    if (!tick)
        return;
    drag = true;
    // Held, so that a drag past the end does not end the show under the pointer.
    if (!port.paused() && !pausedByDrag) {
        // Set only if the show was playing, so that update does not resume one the viewer had
        // paused. A new press before the last hold has ended keeps that hold.
        pausedByDrag = true;
        port.setPaused(true);
    }
    port.seekTo(*tick);
    sayPosition(nowNs);
}

// Moves without a press on the bar before them are ignored.
void ViewerController::pointerDrag(uint32_t tick, uint64_t nowNs)
{
    if (!drag)
        return;
    port.seekTo(tick);
    sayPosition(nowNs);
}

// Does not resume the show itself: the last seek may still be under way, and update waits for it.
void ViewerController::pointerUp()
{
    drag = false;
}

void ViewerController::update()
{
    // The drag's last seek lands held, as the show stood when the drag began; then it plays on.
    if (pausedByDrag && !drag && !port.seeking()) {
        pausedByDrag = false;
        port.setPaused(false);
    }
}

ViewerOverlay ViewerController::overlay(uint64_t nowNs) const
{
    ViewerOverlay o;
    // Past its end a message is simply no longer returned; nothing needs clearing. A seek's text
    // is made afresh at each call, so it follows the show as the seek lands.
    if (messageKind != MessageKind::None && nowNs < messageUntilNs)
        o.message = messageKind == MessageKind::Seek ? position() : messageText;
    if (infoShown) {
        // Held to the last tick before the scene is looked up. A rate of zero shows time zero
        // instead of dividing by it.
        const uint32_t tick = std::min(port.showTick(), kLastShowTick);
        const double rate = port.tickRateHz();
        o.info = exporting::showTime(rate > 0 ? tick / rate : 0) + "  tick " +
                 std::to_string(tick) + "  scene " + std::to_string(sceneOfTick(tick)) +
                 "  display " + port.displayClock();
    }
    // A drag's hold is not shown as a pause, since the show plays on by itself afterwards.
    o.pausedSign = viewerPaused && !pausedByDrag && port.paused();
    return o;
}

// Replaces whatever message is up and starts its time anew; there is no queue.
void ViewerController::say(std::string text, uint64_t nowNs)
{
    messageKind = MessageKind::Text;
    messageText = std::move(text);
    messageUntilNs = nowNs + kMessageNs;
}

// Stores no text, only the kind: overlay asks position() for it while the message lasts.
void ViewerController::sayPosition(uint64_t nowNs)
{
    messageKind = MessageKind::Seek;
    messageUntilNs = nowNs + kMessageNs;
}

// Where the show stands (the landing of a seek as it lands) and its chapter.
std::string ViewerController::position() const
{
    const uint32_t tick = std::min(port.showTick(), kLastShowTick);
    const double rate = port.tickRateHz();
    // The time stands alone when no chapter is found or its title is empty.
    std::string text = exporting::showTime(rate > 0 ? tick / rate : 0);
    if (const exporting::Chapter* chapter = exporting::chapterAtTick(chapters, tick);
        chapter && !chapter->title.empty())
        text += "  " + chapter->title;
    return text;
}

// Called after current has its new values, as the port receives them as they stand.
void ViewerController::changed()
{
    port.settingsChanged(current);
}

} // namespace show::frontends
