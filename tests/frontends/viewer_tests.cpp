// The viewer controller driven by tables of inputs on a port that records what it was asked:
// what each binding does to the show and the screen, the messages and their lifetimes, the
// paused sign, a drag along the bar, and the remembered settings.
#include "frontends/viewer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace show::frontends {
namespace {

constexpr uint64_t kMs = 1000000;
// About 61.906 ticks a second. Tick 3715 is therefore 60.01 s, the first tick whose time shows as
// 1:00.0; tick 3714 is still 59.99 s.
constexpr double kRateHz = 1193182.0 / 19274;

// Requests that act on the show or the screen go into one list, so a test can check their order
// across kinds. Plain queries such as paused and seeking are not logged, so the controller may ask
// them as often as it likes.
class RecordingPort : public ViewerPort {
public:
    std::vector<std::string> calls;
    bool isPaused = false;
    bool isSeeking = false;
    bool full = false;
    uint32_t tick = 0;
    std::vector<ViewerSettings> saved;
    std::string shot = "Screenshot saved: /pictures/show-tick-00000.png";

    bool paused() const override { return isPaused; }
    void setPaused(bool pause) override
    {
        isPaused = pause;
        calls.push_back(pause ? "pause" : "play");
    }
    // Goes through setPaused so that a toggle logs the same words as a direct pause or resume.
    bool togglePause() override
    {
        setPaused(!isPaused);
        return isPaused;
    }
    bool seeking() const override { return isSeeking; }
    // Logs without moving the tick, which is why the key table expects 0:00.0 after relative
    // seeks. The cast to int keeps the log at "seekBy -5" instead of "-5.000000".
    void seekBy(double s) override { calls.push_back("seekBy " + std::to_string(int(s))); }
    void seekToRun(int d) override { calls.push_back("seekToRun " + std::to_string(d)); }
    // The tick moves at once, but isSeeking is left alone: whether a seek is still under way is
    // for the test to say.
    void seekTo(uint32_t t) override
    {
        tick = t;
        calls.push_back("seekTo " + std::to_string(t));
    }
    // A step leaves the show standing without logging a pause of its own, so the next toggle logs
    // "play".
    void stepBy(int t) override
    {
        isPaused = true;
        calls.push_back("stepBy " + std::to_string(t));
    }
    uint32_t showTick() const override { return tick; }
    double tickRateHz() const override { return kRateHz; }
    void showTimelineBar() override { calls.push_back("bar"); }
    void endShow() override { calls.push_back("end"); }
    void escapeToShow() override { calls.push_back("escape"); }
    bool fullScreen() const override { return full; }
    void setFullScreen(bool on) override
    {
        full = on;
        calls.push_back(on ? "full" : "windowed");
    }
    std::string screenshot() override
    {
        calls.push_back("screenshot");
        return shot;
    }
    std::string displayClock() const override { return "60.00 Hz, locked"; }
    // Kept apart from the calls: that is why the volume, mute and caption rows expect no calls.
    void settingsChanged(const ViewerSettings& s) override { saved.push_back(s); }
};

// The first chapter ends on the tick where the second starts. Tick 0 falls in the first, and tick
// 3715, used by later tests, in the second.
std::vector<exporting::Chapter> twoChapters()
{
    return {{.firstTick = 0, .endTick = 434, .title = "Opening"},
            {.firstTick = 434, .endTick = 11001, .title = "The city"}};
}

struct KeyCase {
    const char* what;
    std::vector<std::string> inputs; // in order, 10 ms apart
    bool startFull = false;
    std::vector<std::string> calls; // what the port was asked, in order
    bool lastReachesShow = true;    // the last key goes to the show's keyboard too
    std::string message;            // on screen just after the last input
};

TEST(ViewerController, EachBindingAsksThePortForItsAction)
{
    // Volumes start from the default of 100 and the digit keys move them by ten: three presses of
    // 9 give 90, 80, 70, while 9, 0, 0 gives 90, 100 and stays at 100.
    const std::vector<KeyCase> cases = {
        {"Space pauses", {"Space"}, false, {"pause"}, true, ""},
        {"K resumes what Space paused", {"Space", "KeyK"}, false, {"pause", "play"}, true, ""},
        {"arrows seek 5 s",
         {"ArrowLeft", "ArrowRight"},
         false,
         {"seekBy -5", "seekBy 5"},
         true,
         "0:00.0  Opening"},
        {"J and L seek 10 s",
         {"KeyJ", "KeyL"},
         false,
         {"seekBy -10", "seekBy 10"},
         true,
         "0:00.0  Opening"},
        {"Up and Down seek 30 s",
         {"ArrowUp", "ArrowDown"},
         false,
         {"seekBy 30", "seekBy -30"},
         true,
         "0:00.0  Opening"},
        {"Page keys go by the Timeline's runs",
         {"PageDown", "PageUp"},
         false,
         {"seekToRun 1", "seekToRun -1"},
         true,
         "0:00.0  Opening"},
        {"Home goes to the start", {"Home"}, false, {"seekTo 0"}, true, "0:00.0  Opening"},
        {"comma and full stop step",
         {"Period", "Comma"},
         false,
         {"stepBy 1", "stepBy -1"},
         true,
         "0:00.0  Opening"},
        {"M mutes", {"KeyM"}, false, {}, true, "Muted"},
        {"M again unmutes", {"KeyM", "KeyM"}, false, {}, true, "Volume 100%"},
        {"9 lowers the volume", {"Digit9", "Digit9", "Digit9"}, false, {}, true, "Volume 70%"},
        {"0 raises it, to 100% at most",
         {"Digit9", "Digit0", "Digit0"},
         false,
         {},
         true,
         "Volume 100%"},
        {"the wheel by 5%", {"Wheel-"}, false, {}, true, "Volume 95%"},
        {"minus too", {"Minus"}, false, {}, true, "Volume 90%"},
        {"C turns the captions on", {"KeyC"}, false, {}, true, "Captions on"},
        {"C again off", {"KeyC", "KeyC"}, false, {}, true, "Captions off"},
        {"F goes full screen", {"KeyF"}, false, {"full"}, true, ""},
        {"F11 and Alt+Enter toggle it",
         {"F11", "Alt+Enter"},
         false,
         {"full", "windowed"},
         true,
         ""},
        {"a double click toggles it", {"DoubleClick"}, true, {"windowed"}, true, ""},
        {"Escape in full screen leaves it, the show never sees it",
         {"Escape"},
         true,
         {"windowed"},
         false,
         ""},
        {"Escape in a window goes to the show", {"Escape"}, false, {"escape"}, true, ""},
        {"Escape twice: out of full screen, then to the show",
         {"Escape", "Escape"},
         true,
         {"windowed", "escape"},
         true,
         ""},
        {"Q ends", {"KeyQ"}, true, {"end"}, true, ""},
        {"S and F12 take screenshots and say where",
         {"KeyS", "F12"},
         false,
         {"screenshot", "screenshot"},
         true,
         "Screenshot saved: /pictures/show-tick-00000.png"},
        {"a key of the show's own does nothing here", {"KeyA", "Enter"}, false, {}, true, ""},
        {"Enter without Alt is no full screen", {"Enter"}, false, {}, true, ""},
    };
    for (const KeyCase& c : cases) {
        RecordingPort port;
        // Set before the controller is made, so that it starts out with the screen already in that
        // state.
        port.full = c.startFull;
        ViewerController viewer(port, {}, twoChapters());
        uint64_t now = 1000 * kMs;
        bool reaches = true;
        for (const std::string& input : c.inputs) {
            // Overwritten on every pass, so the answer to the last input is the one checked.
            // Escape pressed twice in full screen gives false, then true.
            reaches = viewer.input(input, now);
            now += 10 * kMs;
        }
        EXPECT_EQ(port.calls, c.calls) << c.what;
        EXPECT_EQ(reaches, c.lastReachesShow) << c.what;
        // The time has moved on 10 ms since the last input, which is well inside a message's life.
        EXPECT_EQ(viewer.overlay(now).message, c.message) << c.what;
    }
}

TEST(ViewerController, EveryInputIsBoundOnceAndEveryActionHasAnInput)
{
    std::set<std::string_view> inputs;
    std::set<ViewerAction> actions;
    for (const ViewerBinding& b : viewerBindings()) {
        EXPECT_TRUE(inputs.insert(b.input).second) << b.input << " is bound twice";
        actions.insert(b.action);
        // The index is the distance of this entry from the start of the table, so the loop must
        // take references and the table must stay in one place between calls.
        EXPECT_EQ(bindingIndexOf(b.input), std::size_t(&b - viewerBindings().data()));
        EXPECT_FALSE(actionName(b.action).empty());
    }
    // Counts on ToggleInfo being the last action and on the values running from 0 without gaps. An
    // action added after it has to replace it here.
    EXPECT_EQ(actions.size(), std::size_t(ViewerAction::ToggleInfo) + 1);
    EXPECT_FALSE(bindingIndexOf("KeyA"));
}

TEST(ViewerController, TheHelpListsEveryLabelledKeyWithinEightyColumns)
{
    const std::string help = bindingsHelp();
    for (const ViewerBinding& b : viewerBindings()) {
        if (!b.keyLabel.empty()) {
            EXPECT_NE(help.find(b.keyLabel), std::string::npos) << b.keyLabel;
        }
    }
    for (std::size_t pos = 0; pos < help.size();) {
        const std::size_t end = help.find('\n', pos);
        // The newline itself is not counted, so a line may hold a full 80 characters.
        EXPECT_LE(end - pos, 80u) << help.substr(pos, end - pos);
        pos = end + 1;
    }
    // Pins the spacing of the columns too, which the search for labels above would not notice.
    EXPECT_NE(help.find("  Space, K           pause and resume"), std::string::npos) << help;
}

TEST(ViewerController, MessagesGoAfterTheirTimeAndASeekSaysWhereItLanded)
{
    RecordingPort port;
    ViewerController viewer(port, {}, twoChapters());
    viewer.input("KeyM", 0);
    // A message is up from its input until just before kMessageNs has passed; at exactly that time
    // it is gone.
    EXPECT_EQ(viewer.overlay(kMessageNs - 1).message, "Muted");
    EXPECT_EQ(viewer.overlay(kMessageNs).message, "");
    // The message of a seek follows the show to where the seek lands.
    viewer.input("ArrowRight", 2 * kMessageNs);
    // Moved after the key was handled: the text must be made when the overlay is read, not when
    // the seek is asked for.
    port.tick = 3715; // the tick of 60.0 s
    EXPECT_EQ(viewer.overlay(2 * kMessageNs + 1).message, "1:00.0  The city");
    // A later message takes the place of the one up.
    viewer.input("KeyC", 2 * kMessageNs + 2);
    EXPECT_EQ(viewer.overlay(2 * kMessageNs + 3).message, "Captions on");
}

TEST(ViewerController, ThePausedSignStaysWhileTheViewersPauseHolds)
{
    struct Step {
        const char* input; // or "drag-down", "drag-up", "update", "landed"
        bool sign;
    };
    // The sign does not simply mirror the port's paused state: after the step the port is paused
    // and the sign is still off.
    const std::vector<Step> steps = {
        {"Space", true},      // paused by the viewer
        {"ArrowRight", true}, // seeking keeps the pause and its sign
        {"Space", false},     // playing on
        {"Period", false},    // a step stands still for a look at the frame: no sign over it
        {"Space", false},     // playing again (the step's stand ends)
        {"Space", true},
    };
    RecordingPort port;
    ViewerController viewer(port, {}, twoChapters());
    uint64_t now = 0;
    for (const Step& s : steps) {
        viewer.input(s.input, now);
        // Reading this late shows that the sign, unlike a message, does not run out.
        now += 10 * kMessageNs; // long after any message
        EXPECT_EQ(viewer.overlay(now).pausedSign, s.sign) << s.input;
        EXPECT_EQ(viewer.overlay(now).message, "") << s.input;
    }
}

TEST(ViewerController, ADragHoldsAPlayingShowUntilItsLastSeekLands)
{
    RecordingPort port;
    ViewerController viewer(port, {}, twoChapters());
    viewer.pointerDown(std::nullopt, 0); // off the bar: the bar comes up, nothing else
    EXPECT_FALSE(viewer.dragging());
    viewer.pointerDown(1000, 0);
    viewer.pointerDrag(2000, 1);
    viewer.pointerDrag(3000, 2);
    // Set before the button is released, so that the release finds a seek still under way and must
    // not resume the show yet.
    port.isSeeking = true;
    viewer.pointerUp();
    viewer.update(); // the last seek is still under way: held
    EXPECT_TRUE(port.isPaused);
    EXPECT_FALSE(viewer.overlay(3).pausedSign); // the drag's hold is no pause of the viewer's
    port.isSeeking = false;
    viewer.update();
    // Each press brings up the bar, the one off it included. The show is paused once, before the
    // first seek, and played again only by the update that finds the seek landed.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"bar", "bar", "pause", "seekTo 1000",
                                                    "seekTo 2000", "seekTo 3000", "play"}));
    viewer.pointerDrag(4000, 3); // no drag any more
    EXPECT_EQ(port.calls.back(), "play");
}

