// The `show` program: plays the show in a window, or renders it offline to files.
#include "platform/frame_writers.h"
#include "platform/machine.h"
#include "platform/wavetable_card.h"
#include "show/offline_render.h"
#include "show/options.h"
#include "show/show.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the status it is given, so a caller can print the message and leave in one statement.
// Failures while running give 1; main passes 2 for a bad command line.
int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "show: %s\n", message.c_str());
    return status;
}

} // namespace

#if SHOW_SDL
#include "platform/sdl_host.h"

namespace {

void printStats(const show::platform::SdlHost& host, std::chrono::steady_clock::time_point began)
{
    const auto now = std::chrono::steady_clock::now();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The usage covers all threads of the process, so CPU time may exceed wall time and the
    // percentage may pass 100. With 10 s of CPU over 200 s it prints 5.0%.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double wall = std::chrono::duration<double>(now - began).count();
    // With no frame presented there is no first present time to measure, so -1 is printed instead.
    const double first =
        host.framesPresented()
            ? std::chrono::duration<double, std::milli>(host.firstPresentTime() - began).count()
            : -1;
    std::fprintf(
        stderr,
        "show: first frame on screen %.1f ms after start; %llu frames in %.1f s; CPU %.2f s "
        "(%.1f%% of one core); peak memory %.1f MiB\n",
        first, static_cast<unsigned long long>(host.framesPresented()), wall, cpu, 100 * cpu / wall,
        usage.ru_maxrss / 1024.0);
}

// One host serves all passes, while the machine, card and show are built anew for each.
int playLive(const show::Options& options, std::chrono::steady_clock::time_point began)
{
    show::platform::SdlHost host({.fullscreen = options.fullscreen,
                                  .scale = options.scale ? options.scale : 3,
                                  .smooth = options.smooth});
    const uint32_t startTick = options.startTick();
    // The traces run on across the passes of --loop.
    show::TraceFile trace{nullptr, &std::fclose};
    show::TraceFile musicTrace{nullptr, &std::fclose};
    if (!options.tracePath.empty())
        trace = show::openTrace(options.tracePath);
    if (!options.musicTracePath.empty())
        musicTrace = show::openTrace(options.musicTracePath);
    // Each pass is one show from its start-up; with --loop a new one follows the last tick, and
    // the shut-down runs only when the viewer leaves.
    for (bool first = true;; first = false) {
        // The order of declarations matters: destruction runs backwards, so the host is detached
        // first, and the show and card go before the machine they were built on.
        show::platform::Machine machine(host);
        show::platform::WavetableCard card(machine);
        machine.attachCard(&card, &card);
        show::configureMachine(machine, options);
        show::Show theShow(machine);
        if (trace)
            show::traceFrames(theShow, trace.get());
        if (musicTrace)
            show::traceMusic(theShow, musicTrace.get());
        // Only the first pass skips ahead to the start tick; later passes of the loop play from
        // the beginning.
        if (first && startTick > 0)
            host.fastForwardUntil([&] { return theShow.state.clock.showTick.get() >= startTick; });
        // Refers to this pass's show, so each pass installs a new one. Tick 742 gives
        // "show-tick-00742", and even a ten-digit tick fits in the 32 bytes.
        host.screenshotName = [&] {
            char name[32];
            std::snprintf(name, sizeof name, "show-tick-%05u", theShow.state.clock.showTick.get());
            return std::string(name);
        };
        host.attach(machine);
        // A destructor does the detaching so that it also happens when startUp throws, before the
        // machine is destroyed.
        struct Detach {
            show::platform::SdlHost& host;
            ~Detach() { host.detach(); }
        } detach{host};
        theShow.startUp();
        const bool viewerLeft = theShow.showLoop();
        if (viewerLeft || !options.loop) {
            theShow.shutDown();
            if (options.stats)
                printStats(host, began);
            return machine.exitCode();
        }
    }
}

} // namespace
#else
namespace {

// A build without SDL (SHOW_SDL=OFF) has no window to play in.
int playLive(const show::Options&, std::chrono::steady_clock::time_point)
{
    return fail("this build has no live window (built without SDL); render to a file with "
                "--render FILE");
}

} // namespace
#endif

namespace {

int renderOffline(const show::Options& options)
{
    if (!options.framesDir.empty())
        std::filesystem::create_directories(options.framesDir);
    show::OfflineRun run(options);
    const bool tty = ::isatty(2);
    const auto began = std::chrono::steady_clock::now();
    if (!options.renderPath.empty() && options.renderPath != "-") {
        run.onProgress = [tty, began](double done, uint32_t tick) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            // done is a fraction: 0.5 gives 15 hashes and 15 dashes. It must stay within 0 to 1,
            // as a negative repeat count would turn into a huge string length.
            const int filled = static_cast<int>(done * 30);
            const std::string bar = std::string(filled, '#') + std::string(30 - filled, '-');
            // Assumes a steady pace: 10 s spent at 0.25 leaves 10 * 0.75 / 0.25 = 30 s. Up to 1%
            // the estimate would swing too widely, so 0 is shown.
            const double left = done > 0.01 ? elapsed * (1 - done) / done : 0;
            std::fprintf(stderr, "%srendering [%s] %3d%%  tick %5u  %.0f s left%s", tty ? "\r" : "",
                         bar.c_str(), static_cast<int>(done * 100), tick, left, tty ? "   " : "\n");
        };
    }
    const int status = run.run();
    if (!options.renderPath.empty() && options.renderPath != "-")
        std::fprintf(stderr, "%srendered %llu frames to %s%s\n", tty ? "\r" : "",
                     static_cast<unsigned long long>(run.retraces()), options.renderPath.c_str(),
                     tty ? "                              " : "");
    // Captured frames are written after the run, whatever its status; the first failed write ends
    // the program with status 1.
    for (const auto& frame : run.captured()) {
        char name[32];
        std::snprintf(name, sizeof name, "/tick-%05u.png", frame.tick);
        std::string error;
        if (!show::platform::writePng(options.framesDir + name, frame.rgb(), show::kScreenWidth,
                                      show::kScreenHeight, error))
            return fail(error);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Taken before anything else, so that the first-frame time includes option parsing and the
    // whole start-up.
    const auto began = std::chrono::steady_clock::now();
    const auto parsed = show::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return fail(parsed.error + " (see --help)", 2);
    if (parsed.options.help) {
        std::fputs(show::usageText().c_str(), stdout);
        return 0;
    }
    // Standard exceptions from either mode end here as one line on stderr and exit status 1.
    try {
        return parsed.options.offline() ? renderOffline(parsed.options)
                                        : playLive(parsed.options, began);
    } catch (const show::StartupError& e) {
        return fail(e.what());
    } catch (const show::platform::OutputError& e) {
        return fail(e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
