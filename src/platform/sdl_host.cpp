#include "platform/sdl_host.h"

#include "platform/frame_writers.h"
#include "platform/machine.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <unistd.h>

namespace show::platform {

namespace {

// The machine time of the first retrace start at or after machine time t.
uint64_t retraceAtOrAfter(const Machine& machine, uint64_t t)
{
    const uint64_t epoch = machine.modeEpochNs();
    return epoch +
           machine.vga.retraceStartNs(machine.vga.frameAtOrAfter(t > epoch ? t - epoch : 0));
}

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

} // namespace

SdlHost::SdlHost(SdlHostOptions opts)
    : options(std::move(opts)), start(std::chrono::steady_clock::now())
{
    // SIGINT and SIGTERM end the show as Escape does: every thread started from here on blocks
    // them, and one thread waits for them.
    sigemptyset(&signalSet);
    sigaddset(&signalSet, SIGINT);
    sigaddset(&signalSet, SIGTERM);
    sigaddset(&signalSet, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signalSet, nullptr);
    signalThread = std::thread([this] { signalLoop(); });
}

SdlHost::~SdlHost()
{
    detach();
    if (signalThread.joinable()) {
        signalStop.store(true);
        pthread_kill(signalThread.native_handle(), SIGUSR1);
        signalThread.join();
    }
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

void SdlHost::signalLoop()
{
    for (;;) {
        int sig = 0;
        if (sigwait(&signalSet, &sig) != 0 || signalStop.load())
            return;
        if (sig == SIGINT || sig == SIGTERM)
            signalled.store(true);
    }
}

uint64_t SdlHost::wallNs() const
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

uint64_t SdlHost::nowNs() const
{
    if (fastForwarding.load())
        return fastForward.nowNs();
    if (isPaused.load())
        return frozenNs.load();
    const uint64_t t = wallNs() - pausedTotalNs.load();
    const uint64_t target = stepTargetNs.load();
    return target && t > target ? target : t;
}

uint64_t SdlHost::displayTimeNs() const
{
    return fastForwarding.load() ? fastForward.displayTimeNs() : displayTime;
}

void SdlHost::fastForwardUntil(std::function<bool()> reached)
{
    fastForwardReached = std::move(reached);
    fastForward.setMixing(false); // nothing is heard until the start
    fastForwarding.store(true);
}

void SdlHost::attach(Machine& machine)
{
    attached = &machine;
    if (!fastForwarding.load())
        startDevices(machine);
}

void SdlHost::startDevices(Machine& machine)
{
    {
        std::lock_guard lock(timerMutex);
        timerStop = false;
    }
    timerThread = std::thread([this, &machine] { timerLoop(machine); });
    if (!machine.audioSource())
        return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "show: no sound: %s\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlHost::audioCallback;
    want.userdata = this;
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audioDevice == 0) {
        std::fprintf(stderr, "show: no sound: %s\n", SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(audioDevice, 0);
}

void SdlHost::audioCallback(void* user, uint8_t* stream, int length)
{
    auto* self = static_cast<SdlHost*>(user);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const std::size_t frames = static_cast<std::size_t>(length) / (2 * sizeof(int16_t));
    AudioSource* source = self->attached ? self->attached->audioSource() : nullptr;
    // Paused (or stepping a tick), the card stands still with the picture.
    if (source && !self->isPaused.load() && !self->stepTargetNs.load())
        source->renderAudio(samples, frames);
    else
        SDL_memset(stream, 0, static_cast<std::size_t>(length));
}

void SdlHost::detach()
{
    if (audioDevice) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
    {
        std::lock_guard lock(timerMutex);
        timerStop = true;
    }
    timerWake.notify_all();
    if (timerThread.joinable())
        timerThread.join();
    attached = nullptr;
}

void SdlHost::timerProgrammed(Machine&)
{
    {
        std::lock_guard lock(timerMutex);
        ++timerGeneration;
    }
    timerWake.notify_all();
}

void SdlHost::timerLoop(Machine& machine)
{
    std::unique_lock lock(timerMutex);
    while (!timerStop) {
        const uint64_t generation = timerGeneration;
        const uint64_t due = machine.pit.nextTickNs();
        // Paused, or on the way to a pause or a step, no tick past the ceiling runs.
        if ((isPaused.load() || stepTargetNs.load()) && due > tickCeilingNs.load()) {
            timerWake.wait(lock, [&] { return timerStop || timerGeneration != generation; });
            continue;
        }
        const auto deadline = start + std::chrono::nanoseconds(due + pausedTotalNs.load());
        timerWake.wait_until(lock, deadline,
                             [&] { return timerStop || timerGeneration != generation; });
        if (timerStop)
            break;
        if (timerGeneration != generation || nowNs() < due)
            continue;
        lock.unlock();
        machine.pit.tickDelivered();
        machine.raiseIrq(0);
        lock.lock();
    }
}

void SdlHost::setPaused(bool pause)
{
    const bool held = isPaused.load() || stepTargetNs.load();
    if (pause == held)
        return;
    if (pause) {
        // Stop at the next retrace start, where the show draws the tick it stands at, so that
        // the frame on screen shows the state the clock is frozen in. Frozen anywhere else, a
        // tick that came after the last frame would go unseen, and a step would skip it.
        const uint64_t retrace = retraceAtOrAfter(*attached, nowNs() + 1);
        tickCeilingNs.store(retrace);
        stepTargetNs.store(retrace);
    } else {
        // Machine time resumes where it stopped (or stands, while a pause or a step is on its
        // way to its retrace); a tick a step held back runs at once.
        pausedTotalNs.store(wallNs() - nowNs());
        queuedSteps = 0;
        stepTargetNs.store(0);
        isPaused.store(false);
    }
    timerProgrammed(*attached);
}

void SdlHost::step(Machine& machine)
{
    if (!isPaused.load()) {
        if (stepTargetNs.load())
            ++queuedSteps; // taken when the clock stops, so that no key press is lost
        return;
    }
    // Run the next tick, and on to the first retrace after it (and after the frame on screen),
    // where the show draws it. The display's frames are a little longer than the timer's ticks,
    // so the tick after it may fall due before that retrace: it is held back until the viewer
    // steps again or resumes, so that every step shows exactly one tick more.
    const uint64_t frozen = frozenNs.load();
    const uint64_t tick = machine.pit.nextTickNs();
    tickCeilingNs.store(tick);
    stepTargetNs.store(retraceAtOrAfter(machine, std::max(tick, frozen + 1)));
    pausedTotalNs.store(wallNs() - frozen);
    isPaused.store(false);
    timerProgrammed(machine);
}

void SdlHost::videoModeSet(Machine& machine)
{
    displayTime = machine.modeEpochNs();
    if (fastForwarding.load())
        fastForward.videoModeSet(machine);
    if (!machine.vga.textMode() && !videoReady)
        openWindow();
    if (machine.vga.textMode() && window)
        SDL_HideWindow(window);
}

namespace {
// Without a GPU device, OpenGL would be emulated on the CPU at great cost in time and memory;
// SDL's own software renderer, drawing straight into the window, is then far cheaper.
bool hasGpuDevice()
{
    for (int n = 128; n < 136; ++n)
        if (::access(("/dev/dri/renderD" + std::to_string(n)).c_str(), R_OK | W_OK) == 0)
            return true;
    return false;
}
} // namespace

void SdlHost::openWindow()
{
    if (!std::getenv("SDL_RENDER_DRIVER") && !hasGpuDevice()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw HostError(std::string("no display available (") + SDL_GetError() +
                        "); use --render FILE to make a video of the show instead");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const int w = 320 * options.scale;
    const int h = 240 * options.scale;
    window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
        SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window)
        throw HostError(std::string("cannot open a window (") + SDL_GetError() +
                        "); use --render FILE to make a video of the show instead");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer)
        throw HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    if (!options.smooth) {
        // The largest whole multiple of 320x240 that fits, centred.
        SDL_RenderSetLogicalSize(renderer, 320, 240);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                320, 240);
    if (!texture)
        throw HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);
    videoReady = true;
}

void SdlHost::handleViewerKey(Machine& machine, int sdlKey, uint16_t modifiers)
{
    switch (sdlKey) {
    case SDL_SCANCODE_SPACE:
        setPaused(!isPaused.load());
        break;
    case SDL_SCANCODE_RIGHT:
        step(machine);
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
        writeScreenshot();
        break;
    default:
        break;
    }
}

void SdlHost::writeScreenshot()
{
    if (presented == 0)
        return;
    std::vector<uint8_t> rgb;
    indicesToRgb(shownIndices, 320, 240, shownColours, 1, rgb);
    std::string name = screenshotName ? screenshotName() : "show";
    std::string path = name + ".png";
    for (int n = 2; std::ifstream(path).good(); ++n)
        path = name + "-" + std::to_string(n) + ".png";
    std::string error;
    if (writePng(path, rgb, 320, 240, error))
        std::fprintf(stderr, "show: wrote %s\n", path.c_str());
    else
        std::fprintf(stderr, "show: %s\n", error.c_str());
}

void SdlHost::pumpEvents(Machine& machine)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_KEYDOWN:
            if (!event.key.repeat) {
                if (const uint8_t code = scanCodeOf(event.key.keysym.scancode))
                    machine.keyboard.press(code);
                handleViewerKey(machine, event.key.keysym.scancode, event.key.keysym.mod);
                if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)
                    setPaused(false); // the show looks at the keyboard after the next retrace
            }
            break;
        case SDL_KEYUP:
            if (const uint8_t code = scanCodeOf(event.key.keysym.scancode))
                machine.keyboard.release(code);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                draw();
            break;
        default:
            break;
        }
    }
    if (signalled.load())
        quitRequested = true;
    // Closing the window, or a signal, holds Escape down until the show has seen it.
    if (quitRequested) {
        setPaused(false);
        machine.keyboard.press(Keyboard::EscapeScanCode);
    }
}

