// platform/sdl_host.h - the live back end: the wall clock, a window and the speakers.
// Owns: the SDL window, renderer and textures, the audio device, the interval timer's thread,
// the thread that turns SIGINT and SIGTERM into Escape, and the viewer's controls (pause, step,
// full screen, screenshots). The entry point builds one, attaches a machine, runs the show on
// the main thread and detaches before the machine goes away. At each vertical retrace it shows
// the page the display points at, in the DAC's colours, scaled with square pixels.
#pragma once

#include "platform/host.h"
#include "platform/offline_host.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
    int scale = 3;       // the window's first size, as a multiple of 320x240
    bool smooth = false; // sharp bilinear scaling instead of whole multiples
    std::string title = "show";
};

class SdlHost : public Host {
public:
    explicit SdlHost(SdlHostOptions options);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Starts the timer thread and the audio device (or, while fast-forwarding, waits to).
    void attach(Machine& machine);
    // Stops every thread that calls into the machine; call before the machine goes away.
    void detach();

    // Until `reached` says so, the machine runs as fast as it can without showing or playing
    // anything (as the offline back end does); then the wall clock takes over from there.
    void fastForwardUntil(std::function<bool()> reached);
    // Names the screenshots the viewer takes (F12), e.g. after the show's tick.
    std::function<std::string()> screenshotName;

    uint64_t nowNs() const override;
    uint64_t displayTimeNs() const override;
    void idle(Machine& machine) override;
    void timerProgrammed(Machine& machine) override;
    void videoModeSet(Machine& machine) override;

    uint64_t framesPresented() const { return presented; }
    // When the first picture went on screen (steady clock); nothing before that.
    std::chrono::steady_clock::time_point firstPresentTime() const { return firstPresent; }
    bool paused() const { return isPaused.load(); }

private:
    void startDevices(Machine& machine);
    void openWindow();
    void pumpEvents(Machine& machine);
    void handleViewerKey(Machine& machine, int sdlKey, uint16_t modifiers);
    void present(Machine& machine);
    void draw();
    void writeScreenshot();
    void timerLoop(Machine& machine);
    void signalLoop();
    void setPaused(bool pause);
    void step(Machine& machine);
    uint64_t wallNs() const;
    static void audioCallback(void* user, uint8_t* stream, int length);

    SdlHostOptions options;
    std::chrono::steady_clock::time_point start;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* sharpTarget = nullptr; // --smooth: the whole-multiple picture, filtered down
    int sharpScale = 0;
    uint32_t audioDevice = 0;
    bool videoReady = false;
    bool quitRequested = false;
    uint64_t displayTime = 0; // the last retrace edge idle reached (machine time)
    uint64_t presented = 0;
    std::chrono::steady_clock::time_point firstPresent{};
    std::vector<uint8_t> indices;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> shownIndices; // the picture on screen (also for screenshots)
    std::array<std::array<uint8_t, 3>, 256> shownColours{};

    // Fast-forward: the offline scheduler runs the machine until the show reaches its start.
    std::function<bool()> fastForwardReached;
    OfflineHost fastForward;
    std::atomic<bool> fastForwarding{false};

    // Machine time = wall time since start - pausedTotal; frozen while paused.
    std::atomic<bool> isPaused{false};
    std::atomic<uint64_t> frozenNs{0};
    std::atomic<uint64_t> pausedTotalNs{0};
    std::atomic<uint64_t> stepTargetNs{0};  // a step runs the clock up to here, then pauses
    std::atomic<uint64_t> tickCeilingNs{0}; // paused or stepping, no later tick runs
    int queuedSteps = 0; // steps asked for while a pause or a step was on its way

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