TEST(ViewerController, ADragOnAPausedShowLeavesItPaused)
{
    RecordingPort port;
    ViewerController viewer(port, {}, twoChapters());
    viewer.input("Space", 0);
    viewer.pointerDown(500, 1);
    viewer.pointerUp();
    viewer.update();
    // The show was already paused, so the drag neither pauses it again nor plays it on release.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"pause", "bar", "seekTo 500"}));
    EXPECT_TRUE(viewer.overlay(kMessageNs * 2).pausedSign);
}

TEST(ViewerController, TheInformationLineFollowsTheShow)
{
    RecordingPort port;
    ViewerController viewer(port, {}, twoChapters());
    EXPECT_EQ(viewer.overlay(0).info, "");
    viewer.input("KeyI", 0);
    port.tick = 3715;
    // The line is made afresh from the current tick and, being no message, is still there ten
    // message lifetimes after the key.
    EXPECT_EQ(viewer.overlay(10 * kMessageNs).info,
              "1:00.0  tick 3715  scene 28  display 60.00 Hz, locked");
    viewer.input("KeyI", 0);
    EXPECT_EQ(viewer.overlay(0).info, "");
}

TEST(ViewerController, SettingsChangeWithTheirKeysAndAreHandedOn)
{
    RecordingPort port;
    ViewerController viewer(port, {.volume = 50}, twoChapters());
    EXPECT_DOUBLE_EQ(viewer.gain(), 0.5);
    // Four keys, four settings handed on: the volume goes from 50 to 60, then mute, captions and
    // full screen are turned on.
    for (const char* key : {"Digit0", "KeyM", "KeyC", "KeyF"})
        viewer.input(key, 0);
    const ViewerSettings want{.volume = 60, .muted = true, .captions = true, .fullScreen = true};
    ASSERT_EQ(port.saved.size(), 4u);
    EXPECT_EQ(port.saved.back(), want);
    EXPECT_EQ(viewer.settings(), want);
    // Muting brings the gain to zero but keeps the volume at 60, so it can be restored.
    EXPECT_DOUBLE_EQ(viewer.gain(), 0.0);
    // The key lowers 60 to 50 and lifts the mute as well, hence a gain of 0.5.
    viewer.input("Digit9", 0); // a volume asked for is heard
    EXPECT_DOUBLE_EQ(viewer.gain(), 0.5);
    // A change made outside the controller is remembered like one made with a key.
    viewer.fullScreenChanged(false); // the window manager took it out of full screen
    EXPECT_FALSE(port.saved.back().fullScreen);
}

