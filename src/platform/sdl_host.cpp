#include "platform/sdl_host.h"

#include "platform/machine.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <pthread.h>

namespace show::platform {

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
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_DOWN: return 0x50;
    default: return 0;
    }
}

} // namespace

SdlHost::SdlHost(SdlHostOptions opts) : options(std::move(opts)), start(std::chrono::steady_clock::now())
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
    shutdown();
    if (signalThread.joinable()) {
        signalStop.store(true);
        pthread_kill(signalThread.native_handle(), SIGUSR1);
        signalThread.join();
    }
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

uint64_t SdlHost::nowNs() const
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

void SdlHost::attach(Machine& machine)
{
    attached = &machine;
    timerThread = std::thread([this, &machine] { timerLoop(machine); });
    if (machine.audioSource()) {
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
}

void SdlHost::audioCallback(void* user, uint8_t* stream, int length)
{
    auto* self = static_cast<SdlHost*>(user);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const std::size_t frames = static_cast<std::size_t>(length) / (2 * sizeof(int16_t));
    AudioSource* source = self->attached ? self->attached->audioSource() : nullptr;
    if (source)
        source->renderAudio(samples, frames);
    else
        SDL_memset(stream, 0, static_cast<std::size_t>(length));
}

void SdlHost::shutdown()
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
        timerWake.wait_until(lock, start + std::chrono::nanoseconds(due),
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

void SdlHost::videoModeSet(Machine& machine)
{
    displayTime = machine.modeEpochNs();
    if (!machine.vga.textMode() && !videoReady)
        openWindow();
    if (machine.vga.textMode() && window)
        SDL_HideWindow(window);
}

void SdlHost::openWindow()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw HostError(std::string("no display available (") + SDL_GetError() +
                        "); use --render FILE to make a video of the show instead");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    const int w = 320 * options.scale;
    const int h = 240 * options.scale;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_RESIZABLE |
                                  (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window)
        throw HostError(std::string("cannot open a window (") + SDL_GetError() +
                        "); use --render FILE to make a video of the show instead");
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer)
        throw HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(renderer, 320, 240);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    if (!texture)
        throw HostError(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);
    videoReady = true;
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
            if (!event.key.repeat)
                if (const uint8_t code = scanCodeOf(event.key.keysym.scancode))
                    machine.keyboard.press(code);
            break;
        case SDL_KEYUP:
            if (const uint8_t code = scanCodeOf(event.key.keysym.scancode))
                machine.keyboard.release(code);
            break;
        default:
            break;
        }
    }
    if (signalled.load())
        quitRequested = true;
    // Closing the window, or a signal, holds Escape down until the show has seen it.
    if (quitRequested)
        machine.keyboard.press(Keyboard::EscapeScanCode);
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
    std::array<uint32_t, 256> argb{};
    for (int i = 0; i < 256; ++i) {
        const auto& c = vga.dac()[i];
        argb[i] = 0xFF000000u | uint32_t(Vga::dacTo8Bit(c[0])) << 16 | uint32_t(Vga::dacTo8Bit(c[1])) << 8 |
                  Vga::dacTo8Bit(c[2]);
    }
    for (std::size_t i = 0; i < indices.size(); ++i)
        pixels[i] = argb[indices[i]];
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 320 * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    ++presented;
}

void SdlHost::idle(Machine& machine)
{
    pumpEvents(machine);
    const Vga& vga = machine.vga;
    const uint64_t epoch = machine.modeEpochNs();
    const uint64_t now = nowNs();
    // Where the display stands: the last edge reached, or the last retrace start before the
    // wall clock when the program fell more than a frame behind (those frames are not shown).
    uint64_t at = displayTime > epoch ? displayTime - epoch : 0;
    const uint64_t rel = now > epoch ? now - epoch : 0;
    const uint64_t period = vga.retraceStartNs(1) - vga.retraceStartNs(0);
    if (rel > at + period) {
        const uint64_t behind = vga.frameAtOrAfter(rel + 1);
        at = behind > 0 ? vga.retraceStartNs(behind - 1) - 1 : 0;
    }
    // The next edge after it.
    const uint64_t next = vga.frameAtOrAfter(at + 1);
    uint64_t edge = vga.retraceStartNs(next);
    bool isStart = true;
    if (next > 0 && vga.retraceEndNs(next - 1) > at) {
        edge = vga.retraceEndNs(next - 1);
        isStart = false;
    }
    if (edge > rel)
        std::this_thread::sleep_until(start + std::chrono::nanoseconds(epoch + edge));
    displayTime = epoch + edge;
    if (isStart) {
        machine.vga.latchStartAddress();
        present(machine);
    }
}

} // namespace show::platform
