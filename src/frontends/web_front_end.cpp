#include "frontends/web_front_end.h"

#include "captions/caption_layout.h"
#include "frontends/live_core_port.h"

#include "platform/machine.h"
#include "platform/pit.h"
#include "show/scene_clock.h"
#include "show/show.h"
#include "show/timeline.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

// The page's side (web/page.mjs sets Module.page before it starts the show).
// clang-format off
// captionPage: the text page the picture shows, or -1; rgba null: the same picture as before;
// dueMs on the page's clock, 0: at once; share: the refreshes a picture takes.
EM_JS(void, web_picture, (const uint8_t* rgba, int captionPage, double frame, double dueMs,
                          int share), {
    Module.page.picture(rgba ? HEAPU8.subarray(rgba, rgba + 320 * 240 * 4) : null, captionPage,
                        frame, dueMs, share);
});
// The screen's refresh as the page measured it (0: unknown), and the next refresh time it saw
// (-1: none since the last call).
EM_JS(double, web_refresh_hz, (), {
    return Module.page.refreshHz();
});
EM_JS(double, web_next_refresh, (), {
    return Module.page.nextRefresh();
});
EM_JS(void, web_caption_text, (int page, const char* text), {
    Module.page.captionText(page, UTF8ToString(text));
});
// The timeline bar's picture, width x height RGBA; a width of 0 hides it.
EM_JS(void, web_bar, (const uint8_t* rgba, int width, int height), {
    Module.page.bar(width ? HEAPU8.subarray(rgba, rgba + width * height * 4) : null, width, height);
});
// The size the page shows the picture at, in CSS pixels: the bar's window.
EM_JS(int, web_bar_width, (), {
    return Module.page.barWidth;
});
EM_JS(int, web_bar_height, (), {
    return Module.page.barHeight;
});
// fresh: the sound starts again after a seek, so that a gap before it is none of the output's.
EM_JS(void, web_sound, (const int16_t* stereo, int frames, int fresh), {
    Module.page.sound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * frames), fresh != 0);
});
// seconds, lengthSeconds: the show's time at the tick and its whole length, at the timer's rate;
// the display clock's rate, whether it is locked to the page's refresh, and that refresh;
// keyframes: why a seek needed a keyframe that could not be built ("" while none did).
EM_JS(void, web_status, (int tick, int scene, int paused, double seconds, double lengthSeconds,
                         int seeks, double seekMedianMs, double seekSlowestMs, double displayHz,
                         int locked, double screenHz, const char* keyframes), {
    Module.page.status(tick, scene, paused != 0, seconds, lengthSeconds,
                       { count: seeks, medianMs: seekMedianMs, slowestMs: seekSlowestMs },
                       { hz: displayHz, locked: locked != 0, screenHz: screenHz },
                       UTF8ToString(keyframes));
});
// The kind of the next input (0: none), then the numbers that go with it.
EM_JS(int, web_next_input, (), {
    return Module.page.nextInput();
});
EM_JS(int, web_input_arg, (int n), {
    return Module.page.inputArg(n);
});
EM_JS(void, web_audio_running, (int on), {
    Module.page.audioRunning(on != 0);
});
EM_JS(double, web_clock_ms, (), {
    return performance.now();
});
// How long after the page takes the sound it is heard (constant while a show plays).
EM_JS(double, web_sound_lead_ms, (), {
    return Module.page.leadMs;
});
// A preview, width x height RGBA at (x, y) of the picture's device pixels; a width of 0 hides
// it. askedMs: the page's clock when the pointer asked for it; fresh: it is of the tick asked.
EM_JS(void, web_preview, (const uint8_t* rgba, int width, int height, int x, int y,
                          double askedMs, int fresh), {
    Module.page.preview(width ? HEAPU8.subarray(rgba, rgba + width * height * 4) : null,
                        width, height, x, y, askedMs, fresh != 0);
});
EM_JS(void, web_chapter, (int tick, const char* time, const char* title), {
    Module.page.chapter(tick, UTF8ToString(time), UTF8ToString(title));
});
// A pass of the show begins (the first, and each start again with --loop).
EM_JS(void, web_pass_begun, (), {
    Module.page.passBegun();
});
EM_JS(void, web_error, (const char* line), {
    Module.page.error(UTF8ToString(line));
});
// One input of the binding table, as --help names and explains it.
EM_JS(void, web_binding, (int index, const char* input, const char* action, int amount,
                          const char* label, const char* help), {
    Module.page.binding(index, UTF8ToString(input), UTF8ToString(action), amount,
                        UTF8ToString(label), UTF8ToString(help));
});
EM_JS(void, web_input_kind, (const char* name, int kind), {
    Module.page.inputKind(UTF8ToString(name), kind);
});
EM_JS(void, web_constant, (const char* name, double value), {
    Module.page.constant(UTF8ToString(name), value);
});
// The messages over the picture (empty: none), and the paused sign.
EM_JS(void, web_overlay, (const char* message, const char* info, int pausedSign), {
    Module.page.overlay(UTF8ToString(message), UTF8ToString(info), pausedSign != 0);
});
// The viewer's settings, to be heard, shown and kept (text: as it is kept).
EM_JS(void, web_settings, (int volume, int muted, int captions, int full, const char* text), {
    Module.page.settings(volume, muted != 0, captions != 0, full != 0, UTF8ToString(text));
});
EM_JS(int, web_full_screen, (), {
    return Module.page.fullScreen() ? 1 : 0;
});
EM_JS(void, web_set_full_screen, (int on), {
    Module.page.setFullScreen(on != 0);
});
// Saves the picture on the canvas; writes its file name into `name` (size bytes at most).
EM_JS(void, web_save_picture, (char* name, int size), {
    stringToUTF8(Module.page.savePicture(), name, size);
});
// clang-format on

