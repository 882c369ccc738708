#include "frontends/sdl_front_end.h"

#include "captions/caption_font.h"
#include "captions/caption_layout.h"
#include "captions/captions.h"
#include "frontends/live_core_port.h"
#include "frontends/timeline_bar.h"
#include "frontends/viewer_files.h"
#include "show/timeline.h"

#include "export/frame_writers.h"
#include "platform/host_os.h"
#include "platform/machine.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace show::frontends {

namespace {

// Set-1 make codes of the keys a PC keyboard sends (extended keys send their base code).
uint8_t scanCodeOf(SDL_Scancode key)
{
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9)
        return static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1));
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1));
    static constexpr std::array<uint8_t, 26> Letters = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
        return Letters[key - SDL_SCANCODE_A];
    switch (key) {
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_0:
        return 0x0B;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_KP_ENTER:
        return 0x1C;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return 0x1D;
    case SDL_SCANCODE_LSHIFT:
        return 0x2A;
    case SDL_SCANCODE_RSHIFT:
        return 0x36;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return 0x38;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_F11:
        return 0x57;
    case SDL_SCANCODE_F12:
        return 0x58;
    case SDL_SCANCODE_UP:
        return 0x48;
    case SDL_SCANCODE_LEFT:
        return 0x4B;
    case SDL_SCANCODE_RIGHT:
        return 0x4D;
    case SDL_SCANCODE_DOWN:
        return 0x50;
    default:
        return 0;
    }
}

// The keys the binding table names, but the letters, the digits and the function keys.
constexpr std::array<std::pair<SDL_Scancode, const char*>, 20> NamedKeys = {{
    {SDL_SCANCODE_0, "Digit0"},
    {SDL_SCANCODE_SPACE, "Space"},
    {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_RETURN, "Enter"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"},
    {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_UP, "ArrowUp"},
    {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"},
    {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
    {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_TAB, "Tab"},
}};

// A key as the binding table names it (the browser's KeyboardEvent.code), "Alt+" before it
// while Alt is held; empty for a key held with Ctrl or the system key, which the viewer leaves
// to the desktop.
std::string inputNameOf(SDL_Scancode key, uint16_t modifiers)
{
    if (modifiers & (KMOD_CTRL | KMOD_GUI))
        return "";
    std::string name;
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
        name = std::string("Key") + char('A' + (key - SDL_SCANCODE_A));
    else if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9)
        name = std::string("Digit") + char('1' + (key - SDL_SCANCODE_1));
    else if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12)
        name = 'F' + std::to_string(1 + (key - SDL_SCANCODE_F1));
    else {
        for (const auto& [code, text] : NamedKeys)
            if (code == key)
                name = text;
    }
    if (name.empty())
        return "";
    if (modifiers & KMOD_ALT)
        name.insert(0, "Alt+");
    return name;
}

// Video drivers that open no window anyone can see: a show played through them would run
// invisibly to its end.
bool showsNothing(const char* driver)
{
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

} // namespace

SdlFrontEnd::SdlFrontEnd(SdlOptions opts)
    : options(std::move(opts)), start(std::chrono::steady_clock::now()),
      captionsOn(options.viewer.captions), captionTexts(captions::englishCaptions()),
      chapters(exporting::showChapters(captionTexts))
{
    port = std::make_unique<Port>(*this);
    viewer = std::make_unique<ViewerController>(*port, options.viewer, chapters);
    gainPermille = static_cast<int>(std::lround(viewer->gain() * 1000));
    // The display first: without one, the one line that says so comes before any sound device
    // is opened (and before its libraries have their say).
    const std::optional<std::string> noDesktop = platform::missingDesktop();
    if (!std::getenv("SDL_VIDEODRIVER") && noDesktop)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm"); // a console's own display, if it has one
    const bool ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!ready || showsNothing(SDL_GetCurrentVideoDriver())) {
        std::string why;
        if (ready)
            why = std::string("its video driver \"") + SDL_GetCurrentVideoDriver() +
                  "\" shows nothing";
        else if (noDesktop && !std::getenv("SDL_VIDEODRIVER"))
            why = *noDesktop;
        else
            why = SDL_GetError();
        SDL_Quit();
        throw live::HostError("no display available (" + why +
                              "); use --render FILE to make a video of the show instead");
    }
    // The terminal's stop requests end the show as Escape does.
    stopRequests = std::make_unique<platform::StopRequests>();
}