void SdlHost::present(Machine& machine)
{
    const Vga& vga = machine.vga;
    const auto& g = vga.geometry();
    if (!videoReady || g.width != 320 || g.height != 240)
        return;
    indices.resize(320 * 240);
    pixels.resize(320 * 240);
    vga.scanOut(indices);
    const RgbPalette colours = dacColours(vga);
    // The same picture again (a held frame, a still scene): the window already shows it.
    if (presented > 0 && colours == shownColours && indices == shownIndices)
        return;
    shownColours = colours;
    shownIndices = indices;
    std::array<uint32_t, 256> argb{};
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xFF000000u | uint32_t(colours[i][0]) << 16 | uint32_t(colours[i][1]) << 8 |
                  colours[i][2];
    for (std::size_t i = 0; i < indices.size(); ++i)
        pixels[i] = argb[indices[i]];
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 320 * 4);
    draw();
    if (presented++ == 0)
        firstPresent = std::chrono::steady_clock::now();
}

void SdlHost::draw()
{
    if (!videoReady)
        return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderClear(renderer);
    if (!options.smooth) {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        return;
    }
    // Sharp bilinear: nearest neighbour up to the largest whole multiple that fits, then a
    // linear filter for the last fraction, so pixels stay square and edges stay crisp.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const double fit = std::min(w / 320.0, h / 240.0);
    const int k = std::max(1, static_cast<int>(fit));
    if (k != sharpScale) {
        if (sharpTarget)
            SDL_DestroyTexture(sharpTarget);
        sharpTarget = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, 320 * k, 240 * k);
        SDL_SetTextureScaleMode(sharpTarget, SDL_ScaleModeLinear);
        sharpScale = k;
    }
    const int outW = static_cast<int>(320 * fit), outH = static_cast<int>(240 * fit);
    const SDL_Rect out{(w - outW) / 2, (h - outH) / 2, outW, outH};
    if (sharpTarget && SDL_SetRenderTarget(renderer, sharpTarget) == 0) {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, sharpTarget, nullptr, &out);
    } else {
        SDL_RenderCopy(renderer, texture, nullptr, &out);
    }
    SDL_RenderPresent(renderer);
}