namespace show::frontends {

// The viewer controller's hold on the live core and on the page.
class WebFrontEnd::Port : public LiveCorePort {
public:
    void endShow() override
    {
        if (core)
            core->requestQuit();
    }
    // The key is on the show's keyboard already; the show looks at it after the next retrace.
    void escapeToShow() override
    {
        if (core)
            core->setPaused(false);
    }
    bool fullScreen() const override { return web_full_screen() != 0; }
    void setFullScreen(bool on) override { web_set_full_screen(on ? 1 : 0); }
    std::string screenshot() override
    {
        char name[256] = {};
        web_save_picture(name, sizeof name);
        return std::string("Screenshot saved: ") + name;
    }
    void settingsChanged(const ViewerSettings& s) override
    {
        web_settings(s.volume, s.muted ? 1 : 0, s.captions ? 1 : 0, s.fullScreen ? 1 : 0,
                     formatViewerSettings(s).c_str());
    }
};

WebFrontEnd::WebFrontEnd(const ViewerSettings& settings)
    : port(std::make_unique<Port>()),
      viewer(std::make_unique<ViewerController>(*port, settings, chapters))
{
    port->settingsChanged(settings); // heard and shown from the start
}

WebFrontEnd::~WebFrontEnd() = default;

void WebFrontEnd::sendViewerTable()
{
    const std::span<const ViewerBinding> table = viewerBindings();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ViewerBinding& b = table[i];
        web_binding(static_cast<int>(i), std::string(b.input).c_str(),
                    std::string(actionName(b.action)).c_str(), b.amount,
                    std::string(b.keyLabel).c_str(), std::string(b.help).c_str());
    }
    constexpr std::pair<const char*, WebInput> Kinds[] = {
        {"KeyDown", WebInput::KeyDown},
        {"KeyUp", WebInput::KeyUp},
        {"TogglePause", WebInput::TogglePause},
        {"Quit", WebInput::Quit},
        {"Hide", WebInput::Hide},
        {"Reveal", WebInput::Reveal},
        {"SeekBy", WebInput::SeekBy},
        {"SeekToRun", WebInput::SeekToRun},
        {"SeekTo", WebInput::SeekTo},
        {"StepBy", WebInput::StepBy},
        {"PointerMove", WebInput::PointerMove},
        {"PointerDown", WebInput::PointerDown},
        {"PointerUp", WebInput::PointerUp},
        {"SetPaused", WebInput::SetPaused},
        {"ShowControls", WebInput::ShowControls},
        {"PointerLeave", WebInput::PointerLeave},
        {"Binding", WebInput::Binding},
        {"SetVolume", WebInput::SetVolume},
        {"FullScreenChanged", WebInput::FullScreenChanged},
    };
    for (const auto& [name, kind] : Kinds)
        web_input_kind(name, static_cast<int>(kind));
    web_constant("lastTick", kLastShowTick);
    web_constant("lastScene", kSceneCount - 1);
    web_constant("messageMs", kMessageNs / 1e6);
    // The captions' layout rule's figures, for the page's font (web/layout.mjs applies them).
    web_constant("captionGlyphShare", captions::kCaptionGlyphShare);
    web_constant("captionWideGlyphShare", captions::kCaptionWideGlyphShare);
    web_constant("captionLeastGlyphPx", captions::kCaptionLeastGlyphPx);
    web_constant("captionSideGap", captions::kCaptionSideGap);
    web_constant("captionMostSideWidth", captions::kCaptionMostSideWidth);
    web_constant("captionSideColumns", captions::kCaptionSideColumns);
    web_constant("captionBelowLines", captions::kCaptionBelowLines);
    web_constant("captionAdvanceEm", captions::kCaptionPageAdvanceEm);
    web_constant("captionLineEm", captions::kCaptionPageLineEm);
}