SdlFrontEnd::~SdlFrontEnd()
{
    stopAudio();
    stopRequests.reset();
    for (Overlay* overlay : {&barOverlay, &previewOverlay})
        if (overlay->texture)
            SDL_DestroyTexture(overlay->texture);
    for (TextOverlay* slot : {&messageText, &infoText, &pausedText})
        if (slot->texture)
            SDL_DestroyTexture(slot->texture);
    if (captionTexture)
        SDL_DestroyTexture(captionTexture);
    if (lookTexture)
        SDL_DestroyTexture(lookTexture);
    gpuLooks.reset(); // its context and hidden window before SDL goes
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_Quit();
}

uint64_t SdlFrontEnd::wallNs() const
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

void SdlFrontEnd::waitUntil(uint64_t untilNs)
{
    const uint64_t now = wallNs();
    if (untilNs > now)
        std::this_thread::sleep_for(std::chrono::nanoseconds(untilNs - now));
}

namespace {
// The longest the show's thread may stall (a loaded machine) without the device running dry.
constexpr double kLongestStallMs = 40;
// Between two feeds of the queue the thread waits for one edge of the display, or one refresh.
constexpr double kLongestWaitMs = 17;
constexpr double kMarginMs = 5;
} // namespace

void SdlFrontEnd::startAudio()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "show: no sound: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = platform::kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 10 ms: a whole number of milliseconds, which SDL's drivers that time themselves by the
    // millisecond (its dummy driver) keep to.
    want.samples = platform::kAudioRateHz / 100;
    want.callback = &SdlFrontEnd::audioCallback;
    want.userdata = this;
    SDL_AudioSpec got{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audioDevice == 0) {
        std::fprintf(stderr, "show: no sound: %s\n", SDL_GetError());
        return;
    }
    // The queue plays from this deep: enough for the device to take a whole buffer of its own
    // while the show's thread waits its longest and then stalls.
    deviceFrames = got.samples;
    const double deviceMs = 1000.0 * deviceFrames / platform::kAudioRateHz;
    const double startMs = kLongestStallMs + kLongestWaitMs + deviceMs + kMarginMs;
    const auto frames = [](double ms) {
        return static_cast<std::size_t>(ms * platform::kAudioRateHz / 1000);
    };
    // Deeper than that by 20 ms at most (the device's clock and the wall clock drift apart over
    // a long show), so that the sound keeps within that of the picture.
    sound = std::make_unique<live::SoundRing>(frames(startMs), frames(startMs + 20));
    SDL_PauseAudioDevice(audioDevice, 0);
}

void SdlFrontEnd::stopAudio()
{
    if (audioDevice) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
}

void SdlFrontEnd::audio(std::span<const int16_t> stereo)
{
    if (audioDevice && sound)
        sound->write(stereo);
}

void SdlFrontEnd::holdSound(bool held)
{
    if (sound)
        sound->hold(held);
}

double SdlFrontEnd::soundDeviceMs() const
{
    return sound ? 1000.0 * deviceFrames / platform::kAudioRateHz : 0;
}

double SdlFrontEnd::soundQueueMs() const
{
    return sound ? 1000.0 * sound->startFrames() / platform::kAudioRateHz : 0;
}

uint64_t SdlFrontEnd::soundLeadNs() const
{
    // The queue plays from its start depth, and runs a device's buffer deeper than that on
    // average (it is fed after the device took its buffer); then the device's own buffer.
    return static_cast<uint64_t>((soundQueueMs() + 2 * soundDeviceMs()) * 1e6);
}

