// platform/sdl_host.h - the live back end: the wall clock, a window and the speakers.
// Owns: the SDL window, renderer and texture, the audio device, the interval timer's thread and
// the thread that turns SIGINT and SIGTERM into Escape. The entry point builds one, attaches
// the machine, runs the show on the main thread and shuts it down before the show goes away.
// At each vertical retrace (on the wall clock) it shows the page the display points at, in the
// DAC's colours, scaled to the window with square pixels.
#pragma once

#include "platform/host.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace show::platform {

class Machine;

// The live back end cannot run here (no display, say); the message is one line for the user.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SdlHostOptions {
    bool fullscreen = false;
    int scale = 3; // window size as a multiple of 320x240
    std::string title = "show";
};

class SdlHost : public Host {
public:
    explicit SdlHost(SdlHostOptions options);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Starts the timer thread (and the audio device, when the machine has a sound source).
    void attach(Machine& machine);
    // Stops every thread that calls into the machine; call before the show is destroyed.
    void shutdown();

    uint64_t nowNs() const override;
    uint64_t displayTimeNs() const override { return displayTime; }
    void idle(Machine& machine) override;
    void timerProgrammed(Machine& machine) override;
    void videoModeSet(Machine& machine) override;

    uint64_t framesPresented() const { return presented; }

private:
    void openWindow();
    void pumpEvents(Machine& machine);
    void present(Machine& machine);
    void timerLoop(Machine& machine);
    void signalLoop();
    static void audioCallback(void* user, uint8_t* stream, int length);

    SdlHostOptions options;
    std::chrono::steady_clock::time_point start;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t audioDevice = 0;
    bool videoReady = false;
    bool quitRequested = false;
    uint64_t displayTime = 0; // the last retrace edge idle reached (machine time)
    uint64_t presented = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> pixels;

    Machine* attached = nullptr;
    std::thread timerThread;
    std::mutex timerMutex;
    std::condition_variable timerWake;
    bool timerStop = false;
    uint64_t timerGeneration = 0;

    sigset_t signalSet{};
    std::thread signalThread;
    std::atomic<bool> signalled{false};
    std::atomic<bool> signalStop{false};
};

} // namespace show::platform