void WebFrontEnd::showError(const std::string& line)
{
    web_error(line.c_str());
}

void WebFrontEnd::sendCaptionTexts(const captions::CaptionTexts& texts)
{
    for (std::size_t page = 0; page < texts.size(); ++page)
        web_caption_text(static_cast<int>(page), texts[page].c_str());
}

void WebFrontEnd::sendChapters() const
{
    const double rateHz = double(platform::Pit::InputClockHz) / kShowTimerDivisor;
    for (const exporting::Chapter& c : chapters)
        web_chapter(static_cast<int>(c.firstTick),
                    exporting::showTime(c.firstTick / rateHz).c_str(), c.title.c_str());
}

namespace {
constexpr uint64_t kMs = 1000000;
// However far behind the machine is, the page gets the thread back this often.
constexpr uint64_t kLongestRunNs = 100 * kMs;
// While the show plays, the bar's time and marker move on this often: each redraw costs the
// page a new picture of the bar's whole width.
constexpr uint64_t kBarEveryNs = 250 * kMs;
// What a preview leaves the browser of the time before the show's next edge.
constexpr uint64_t kPreviewMarginNs = 3 * kMs;
uint64_t lastYieldNs = 0;

void yieldFor(uint64_t ns)
{
    emscripten_sleep(static_cast<unsigned>((ns + kMs - 1) / kMs));
    lastYieldNs = static_cast<uint64_t>(web_clock_ms() * 1e6);
}
} // namespace

void WebFrontEnd::setShow(platform::Machine* m, Show* s)
{
    machine = m;
    theShow = s;
    if (s)
        web_pass_begun();
}

uint64_t WebFrontEnd::wallNs() const
{
    return static_cast<uint64_t>(web_clock_ms() * 1e6);
}

void WebFrontEnd::flush(const live::LiveCore* core)
{
    const live::SeekFigures seeks = core ? core->seekFigures() : live::SeekFigures{};
    if (!pendingSound.empty()) {
        const bool fresh = seeks.count != seeksSeen;
        seeksSeen = seeks.count;
        web_sound(pendingSound.data(), static_cast<int>(pendingSound.size() / 2), fresh ? 1 : 0);
        pendingSound.clear();
    }
    if (theShow && core) {
        // The tick past the last, which ends the show, is not one of its own.
        const uint32_t tick = std::min(theShow->state.clock.showTick.get(), kLastShowTick);
        const double rate = core->tickRateHz();
        const live::DisplayClockChoice& display = core->displayClock();
        web_status(static_cast<int>(tick), sceneOfTick(tick), core->paused() ? 1 : 0,
                   rate > 0 ? tick / rate : 0, rate > 0 ? (kLastShowTick + 1) / rate : 0,
                   static_cast<int>(seeks.count), seeks.medianMs, seeks.slowestMs, display.hz,
                   display.locked ? 1 : 0, display.screenHz, core->keyframeFailure().why.c_str());
    }
}

void WebFrontEnd::waitUntil(uint64_t untilNs)
{
    flush(lastCore);
    uint64_t now = wallNs();
    // A preview the viewer waits for takes the time to spare, less a little for the browser;
    // one made (here or in the core's spare time) goes on the page now, not at the next poll.
    if (live::Previewer* previews = lastCore ? lastCore->previews() : nullptr) {
        if (untilNs > now + kPreviewMarginNs && previews->pending())
            previews->work(std::chrono::nanoseconds(untilNs - now - kPreviewMarginNs));
        updatePreview(*lastCore);
        now = wallNs();
    }
    if (untilNs > now)
        yieldFor(untilNs - now);
    else if (now - lastYieldNs > kLongestRunNs)
        yieldFor(0);
}