uint64_t SdlFrontEnd::soundQueuedNs() const
{
    if (!audioDevice || !sound)
        return 0;
    const std::size_t frames = sound->queuedFrames() + static_cast<std::size_t>(deviceFrames);
    return static_cast<uint64_t>(frames * 1e9 / platform::kAudioRateHz);
}

uint64_t SdlFrontEnd::soundUnderruns() const
{
    return sound ? sound->underruns() : 0;
}

void SdlFrontEnd::audioCallback(void* user, uint8_t* stream, int length)
{
    auto* self = static_cast<SdlFrontEnd*>(user);
    const std::size_t frames = static_cast<std::size_t>(length) / (2 * sizeof(int16_t));
    if (!self->sound) {
        SDL_memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    auto* samples = reinterpret_cast<int16_t*>(stream);
    self->sound->read(samples, frames);
    // The viewer's volume, at the output: the show's own mixing is left as it is.
    const unsigned generation = self->levelGeneration.load();
    int showPeak = self->showPeak.load(), heardPeak = self->heardPeak.load();
    if (generation != self->levelSeen) {
        self->levelSeen = generation;
        showPeak = heardPeak = 0;
    }
    const int gain = self->gainPermille.load();
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const int sample = samples[i];
        const int heard = gain == 1000 ? sample : sample * gain / 1000;
        samples[i] = static_cast<int16_t>(heard);
        showPeak = std::max(showPeak, std::abs(sample));
        heardPeak = std::max(heardPeak, std::abs(heard));
    }
    self->showPeak = showPeak;
    self->heardPeak = heardPeak;
}

SdlFrontEnd::SoundLevel SdlFrontEnd::soundLevel() const
{
    const ViewerSettings& now = viewer->settings();
    return {now.volume, now.muted, showPeak.load(), heardPeak.load()};
}

void SdlFrontEnd::displayModeSet(bool textMode)
{
    if (!textMode && !videoReady)
        openWindow();
    if (!textMode && window)
        SDL_ShowWindow(window);
    if (textMode && window)
        SDL_HideWindow(window);
}

live::Screen SdlFrontEnd::screen()
{
    if (!videoReady)
        openWindow();
    refreshHz = vsync ? measureRefresh() : 0;
    if (refreshHz <= 0)
        vsync = false; // presents that do not wait: the core times the pictures
    return {vsync ? live::Screen::Pacing::Vsync : live::Screen::Pacing::Timer, refreshHz};
}

double SdlFrontEnd::measureRefresh()
{
    // The first presents of a new window fill the driver's queue; the ones after wait for a
    // refresh each.
    constexpr int kSkipped = 4;
    constexpr int kTimed = 12;
    std::vector<double> intervals;
    uint64_t before = 0;
    for (int i = 0; i <= kSkipped + kTimed; ++i) {
        draw();
        const uint64_t now = wallNs();
        if (i > kSkipped)
            intervals.push_back((now - before) / 1e6);
        before = now;
    }
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    // Presents that come back at once do not wait for the screen: no vsync, whatever the driver
    // says.
    if (median < 2)
        return 0;
    // The mean of the intervals near the median: a present the thread was late for counts not.
    double sum = 0;
    int count = 0;
    for (const double ms : intervals)
        if (std::abs(ms - median) < 0.2 * median) {
            sum += ms;
            ++count;
        }
    const double measured = 1000.0 * count / sum;
    // The display mode's rate, where the driver knows it, when the presents agree with it.
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 &&
        std::abs(measured - mode.refresh_rate) < 0.002 * mode.refresh_rate)
        return mode.refresh_rate;
    return measured;
}

