// The `show` program: plays the show in a window, or renders it offline to files.
#include "platform/frame_writers.h"
#include "platform/machine.h"
#include "platform/sdl_host.h"
#include "show/offline_render.h"
#include "show/options.h"
#include "show/show.h"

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

int playLive(const show::Options& options)
{
    show::platform::SdlHost host({.fullscreen = options.fullscreen});
    show::platform::Machine machine(host);
    show::configureMachine(machine, options);
    show::Show theShow(machine);
    auto trace = options.tracePath.empty() ? decltype(show::traceFrames(theShow, "")){nullptr, &std::fclose}
                                           : show::traceFrames(theShow, options.tracePath);
    host.attach(machine);
    struct Stop {
        show::platform::SdlHost& host;
        ~Stop() { host.shutdown(); }
    } stop{host};
    return theShow.run();
}

int renderOffline(const show::Options& options)
{
    if (!options.framesDir.empty())
        std::filesystem::create_directories(options.framesDir);
    show::OfflineRun run(options);
    const bool tty = ::isatty(2);
    if (!options.renderPath.empty()) {
        run.onProgress = [tty](double done, uint32_t tick) {
            if (tty)
                std::fprintf(stderr, "\rrendering: %3d%%  tick %5u", static_cast<int>(done * 100), tick);
        };
    }
    const int status = run.run();
    if (tty && !options.renderPath.empty())
        std::fprintf(stderr, "\rrendering: done, %llu frames          \n",
                     static_cast<unsigned long long>(run.retraces()));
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
    const auto parsed = show::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty())
        return fail(parsed.error + " (see --help)", 2);
    if (parsed.options.help) {
        std::fputs(show::usageText().c_str(), stdout);
        return 0;
    }
    try {
        return parsed.options.offline() ? renderOffline(parsed.options) : playLive(parsed.options);
    } catch (const show::StartupError& e) {
        return fail(e.what());
    } catch (const show::platform::HostError& e) {
        return fail(e.what());
    } catch (const show::platform::OutputError& e) {
        return fail(e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