void WebFrontEnd::pollInput(live::LiveCore& core)
{
    lastCore = &core;
    port->core = &core;
    if (wallNs() - lastYieldNs > kLongestRunNs) {
        flush(&core);
        yieldFor(0);
    }
    for (double refresh = web_next_refresh(); refresh >= 0; refresh = web_next_refresh())
        core.screenRefreshed(static_cast<uint64_t>(refresh * 1e6));
    barWidth = web_bar_width();
    barHeight = web_bar_height();
    for (int input = web_next_input(); input != 0; input = web_next_input()) {
        const int a = web_input_arg(0), b = web_input_arg(1);
        const uint64_t now = wallNs();
        switch (static_cast<WebInput>(input)) {
        case WebInput::KeyDown:
            if (machine)
                machine->keyboard.press(static_cast<uint8_t>(a));
            if (a == platform::Keyboard::EscapeScanCode)
                core.setPaused(false); // the show looks at the keyboard after the next retrace
            break;
        case WebInput::KeyUp:
            if (machine)
                machine->keyboard.release(static_cast<uint8_t>(a));
            break;
        case WebInput::Binding: {
            // A key the show reads reaches it too, but Escape that left full screen.
            const std::size_t index =
                a >= 0 ? static_cast<std::size_t>(a) : viewerBindings().size();
            if (index < viewerBindings().size() &&
                viewerBindings()[index].action == ViewerAction::TogglePause)
                pausedByHide = false;
            if (viewer->perform(index, now) && b && machine)
                machine->keyboard.press(static_cast<uint8_t>(b));
            break;
        }
        case WebInput::SetVolume:
            viewer->setVolume(a, now);
            break;
        case WebInput::FullScreenChanged:
            viewer->fullScreenChanged(a != 0);
            break;
        case WebInput::TogglePause:
            pausedByHide = false;
            viewer->act(ViewerAction::TogglePause, 0, now);
            break;
        case WebInput::SetPaused:
            pausedByHide = false;
            viewer->setPaused(a != 0);
            break;
        case WebInput::Quit:
            core.requestQuit();
            break;
        case WebInput::Hide:
            if (!core.paused()) {
                pausedByHide = true;
                core.setPaused(true);
            }
            break;
        case WebInput::Reveal:
            if (pausedByHide)
                core.setPaused(false);
            pausedByHide = false;
            break;
        case WebInput::SeekBy:
            core.seekBy(a);
            break;
        case WebInput::SeekToRun:
            core.seekToRun(a);
            break;
        case WebInput::SeekTo:
            core.seekTo(static_cast<uint32_t>(std::max(0, a)));
            break;
        case WebInput::StepBy:
            core.stepBy(a);
            break;
        case WebInput::ShowControls:
            core.showTimelineBar();
            break;
        case WebInput::PointerMove: {
            core.showTimelineBar();
            const bool dragging = viewer->dragging();
            if (dragging)
                viewer->pointerDrag(timelineTickAtX(barLayout(), a), now);
            pointer = {a, b};
            const auto tick =
                graphicsMode ? previewTickAt(barLayout(), a, b, dragging) : std::nullopt;
            if (tick && tick != hoverTick && core.previews())
                core.previews()->request(*tick, static_cast<uint64_t>(web_input_arg(2)) * kMs);
            previewChanged = previewChanged || tick || hoverTick;
            hoverTick = tick;
            break;
        }
        case WebInput::PointerLeave:
            previewChanged = previewChanged || hoverTick;
            pointer.reset();
            hoverTick.reset();
            break;
        case WebInput::PointerDown:
            // On the bar (shown, or brought up by the movement just before): seek there, and
            // on along a drag, the show held until it ends.
            viewer->pointerDown(graphicsMode && core.timelineBarShown()
                                    ? timelineTickAt(barLayout(), a, b)
                                    : std::nullopt,
                                now);
            break;
        case WebInput::PointerUp:
            viewer->pointerUp();
            break;
        }
    }
    viewer->update();
    updateBar(core);
    updatePreview(core);
    updateOverlay();
}

void WebFrontEnd::updateOverlay()
{
    const ViewerOverlay now = viewer->overlay(wallNs());
    if (now == shownOverlay)
        return;
    shownOverlay = now;
    web_overlay(now.message.c_str(), now.info.c_str(), now.pausedSign ? 1 : 0);
}