void SdlFrontEnd::openWindow()
{
    if (!std::getenv("SDL_RENDER_DRIVER") && !platform::hasGpuDevice()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const int w = 320 * options.scale;
    const int h = 240 * options.scale;
    window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
        SDL_WINDOW_RESIZABLE | (options.viewer.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window)
        throw live::HostError(std::string("cannot open a window (") + SDL_GetError() +
                              "); use --render FILE to make a video of the show instead");
    // SDL's software renderer has no vsync of its own (SDL would only sleep between presents):
    // pictures are then timed by the live core.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software = driver && std::strcmp(driver, "software") == 0;
    const Uint32 presentVsync = software ? 0 : SDL_RENDERER_PRESENTVSYNC;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE | presentVsync);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, presentVsync);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer)
        throw live::HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_RendererInfo info{};
    vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
            std::strcmp(info.name, "software") != 0;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                320, 240);
    if (!texture)
        throw live::HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE); // shown only with the timeline bar
    videoReady = true;
}

// The viewer controller's hold on the live core and on the window.
class SdlFrontEnd::Port : public LiveCorePort {
public:
    explicit Port(SdlFrontEnd& window) : w(window) {}

    // Escape is held down until the show has seen it, as closing the window is: the show looks
    // at the keyboard once a frame, and a busy machine can take the release first.
    void endShow() override { w.quitRequested = true; }
    void escapeToShow() override { w.quitRequested = true; }
    bool fullScreen() const override { return w.fullScreen(); }
    void setFullScreen(bool on) override
    {
        if (w.window)
            SDL_SetWindowFullscreen(w.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    std::string screenshot() override { return core ? w.writeScreenshot(*core) : ""; }
    void settingsChanged(const ViewerSettings& settings) override { w.applySettings(settings); }

private:
    SdlFrontEnd& w;
};

bool SdlFrontEnd::fullScreen() const
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlFrontEnd::applySettings(const ViewerSettings& settings)
{
    gainPermille = static_cast<int>(std::lround(viewer->gain() * 1000));
    ++levelGeneration;
    // The captions take the room the window has: it keeps its size, the picture its place (the
    // next poll puts the caption up or takes it away).
    captionsOn = settings.captions;
    if (onSettings)
        onSettings(settings);
}

std::string SdlFrontEnd::writeScreenshot(const live::LiveCore& core)
{
    const std::vector<uint8_t> rgb = core.shownRgb();
    if (rgb.empty())
        return "Screenshot not saved: nothing on screen yet";
    const ViewerEnvironment env = ViewerEnvironment::fromProcess();
    const ScreenshotFolder where = screenshotFolder(env);
    if (where.folder.empty()) {
        std::fprintf(stderr, "show: %s\n", where.whyNone.c_str());
        return where.whyNone;
    }
    // In the current folder the file is named as it is there.
    const std::filesystem::path folder =
        where.folder == env.currentFolder ? std::filesystem::path() : where.folder;
    const std::string name = screenshotName ? screenshotName() : "show";
    std::string path = (folder / (name + ".png")).string();
    for (int n = 2; std::ifstream(path).good(); ++n)
        path = (folder / (name + "-" + std::to_string(n) + ".png")).string();
    std::string error;
    if (!exporting::writePng(path, rgb, live::kPictureWidth, live::kPictureHeight, error)) {
        std::fprintf(stderr, "show: %s\n", error.c_str());
        return "Screenshot not saved: " + error;
    }
    std::fprintf(stderr, "show: wrote %s\n", path.c_str());
    return "Screenshot saved: " + path;
}

void SdlFrontEnd::pollInput(live::LiveCore& core)
{
    previewer = core.previews();
    port->core = &core;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_KEYDOWN:
            if (!event.key.repeat) {
                const uint64_t now = wallNs();
                const uint64_t sinceMs = SDL_GetTicks() - event.key.timestamp;
                keyAtNs = now - std::min(now, sinceMs * 1000000);
                const std::string name =
                    inputNameOf(event.key.keysym.scancode, event.key.keysym.mod);
                // The looks' keys, until the binding table has them.
                if (name == "KeyV" || name == "KeyW")
                    changeLook(name == "KeyV", name == "KeyW");
                // A key the show reads reaches it too, but Escape that left full screen.
                if (viewer->input(name, now))
                    if (const uint8_t code = scanCodeOf(event.key.keysym.scancode);
                        code && keyboardOf)
                        keyboardOf->keyboard.press(code);
            }
            break;
        case SDL_KEYUP:
            if (const uint8_t code = scanCodeOf(event.key.keysym.scancode); code && keyboardOf)
                keyboardOf->keyboard.release(code);
            break;
        case SDL_MOUSEMOTION: {
            // Only the pointer's own movement counts: a window that appears, moves or goes full
            // screen under a still pointer reports motion too, just after it does.
            if (wallNs() > quietPointerUntilNs)
                core.showTimelineBar();
            const SDL_Point at = outputPoint(event.motion.x, event.motion.y);
            if (viewer->dragging())
                viewer->pointerDrag(timelineTickAtX(barLayout(), at.x), wallNs());
            // The pointer moved when the event was made, a little before it is read here.
            const uint64_t sinceMs = SDL_GetTicks() - event.motion.timestamp;
            const uint64_t now = wallNs();
            pointerAt(core, at, now - std::min(now, sinceMs * 1000000));
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            // A click where the bar lies seeks whether or not it is up yet: it comes up with it.
            const SDL_Point at = outputPoint(event.button.x, event.button.y);
            const std::optional<uint32_t> tick =
                event.button.button == SDL_BUTTON_LEFT && videoReady
                    ? timelineTickAt(barLayout(), at.x, at.y)
                    : std::nullopt;
            keyAtNs = wallNs();
            if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2 && !tick)
                viewer->input("DoubleClick", keyAtNs);
            viewer->pointerDown(tick, keyAtNs);
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                viewer->pointerUp();
            break;
        case SDL_MOUSEWHEEL:
            keyAtNs = wallNs();
            if (event.wheel.y != 0)
                viewer->input(event.wheel.y > 0 ? "Wheel+" : "Wheel-", keyAtNs);
            break;
        case SDL_WINDOWEVENT:
            quietPointerUntilNs = wallNs() + 300000000;
            if (event.window.event == SDL_WINDOWEVENT_LEAVE)
                pointerAt(core, std::nullopt, wallNs());
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                requestDraw();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                viewer->fullScreenChanged(fullScreen());
            break;
        default:
            break;
        }
    }
    if (stopRequests && stopRequests->requested())
        quitRequested = true;
    if (quitRequested)
        core.requestQuit();
    viewer->update();
    updateOverlays(core);
    // While the show plays with vsync, the core presents at every refresh anyway.
    if (drawPending && core.paused())
        draw();
}

