#include "frontends/sdl_front_end.h"

#include "captions/caption_font.h"
#include "captions/captions.h"
#include "frontends/timeline_bar.h"
#include "show/timeline.h"

#include "export/frame_writers.h"
#include "platform/host_os.h"
#include "platform/machine.h"

#include <SDL.h>

#include <algorithm>
#include <array>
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

// Video drivers that open no window anyone can see: a show played through them would run
// invisibly to its end.
bool showsNothing(const char* driver)
{
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

} // namespace

namespace {
constexpr int kCaptionPadding = 4; // font pixels round a caption's text

// The tallest of the captions as the window lays them out, in font pixels.
int tallestCaption(const captions::CaptionTexts& texts)
{
    int most = 0;
    for (const auto& text : texts)
        most = std::max(
            most, captions::measureCaption(captions::wrapCaption(text, captions::kSubtitleColumns))
                      .height);
    return most;
}
} // namespace

SdlFrontEnd::SdlFrontEnd(SdlOptions opts)
    : options(std::move(opts)), start(std::chrono::steady_clock::now()),
      captionsOn(options.captions), captionTexts(captions::englishCaptions()),
      captionLines(tallestCaption(captionTexts)), chapters(exporting::showChapters(captionTexts))
{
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
    if (captionTexture)
        SDL_DestroyTexture(captionTexture);
    if (sharpTarget)
        SDL_DestroyTexture(sharpTarget);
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
    if (self->sound)
        self->sound->read(reinterpret_cast<int16_t*>(stream), frames);
    else
        SDL_memset(stream, 0, static_cast<std::size_t>(length));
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
    const int h = 240 * options.scale + (captionsOn ? captionBandHeight(1) : 0);
    window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
        SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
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

void SdlFrontEnd::handleViewerKey(live::LiveCore& core, int sdlKey, uint16_t modifiers)
{
    switch (sdlKey) {
    case SDL_SCANCODE_SPACE:
        core.togglePause();
        break;
    case SDL_SCANCODE_LEFT:
        core.seekBy(-5);
        break;
    case SDL_SCANCODE_RIGHT:
        core.seekBy(5);
        break;
    case SDL_SCANCODE_DOWN:
        core.seekBy(-30);
        break;
    case SDL_SCANCODE_UP:
        core.seekBy(30);
        break;
    case SDL_SCANCODE_PAGEUP:
        core.seekToRun(-1);
        break;
    case SDL_SCANCODE_PAGEDOWN:
        core.seekToRun(+1);
        break;
    case SDL_SCANCODE_HOME:
        core.seekTo(0);
        break;
    case SDL_SCANCODE_COMMA:
        core.stepBy(-1);
        break;
    case SDL_SCANCODE_PERIOD:
        core.stepBy(+1);
        break;
    case SDL_SCANCODE_RETURN:
        if (!(modifiers & KMOD_ALT))
            break;
        [[fallthrough]];
    case SDL_SCANCODE_F11: {
        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
    }
    case SDL_SCANCODE_F12:
        writeScreenshot(core);
        break;
    case SDL_SCANCODE_C: {
        // A window grows (or shrinks back) by the captions' band, so the picture keeps its size.
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetRendererOutputSize(renderer, &pw, &ph);
        const int k = layout(pw, ph).sharpScale;
        captionsOn = !captionsOn;
        const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (!full && ph > 0)
            SDL_SetWindowSize(window, w,
                              (live::kPictureHeight * k + layout(pw, ph).bandHeight) * h / ph);
        captionScale = 0;
        requestDraw();
        break;
    }
    default:
        break;
    }
}

void SdlFrontEnd::writeScreenshot(const live::LiveCore& core)
{
    const std::vector<uint8_t> rgb = core.shownRgb();
    if (rgb.empty())
        return;
    std::string name = screenshotName ? screenshotName() : "show";
    std::string path = name + ".png";
    for (int n = 2; std::ifstream(path).good(); ++n)
        path = name + "-" + std::to_string(n) + ".png";
    std::string error;
    if (exporting::writePng(path, rgb, live::kPictureWidth, live::kPictureHeight, error))
        std::fprintf(stderr, "show: wrote %s\n", path.c_str());
    else
        std::fprintf(stderr, "show: %s\n", error.c_str());
}

void SdlFrontEnd::pollInput(live::LiveCore& core)
{
    previewer = core.previews();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_KEYDOWN:
            if (!event.key.repeat) {
                if (const uint8_t code = scanCodeOf(event.key.keysym.scancode); code && keyboardOf)
                    keyboardOf->keyboard.press(code);
                handleViewerKey(core, event.key.keysym.scancode, event.key.keysym.mod);
                // Held down until the show has seen it, as closing the window is: the show looks
                // at the keyboard once a frame, and a busy machine can take the release first.
                if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
                    quitRequested = true;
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
            if (dragging)
                core.seekTo(timelineTickAtX(barLayout(), at.x));
            // The pointer moved when the event was made, a little before it is read here.
            const uint64_t sinceMs = SDL_GetTicks() - event.motion.timestamp;
            const uint64_t now = wallNs();
            pointerAt(core, at, now - std::min(now, sinceMs * 1000000));
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            const SDL_Point at = outputPoint(event.button.x, event.button.y);
            if (event.button.button == SDL_BUTTON_LEFT && bar.shown)
                if (const auto tick = timelineTickAt(barLayout(), at.x, at.y)) {
                    dragging = true;
                    core.seekTo(*tick);
                }
            core.showTimelineBar();
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT)
                dragging = false;
            break;
        case SDL_WINDOWEVENT:
            quietPointerUntilNs = wallNs() + 300000000;
            if (event.window.event == SDL_WINDOWEVENT_LEAVE)
                pointerAt(core, std::nullopt, wallNs());
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                requestDraw();
            break;
        default:
            break;
        }
    }
    if (stopRequests && stopRequests->requested())
        quitRequested = true;
    if (quitRequested)
        core.requestQuit();
    updateOverlays(core);
    // While the show plays with vsync, the core presents at every refresh anyway.
    if (drawPending && core.paused())
        draw();
}