void WebFrontEnd::updatePreview(const live::LiveCore& core)
{
    if (!barShown && hoverTick && !viewer->dragging()) {
        hoverTick.reset(); // the preview goes with the bar
        previewChanged = true;
    }
    bool fresh = false;
    if (live::Previewer* previews = core.previews())
        if (std::optional<live::Preview> made = previews->take()) {
            preview = std::move(made);
            fresh = hoverTick == preview->tick;
            previewChanged = previewChanged || hoverTick;
        }
    if (!previewChanged)
        return;
    previewChanged = false;
    if (!hoverTick || !preview || !pointer) {
        web_preview(nullptr, 0, 0, 0, 0, 0, 0);
        return;
    }
    const PreviewLayout at =
        layoutPreview(barLayout(), (*pointer)[0], std::max(1, barWidth / live::kPictureWidth));
    const exporting::Chapter* chapter = chapterAtTick(chapters, preview->showTick);
    const TimelineBarImage image = drawPreview(at, preview->rgb, preview->tick, core.tickRateHz(),
                                               chapter ? chapter->title : "");
    web_preview(image.rgba.data(), image.width, image.height, at.x, at.y, preview->askedNs / 1e6,
                fresh ? 1 : 0);
}

void WebFrontEnd::updateBar(const live::LiveCore& core)
{
    const bool shown = graphicsMode && barWidth > 0 && barHeight > 0 && core.timelineBarShown();
    const uint32_t tick = shown ? core.showTick() : 0;
    const TimelineBarLayout layout = barLayout();
    const bool sameSize = layout.width == shownBarWidth && layout.height == shownBarHeight;
    if (shown == barShown && (!shown || sameSize)) {
        if (tick == barTick)
            return;
        const bool playing = !core.paused() && !core.seeking() && !viewer->dragging();
        if (playing && wallNs() - barDrawnNs < kBarEveryNs)
            return;
    }
    barDrawnNs = wallNs();
    barShown = shown;
    barTick = tick;
    if (!shown) {
        web_bar(nullptr, 0, 0);
        return;
    }
    const TimelineBarImage image =
        drawTimelineBar(layout, tick, sceneOfTick(tick), core.tickRateHz());
    shownBarWidth = image.width;
    shownBarHeight = image.height;
    web_bar(image.rgba.data(), image.width, image.height);
}

void WebFrontEnd::displayModeSet(bool textMode)
{
    // The canvas stays: the show's last picture stands under the play-again prompt.
    graphicsMode = !textMode;
    if (textMode) {
        viewer->pointerUp();
        if (lastCore)
            updateBar(*lastCore);
        if (hoverTick)
            web_preview(nullptr, 0, 0, 0, 0, 0, 0);
        hoverTick.reset();
    }
}

live::Screen WebFrontEnd::screen()
{
    return {live::Screen::Pacing::Page, web_refresh_hz()};
}

uint64_t WebFrontEnd::showPicture(const live::Picture& picture)
{
    const std::span<const uint32_t> argb = picture.argb;
    rgba.resize(argb.size() * 4);
    uint8_t* out = rgba.data();
    for (const uint32_t p : argb) {
        *out++ = static_cast<uint8_t>(p >> 16);
        *out++ = static_cast<uint8_t>(p >> 8);
        *out++ = static_cast<uint8_t>(p);
        *out++ = 0xFF;
    }
    std::optional<int> page;
    if (theShow)
        page = captions::captionPageAtTick(theShow->state.clock.showTick.get());
    const int share = lastCore ? refreshesPerPicture(lastCore->displayClock()) : 1;
    web_picture(argb.empty() ? nullptr : rgba.data(), page.value_or(-1),
                static_cast<double>(picture.frame), picture.dueWallNs / 1e6, share);
    return 0;
}

uint64_t WebFrontEnd::soundLeadNs() const
{
    return static_cast<uint64_t>(web_sound_lead_ms() * 1e6);
}

void WebFrontEnd::startAudio()
{
    web_audio_running(1);
}

void WebFrontEnd::stopAudio()
{
    pendingSound.clear();
    web_audio_running(0);
}

void WebFrontEnd::audio(std::span<const int16_t> stereo)
{
    pendingSound.insert(pendingSound.end(), stereo.begin(), stereo.end());
}

} // namespace show::frontends