uint64_t SdlFrontEnd::showPicture(const live::Picture& picture)
{
    if (!videoReady)
        return 0;
    if (!picture.argb.empty()) {
        SDL_UpdateTexture(texture, nullptr, picture.argb.data(), live::kPictureWidth * 4);
        shownArgb.assign(picture.argb.begin(), picture.argb.end());
        lookStale = true;
    } else if (!vsync)
        return 0; // the screen keeps the picture by itself
    draw();
    return vsync ? wallNs() : 0;
}

SdlFrontEnd::Layout SdlFrontEnd::layout(int w, int h) const
{
    Layout l;
    const picture::Size size =
        picture::fitPicture(options.look, options.wholeMultiples,
                            {live::kPictureWidth, live::kPictureHeight}, {w, std::max(1, h)});
    l.picture = {(w - size.width) / 2, (h - size.height) / 2, size.width, size.height};
    return l;
}

void SdlFrontEnd::requestDraw()
{
    if (vsync)
        drawPending = true; // a present now would wait for a refresh of its own
    else
        draw();
}

void SdlFrontEnd::draw()
{
    drawPending = false;
    if (!videoReady)
        return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderClear(renderer);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const Layout l = layout(w, h);
    drawPicture(l.picture);
    const TimelineBarLayout barAt = barLayout();
    if (captionPage)
        drawCaption(l.picture, w, h, bar.shown ? barAt.y : l.picture.y + l.picture.h);
    drawMessages(l.picture);
    if (bar.shown) {
        drawOverlay(barOverlay, drawTimelineBar(barAt, bar.tick, bar.scene, bar.rateHz), barAt.x,
                    barAt.y);
        // The latest preview stands at the pointer until the one of the tick under it is made.
        if (hoverTick && preview && pointer) {
            const PreviewLayout at =
                layoutPreview(barAt, pointer->x, std::max(1, l.picture.w / live::kPictureWidth));
            const exporting::Chapter* chapter = chapterAtTick(chapters, preview->showTick);
            drawOverlay(previewOverlay,
                        drawPreview(at, preview->rgb, preview->tick, bar.rateHz,
                                    chapter ? chapter->title : ""),
                        at.x, at.y);
        }
    }
    SDL_RenderPresent(renderer);
    if (!timedMessage.empty() && timedMessage == shownOverlay.message) {
        const uint64_t shown = wallNs();
        messageMs.push_back(shown > keyAtNs ? (shown - keyAtNs) / 1e6 : 0.0);
        timedMessage.clear();
        keyAtNs = 0;
    }
}