TEST(ViewerSettings, RememberedTextRoundTripsAndBadLinesKeepTheDefaults)
{
    const ViewerSettings s{.volume = 70, .muted = true, .captions = false, .fullScreen = true};
    EXPECT_EQ(parseViewerSettings(formatViewerSettings(s)), s);
    struct Case {
        const char* text;
        ViewerSettings want;
    };
    // A value out of range, one that is no number, a name without a value and an unknown name are
    // each passed over, and the lines after them still count. A volume of 0 is valid, and the last
    // line needs no newline.
    const std::vector<Case> cases = {
        {"", {}},
        {"volume 101\nmuted 2\ncaptions x\n", {}},
        {"volume -1\nfullscreen\n", {}},
        {"colour 3\nvolume 0\n", {.volume = 0}},
        {"captions 1", {.captions = true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseViewerSettings(c.text), c.want) << c.text;
}

TEST(ViewerSettings, TheCommandLineWins)
{
    const ViewerSettings remembered{.volume = 30, .muted = true};
    EXPECT_EQ(withAsked(remembered, {}), remembered);
    // Asking for a volume also drops the remembered mute, since the sound would otherwise stay
    // off.
    EXPECT_EQ(withAsked(remembered, {.volume = 80}), (ViewerSettings{.volume = 80}));
    // With no volume asked for, the remembered 30 and its mute both stay, while captions and full
    // screen are turned on.
    EXPECT_EQ(withAsked(remembered, {.volume = std::nullopt, .captions = true, .fullScreen = true}),
              (ViewerSettings{.volume = 30, .muted = true, .captions = true, .fullScreen = true}));
}

} // namespace
} // namespace show::frontends