uint64_t SdlFrontEnd::showPicture(const live::Picture& picture)
{
    if (!videoReady)
        return 0;
    if (!picture.argb.empty())
        SDL_UpdateTexture(texture, nullptr, picture.argb.data(), live::kPictureWidth * 4);
    else if (!vsync)
        return 0; // the screen keeps the picture by itself
    draw();
    return vsync ? wallNs() : 0;
}

// The band under the picture that holds the captions: room for the longest of them.
int SdlFrontEnd::captionBandHeight(int fontScale) const
{
    return (captionLines + 2 * kCaptionPadding + 4) * fontScale;
}

SdlFrontEnd::Layout SdlFrontEnd::layout(int w, int h) const
{
    Layout l;
    l.fontScale = std::max(1, h / 700);
    l.bandHeight = captionsOn ? captionBandHeight(l.fontScale) : 0;
    const int areaH = std::max(live::kPictureHeight, h - l.bandHeight);
    double fit = std::min(w / double(live::kPictureWidth), areaH / double(live::kPictureHeight));
    if (!options.smooth)
        fit = std::max(1, static_cast<int>(fit)); // the largest whole multiple that fits
    const int outW = static_cast<int>(live::kPictureWidth * fit);
    const int outH = static_cast<int>(live::kPictureHeight * fit);
    l.picture = {(w - outW) / 2, (areaH - outH) / 2, outW, outH};
    l.sharpScale = std::max(1, static_cast<int>(fit));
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
    if (!options.smooth) {
        SDL_RenderCopy(renderer, texture, nullptr, &l.picture);
    } else {
        // Sharp bilinear: nearest neighbour up to the largest whole multiple that fits, then a
        // linear filter for the last fraction, so pixels stay square and edges stay crisp.
        const int k = l.sharpScale;
        if (k != sharpScale) {
            if (sharpTarget)
                SDL_DestroyTexture(sharpTarget);
            sharpTarget = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, 320 * k, 240 * k);
            SDL_SetTextureScaleMode(sharpTarget, SDL_ScaleModeLinear);
            sharpScale = k;
        }
        if (sharpTarget && SDL_SetRenderTarget(renderer, sharpTarget) == 0) {
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, sharpTarget, nullptr, &l.picture);
        } else {
            SDL_RenderCopy(renderer, texture, nullptr, &l.picture);
        }
    }
    if (captionPage)
        drawCaption(l, h);
    if (bar.shown) {
        const TimelineBarLayout barAt = barLayout();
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

// The caption sits in the band under the picture, never on the picture's own pixels.
void SdlFrontEnd::drawCaption(const Layout& l, int h)
{
    if (!captionTexture || l.fontScale != captionScale) {
        if (captionTexture)
            SDL_DestroyTexture(captionTexture);
        captionTexture = nullptr;
        const captions::CaptionImage image = captions::renderCaption(
            captions::wrapCaption(captionTexts[static_cast<std::size_t>(*captionPage)],
                                  captions::kSubtitleColumns),
            {.scale = l.fontScale, .padding = kCaptionPadding, .boxAlpha = 255});
        if (image.width <= 0 || image.height <= 0)
            return;
        captionTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, image.width, image.height);
        if (!captionTexture)
            return;
        SDL_SetTextureBlendMode(captionTexture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(captionTexture, nullptr, image.rgba.data(), image.width * 4);
        captionScale = l.fontScale;
    }
    int tw = 0, th = 0;
    SDL_QueryTexture(captionTexture, nullptr, nullptr, &tw, &th);
    const int bandTop = l.picture.y + l.picture.h;
    const SDL_Rect out{l.picture.x + (l.picture.w - tw) / 2,
                       bandTop + std::max(0, (h - bandTop - th) / 2), tw, th};
    SDL_RenderCopy(renderer, captionTexture, nullptr, &out);
}

void SdlFrontEnd::updateOverlays(const live::LiveCore& core)
{
    const std::optional<int> page =
        videoReady && captionsOn ? captions::captionPageAtTick(core.showTick()) : std::nullopt;
    if (page != captionPage) {
        captionPage = page;
        captionScale = 0; // drawn afresh at the window's size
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
    if (!now.shown && !dragging)
        hoverTick.reset(); // the preview goes with the bar
    bool fresh = false;    // a preview of the tick under the pointer goes on screen
    if (previewer)
        if (std::optional<live::Preview> made = previewer->take()) {
            preview = std::move(made);
            fresh = hoverTick == preview->tick;
            redraw = redraw || hoverTick.has_value();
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
        tick = previewTickAt(barLayout(), at->x, at->y, dragging);
    // The preview follows the pointer along the bar, and goes when it leaves.
    redraw = redraw || tick || hoverTick;
    pointer = at;
    if (tick != hoverTick && tick && previewer)
        previewer->request(*tick, askedNs);
    hoverTick = tick;
}

} // namespace show::frontends