// The messages at the picture's top left, the paused sign small at its top right: in the
// captions' font, at a size that follows the picture's.
void SdlFrontEnd::drawMessages(const SDL_Rect& picture)
{
    const int scale = std::max(1, picture.h / 400);
    const int margin = 8 * scale;
    int y = picture.y + margin;
    if (!shownOverlay.message.empty()) {
        drawText(messageText, shownOverlay.message, scale, picture.x + margin, y, false);
        y += messageText.height + margin / 2;
    }
    if (!shownOverlay.info.empty())
        drawText(infoText, shownOverlay.info, scale, picture.x + margin, y, false);
    if (shownOverlay.pausedSign)
        drawText(pausedText, "Paused", std::max(1, scale / 2), picture.x + picture.w - margin,
                 picture.y + margin, true);
}

void SdlFrontEnd::drawText(TextOverlay& slot, const std::string& text, int scale, int x, int y,
                           bool fromRight)
{
    if (!slot.texture || slot.text != text || slot.scale != scale) {
        if (slot.texture)
            SDL_DestroyTexture(slot.texture);
        slot.texture = nullptr;
        const captions::CaptionImage image =
            captions::renderCaption(text, {.scale = scale, .padding = 3, .boxAlpha = 170});
        if (image.width <= 0 || image.height <= 0)
            return;
        slot.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                         image.width, image.height);
        if (!slot.texture)
            return;
        SDL_SetTextureBlendMode(slot.texture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(slot.texture, nullptr, image.rgba.data(), image.width * 4);
        slot.text = text;
        slot.scale = scale;
        slot.width = image.width;
        slot.height = image.height;
    }
    const SDL_Rect out{fromRight ? x - slot.width : x, y, slot.width, slot.height};
    SDL_RenderCopy(renderer, slot.texture, nullptr, &out);
}

