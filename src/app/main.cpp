// The `show` program: plays the show in a window, or renders it offline to files.
#include "app/module_check.h"
#include "app/options.h"
#include "core/version.h"
#include "export/chapters.h"
#include "export/frame_writers.h"
#include "export/offline_render.h"
#include "export/storyboard.h"
#include "export/subtitles.h"
#include "live/live_core.h"
#include "live/live_run.h"
#include "platform/host_os.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/show.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int fail(const std::string& message, int status = 1)
{
    std::fprintf(stderr, "show: %s\n", message.c_str());
    return status;
}

// Without "data" (or "eek2.mod") in the current directory, the show plays the content installed
// with it: beside the program (as unpacked from the Windows archive), or in the share folder
// beside its bin folder (cmake --install, the Debian package). With --desktop it does whatever
// the current directory (the home folder, from the menu) holds.
void useInstalledContent(show::Options& options)
{
    namespace fs = std::filesystem;
    const fs::path self = show::platform::executablePath();
    if (self.empty())
        return;
    const fs::path bin = self.parent_path();
    for (const fs::path& dir : {bin, bin.parent_path() / SHOW_INSTALL_CONTENT_DIR}) {
        std::error_code error;
        if (!fs::is_regular_file(dir / "data", error))
            continue;
        for (std::string* path : {&options.dataPath, &options.modulePath}) {
            const fs::path name = *path;
            if (name.has_parent_path() || (!options.desktop && fs::exists(name, error)))
                continue;
            if (fs::exists(dir / name, error))
                *path = (dir / name).string();
        }
        return;
    }
}

// "data" is read by the show's own loader, on a machine of its own, before any window, sound
// device or output file is opened: a missing or damaged file is then the one line printed.
void checkData(const show::Options& options)
{
    show::platform::OfflineHost host;
    show::platform::Machine machine(host);
    show::configureMachine(machine, options);
    show::Show(machine).loadDataImage();
}

int renderOffline(const show::Options& options)
{
    if (!options.storyboardPath.empty())
        show::exporting::writeStoryboard(options.storyboardPath, options);
    // The captions and the chapters alone need only the show's clock, which its start-up sets.
    if (options.renderPath.empty() && options.framesDir.empty() && options.audioPath.empty()) {
        if (options.subtitlesPath.empty() && options.chaptersPath.empty())
            return 0;
        const auto clock = show::captions::offlineShowClock(options);
        if (!options.subtitlesPath.empty())
            show::exporting::writeSubtitles(options.subtitlesPath, options, clock);
        if (!options.chaptersPath.empty())
            show::exporting::writeChapters(options.chaptersPath, options, clock);
        return 0;
    }
    if (!options.framesDir.empty())
        std::filesystem::create_directories(options.framesDir);
    show::exporting::OfflineRun run(options);
    // The progress bar is for a terminal: redrawn in place there, and elsewhere (a log, a pipe)
    // nothing until the end, so that a failure is the one line printed.
    const bool tty = ::isatty(2);
    const bool video = !options.renderPath.empty() && options.renderPath != "-";
    const auto began = std::chrono::steady_clock::now();
    if (video && tty) {
        run.onProgress = [began](double done, uint32_t tick) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            const int filled = static_cast<int>(done * 30);
            const std::string bar = std::string(filled, '#') + std::string(30 - filled, '-');
            const double left = done > 0.01 ? elapsed * (1 - done) / done : 0;
            std::fprintf(stderr, "\rrendering [%s] %3d%%  tick %5u  %.0f s left   ", bar.c_str(),
                         static_cast<int>(done * 100), tick, left);
        };
    }
    // Takes the progress bar off the terminal's line.
    const auto clearBar = [&run] {
        if (run.onProgress)
            std::fprintf(stderr, "\r%79s\r", "");
    };
    int status = 0;
    try {
        status = run.run();
    } catch (...) {
        clearBar();
        throw;
    }
    clearBar();
    if (video)
        std::fprintf(stderr, "rendered %llu frames to %s\n",
                     static_cast<unsigned long long>(run.videoFrames()),
                     options.renderPath.c_str());
    // The pictures at --scale, in the look asked for.
    const int scale =
        options.scale ? options.scale : show::exporting::defaultPictureScale(".png", options.look);
    show::picture::Stage stage(options.look, {show::kScreenWidth, show::kScreenHeight},
                               {show::kScreenWidth * scale, show::kScreenHeight * scale},
                               options.crt);
    for (const auto& frame : run.captured()) {
        char name[32];
        std::snprintf(name, sizeof name, "/tick-%05u.png", frame.tick);
        std::string error;
        if (!show::exporting::writePng(options.framesDir + name, frame.rgb(stage),
                                       stage.output().width, stage.output().height, error))
            return fail(error);
    }
    return status;
}

} // namespace

#if SHOW_SDL
#include "frontends/sdl_front_end.h"
#include "frontends/sdl_message_box.h"
#include "frontends/viewer_files.h"