void SdlHost::idle(Machine& machine)
{
    if (fastForwarding.load()) {
        fastForward.idle(machine);
        if (!fastForwardReached || fastForwardReached()) {
            // Carry on from here on the wall clock.
            const uint64_t reached = fastForward.nowNs();
            start = std::chrono::steady_clock::now() - std::chrono::nanoseconds(reached);
            displayTime = fastForward.displayTimeNs();
            fastForwarding.store(false);
            startDevices(machine);
            present(machine);
        }
        return;
    }
    pumpEvents(machine);
    const uint64_t target = stepTargetNs.load();
    if (target && displayTime >= target) {
        // The step is done: the show has drawn at its retrace. Stand still there, showing that
        // frame.
        frozenNs.store(target);
        isPaused.store(true); // before the target goes, so that the clock never runs past it
        stepTargetNs.store(0);
        timerProgrammed(machine);
        machine.vga.latchStartAddress();
        present(machine);
        if (queuedSteps > 0) {
            --queuedSteps;
            step(machine);
        }
    }
    if (isPaused.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    const Vga& vga = machine.vga;
    const uint64_t epoch = machine.modeEpochNs();
    const uint64_t now = nowNs();
    // Where the display stands: the last edge reached, or the last retrace start before the
    // clock when the program fell more than a frame behind (those frames are not shown).
    uint64_t at = displayTime > epoch ? displayTime - epoch : 0;
    const uint64_t rel = now > epoch ? now - epoch : 0;
    const uint64_t period = vga.retraceStartNs(1) - vga.retraceStartNs(0);
    if (rel > at + period) {
        const uint64_t behind = vga.frameAtOrAfter(rel + 1);
        at = behind > 0 ? vga.retraceStartNs(behind - 1) - 1 : 0;
    }
    const uint64_t next = vga.frameAtOrAfter(at + 1);
    uint64_t edge = vga.retraceStartNs(next);
    bool isStart = true;
    if (next > 0 && vga.retraceEndNs(next - 1) > at) {
        edge = vga.retraceEndNs(next - 1);
        isStart = false;
    }
    // Sleep until the edge in machine time (a step may stop the clock before it).
    while (nowNs() < epoch + edge) {
        const uint64_t wait = epoch + edge - nowNs();
        if (const uint64_t stop = stepTargetNs.load(); stop && nowNs() >= stop) {
            displayTime = stop; // the clock stops short of this edge
            return;
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(wait, 10000000)));
        if (isPaused.load())
            return;
    }
    displayTime = epoch + edge;
    // While stepping, the ticks due before this edge must have run before the show sees the
    // edge (the timer thread may lag behind the clock on a busy machine).
    if (stepTargetNs.load()) {
        const uint64_t due = std::min(displayTime, tickCeilingNs.load());
        for (int wait = 0; wait < 1000 && machine.pit.nextTickNs() <= due; ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (isStart) {
        machine.vga.latchStartAddress();
        present(machine);
    }
}

} // namespace show::platform