void SdlFrontEnd::drawPicture(const SDL_Rect& to)
{
    const picture::Size size{to.w, to.h};
    if (!stage || stage->output() != size || stage->look() != options.look) {
        stage.emplace(options.look, picture::Size{live::kPictureWidth, live::kPictureHeight}, size,
                      options.crt);
        lookStale = true;
    }
    if (stage->wholeMultiple() || shownArgb.empty()) {
        SDL_RenderCopy(renderer, texture, nullptr, &to);
        return;
    }
    int tw = 0, th = 0;
    if (lookTexture)
        SDL_QueryTexture(lookTexture, nullptr, nullptr, &tw, &th);
    if (!lookTexture || tw != to.w || th != to.h) {
        if (lookTexture)
            SDL_DestroyTexture(lookTexture);
        lookTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                        SDL_TEXTUREACCESS_STREAMING, to.w, to.h);
        lookStale = true;
    }
    if (!lookTexture) {
        SDL_RenderCopy(renderer, texture, nullptr, &to); // no room for it: square pixels still
        return;
    }
    if (lookStale) {
        if (!gpuTried) {
            gpuTried = true;
            std::string why = "--gl off";
            if (options.gl > 0)
                gpuLooks = GlLooks::create(options.gl > 1, why);
            if (gpuLooks)
                std::fprintf(stderr, "show: the looks drawn with OpenGL (%s)\n",
                             gpuLooks->description().c_str());
            else
                std::fprintf(stderr, "show: the looks drawn on the CPU (no OpenGL: %s)\n",
                             why.c_str());
        }
        // The shaders have no curved face nor vignette: those only on the CPU.
        const bool flat = !options.crt.curvature && !options.crt.vignette;
        if (!gpuLooks || !flat || !gpuLooks->render(stage->drawn(), size, shownArgb, lookRgb))
            stage->render(shownArgb, lookRgb);
        SDL_UpdateTexture(lookTexture, nullptr, lookRgb.data(), to.w * 3);
        lookStale = false;
    }
    SDL_RenderCopy(renderer, lookTexture, nullptr, &to);
}

void SdlFrontEnd::changeLook(bool nextLook, bool toggleWhole)
{
    if (nextLook)
        options.look = picture::nextLook(options.look);
    if (toggleWhole)
        options.wholeMultiples = !options.wholeMultiples;
    const std::string said = "Look: " + std::string(picture::lookName(options.look)) +
                             (options.wholeMultiples ? ", whole multiples only" : "");
    std::fprintf(stderr, "show: look %s%s\n", std::string(picture::lookName(options.look)).c_str(),
                 options.wholeMultiples ? ", whole multiples only" : "");
    if (viewer)
        viewer->tell(said, wallNs());
    requestDraw();
}

void SdlFrontEnd::drawOverlay(Overlay& overlay, const TimelineBarImage& image, int x, int y)
{
    if (!overlay.texture || overlay.width != image.width || overlay.height != image.height) {
        if (overlay.texture)
            SDL_DestroyTexture(overlay.texture);
        overlay.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                            SDL_TEXTUREACCESS_STREAMING, image.width, image.height);
        if (!overlay.texture)
            return;
        SDL_SetTextureBlendMode(overlay.texture,
                                overlay.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        overlay.width = image.width;
        overlay.height = image.height;
    }
    SDL_UpdateTexture(overlay.texture, nullptr, image.rgba.data(), image.width * 4);
    const SDL_Rect out{x, y, image.width, image.height};
    SDL_RenderCopy(renderer, overlay.texture, nullptr, &out);
}