namespace {

void printStats(const show::live::LiveCore& core, const show::frontends::SdlFrontEnd& frontEnd)
{
    const show::platform::ProcessUsage usage = show::platform::processUsage();
    const double cpu = usage.cpuSeconds;
    const double wall = frontEnd.wallNs() / 1e9;
    const double first = core.framesPresented() ? core.firstPresentWallNs() / 1e6 : -1;
    std::fprintf(
        stderr,
        "show: first frame on screen %.1f ms after start; %llu frames in %.1f s; CPU %.2f s "
        "(%.1f%% of one core); peak memory %.1f MiB\n",
        first, static_cast<unsigned long long>(core.framesPresented()), wall, cpu, 100 * cpu / wall,
        usage.peakMiB);
    const show::live::SeekFigures seeks = core.seekFigures();
    std::fprintf(stderr, "seeks: %zu, median %.1f ms, slowest %.1f ms\n", seeks.count,
                 seeks.medianMs, seeks.slowestMs);
    if (const auto& failure = core.keyframeFailure(); !failure.why.empty())
        std::fprintf(stderr, "%s; seeks that needed one: %zu\n", failure.why.c_str(),
                     failure.seeks);
    const show::live::SeekFigures previews = frontEnd.previewFigures();
    std::fprintf(stderr, "previews: %zu, median %.1f ms, slowest %.1f ms\n", previews.count,
                 previews.medianMs, previews.slowestMs);
    std::fprintf(stderr, "display: %s\n",
                 show::live::describeDisplay(core.displayClock(), core.pacingFigures()).c_str());
    const show::live::SeekFigures messages = frontEnd.messageFigures();
    std::fprintf(stderr,
                 "messages: %zu, median %.1f ms from the key to the screen, slowest %.1f ms\n",
                 messages.count, messages.medianMs, messages.slowestMs);
    const auto level = frontEnd.soundLevel();
    std::fprintf(stderr,
                 "sound level: volume %d%%%s; heard at %.0f%% of the show's own (peak %d of %d "
                 "since the last change)\n",
                 level.volume, level.muted ? ", muted" : "",
                 level.showPeak ? 100.0 * level.heardPeak / level.showPeak : 0.0, level.heardPeak,
                 level.showPeak);
    const show::live::SyncFigures sync = core.syncFigures();
    std::fprintf(stderr,
                 "sound: %llu underruns; queue %.1f ms, device %.1f ms; picture ahead of the sound "
                 "by %.1f ms (median of %zu presents), %.1f ms at most\n",
                 static_cast<unsigned long long>(frontEnd.soundUnderruns()),
                 frontEnd.soundQueueMs(), frontEnd.soundDeviceMs(), sync.medianMs, sync.count,
                 sync.largestMs);
}

int playLive(const show::Options& options)
{
    // What the viewer chose last time, but what the command line asks for.
    const auto settingsFile =
        show::frontends::settingsFile(show::frontends::ViewerEnvironment::fromProcess());
    const show::frontends::ViewerSettings settings = show::frontends::withAsked(
        show::frontends::readSettings(settingsFile),
        {.volume = options.volume, .captions = options.captions, .fullScreen = options.fullscreen});
    show::frontends::SdlFrontEnd frontEnd({.scale = options.scale ? options.scale : 3,
                                           .look = options.look,
                                           .wholeMultiples = options.wholeMultiples,
                                           .crt = options.crt,
                                           .gl = options.gl == show::Options::Gl::Off   ? 0
                                                 : options.gl == show::Options::Gl::Any ? 2
                                                                                        : 1,
                                           .viewer = settings,
                                           .logMessages = options.stats});
    frontEnd.onSettings = [&settingsFile](const show::frontends::ViewerSettings& now) {
        show::frontends::writeSettings(settingsFile, now);
    };
    show::live::LiveCore core(frontEnd);
    const int status = show::live::runLive(
        core, options, [&](show::platform::Machine& machine, show::Show& theShow) {
            frontEnd.setMachine(&machine);
            frontEnd.screenshotName = [&theShow] {
                char name[32];
                std::snprintf(name, sizeof name, "show-tick-%05u",
                              theShow.state.clock.showTick.get());
                return std::string(name);
            };
            // Scripts driving the window wait for these lines, not for a quiet moment.
            if (options.stats)
                core.onStandstill = [&theShow] {
                    std::fprintf(stderr, "show: paused at tick %u\n",
                                 theShow.state.clock.showTick.get());
                };
        });
    core.onStandstill = nullptr;
    frontEnd.setMachine(nullptr);
    frontEnd.screenshotName = nullptr;
    if (options.stats)
        printStats(core, frontEnd);
    return status;
}

} // namespace
#else
namespace {

// A build without SDL (SHOW_SDL=OFF) has no window to play in.
int playLive(const show::Options&)
{
    return fail("this build has no live window (built without SDL); render to a file with "
                "--render FILE");
}

} // namespace
#endif

namespace {

// An error that stops the show, on standard error and, where nobody reads that (`box`: started
// from the desktop menu, or on Windows without a console), in a message box too.
int stop(const std::string& message, bool box, int status = 1)
{
    fail(message, status);
    if (box && !show::platform::systemErrorBox("show", "show: " + message)) {
#if SHOW_SDL
        show::frontends::showErrorBox("show", "show: " + message);
#endif
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const bool errorsRead = show::platform::connectStandardStreams();
    const auto parsed = show::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return stop(parsed.error + " (see --help)", !errorsRead, 2);
    if (parsed.options.help) {
        std::fputs(show::usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::fputs(show::versionText("show").c_str(), stdout);
        return 0;
    }
    show::Options options = parsed.options;
    useInstalledContent(options);
    const bool box = !errorsRead || options.desktop;
    try {
        checkData(options);
        if (const std::string warning = show::moduleWarningLine(options); !warning.empty())
            std::fprintf(stderr, "%s\n", warning.c_str());
        return options.offline() ? renderOffline(options) : playLive(options);
    } catch (const std::exception& e) { // StartupError, HostError, OutputError and the rest
        return stop(e.what(), box);
    }
}