// The caption in the room the window has beside or under the picture, else over its foot (and
// above the timeline bar, whose top is barTop, while it is up), as the captions' layout rule says.
void SdlFrontEnd::drawCaption(const SDL_Rect& picture, int w, int h, int barTop)
{
    const captions::CaptionLayout at = captions::layOutCaption(
        {.width = double(w),
         .height = double(h),
         .picture = {double(picture.x), double(picture.y), double(picture.w), double(picture.h)},
         .font = captions::CaptionFontKind::Bitmap,
         .text = captionTexts[static_cast<std::size_t>(*captionPage)]});
    if (!captionTexture || at.lines != captionShown.lines || at.scale != captionShown.scale) {
        if (captionTexture)
            SDL_DestroyTexture(captionTexture);
        captionTexture = nullptr;
        captionShown = {};
        const captions::CaptionImage image =
            captions::renderCaption(at.lines, {.scale = at.scale, .padding = 2, .boxAlpha = 160});
        if (image.width <= 0 || image.height <= 0)
            return;
        captionTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, image.width, image.height);
        if (!captionTexture)
            return;
        SDL_SetTextureBlendMode(captionTexture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(captionTexture, nullptr, image.rgba.data(), image.width * 4);
        captionShown = at;
        captionAt = {};
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(captionTexture, nullptr, nullptr, &tw, &th);
    const int left = static_cast<int>(at.box.left), top = static_cast<int>(at.box.top);
    const int width = static_cast<int>(at.box.width), height = static_cast<int>(at.box.height);
    SDL_Rect out{left + (width - tw) / 2, top + (height - th) / 2, tw, th};
    if (at.place == captions::CaptionPlace::Below)
        out.y = top + at.scale * 4;
    else if (at.place == captions::CaptionPlace::Over)
        out.y = std::min(top + height, barTop) - th - at.scale * 4;
    if (options.logMessages && !SDL_RectEquals(&out, &captionAt))
        std::fprintf(stderr,
                     "show: caption: %s the picture, %d px glyphs (%d font pixels each), "
                     "%d columns, at %dx%d+%d+%d\n",
                     captions::captionPlaceName(at.place), at.capHeight, at.scale, at.columns,
                     out.w, out.h, out.x, out.y);
    captionAt = out;
    SDL_RenderCopy(renderer, captionTexture, nullptr, &out);
}

void SdlFrontEnd::updateOverlays(const live::LiveCore& core)
{
    const std::optional<int> page =
        videoReady && captionsOn ? captions::captionPageAtTick(core.showTick()) : std::nullopt;
    if (page != captionPage) {
        captionPage = page;
        requestDraw();
    }
    BarState now;
    now.shown = videoReady && core.timelineBarShown();
    if (now.shown) {
        now.tick = core.showTick();
        now.scene = sceneOfTick(now.tick);
        now.rateHz = core.tickRateHz();
    }
    if (now.shown != bar.shown)
        SDL_ShowCursor(now.shown ? SDL_ENABLE : SDL_DISABLE);
    if (!now.shown && !viewer->dragging())
        hoverTick.reset(); // the preview goes with the bar
    bool fresh = false;    // a preview of the tick under the pointer goes on screen
    if (previewer)
        if (std::optional<live::Preview> made = previewer->take()) {
            preview = std::move(made);
            fresh = hoverTick == preview->tick;
            redraw = redraw || hoverTick.has_value();
        }
    const ViewerOverlay over = viewer->overlay(wallNs());
    if (over != shownOverlay) {
        if (options.logMessages && !over.message.empty() && over.message != shownOverlay.message)
            std::fprintf(stderr, "show: on screen: %s\n", over.message.c_str());
        if (options.logMessages && over.pausedSign && !shownOverlay.pausedSign)
            std::fprintf(stderr, "show: on screen: the paused sign\n");
        // A message a key or a click just made: timed until it is on screen.
        if (!over.message.empty() && over.message != shownOverlay.message && keyAtNs)
            timedMessage = over.message;
        shownOverlay = over;
        redraw = true;
    }
    if (now.shown != bar.shown || now.tick != bar.tick || redraw) {
        bar = now;
        redraw = false;
        requestDraw();
    }
    if (fresh) {
        const uint64_t shown = wallNs();
        previewMs.push_back(shown > preview->askedNs ? (shown - preview->askedNs) / 1e6 : 0.0);
    }
}

SDL_Point SdlFrontEnd::outputPoint(int x, int y) const
{
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    if (w <= 0 || h <= 0)
        return {x, y};
    return {x * pw / w, y * ph / h};
}

TimelineBarLayout SdlFrontEnd::barLayout() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const SDL_Rect picture = layout(w, h).picture;
    return layoutTimelineBar(picture.x, picture.y, picture.w, picture.h);
}

void SdlFrontEnd::pointerAt(live::LiveCore& core, std::optional<SDL_Point> at, uint64_t askedNs)
{
    if (!videoReady)
        return;
    std::optional<uint32_t> tick;
    if (at && core.timelineBarShown())
        tick = previewTickAt(barLayout(), at->x, at->y, viewer->dragging());
    // The preview follows the pointer along the bar, and goes when it leaves.
    redraw = redraw || tick || hoverTick;
    pointer = at;
    if (tick != hoverTick && tick && previewer)
        previewer->request(*tick, askedNs);
    hoverTick = tick;
}

} // namespace show::frontends
