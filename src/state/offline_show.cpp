/*
 * Drives a complete show on virtual time and halts it at a chosen display retrace, where it can be
 * saved or resumed. The show loop calls back into retrace through the host's frame sink; once the
 * target tick is reached, that callback presses Escape to make the loop return. runTo then puts
 * the keyboard port back, so the stop leaves no trace in the state.
 */
#include "state/offline_show.h"

#include "platform/machine.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace show {

namespace {

constexpr const char* CardDefaultSetting = "220,1,1,11,5"; // port 220h, line 11

} // namespace

void configureMachine(platform::Machine& machine, const Options& options)
{
    machine.dos.mapName(Show::DataFileName, options.dataPath);
    machine.dos.mapName("eek2.mod", options.modulePath);
    std::vector<std::string> env = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
    if (!options.silent) {
        const char* host = std::getenv("ULTRASND");
        env.push_back(std::string("ULTRASND=") + (host ? host : CardDefaultSetting));
    }
    machine.environment = platform::Environment(env);
    machine.vga.setDisplayRate(options.displayRate.vgaCentiHz());
}

OfflineShow::OfflineShow(const Options& options) : machine(host), card(machine), show(machine)
{
    machine.attachCard(&card, &card);
    configureMachine(machine, options);
    host.setMixing(false);
    host.setFrameSink(this);
}

void OfflineShow::startUp()
{
    // Start-up does not end at a retrace, so the next runTo must enter the loop even for tick 0.
    atRetrace = false;
    show.startUp();
}

ShowSnapshot OfflineShow::save(const ShowSnapshot* base) const
{
    return saveShow(show, &card, &host, base);
}

void OfflineShow::restore(const ShowSnapshot& snapshot)
{
    restoreShow(snapshot, show, &card, &host);
    atRetrace = true;
}

bool OfflineShow::runTo(uint32_t tick)
{
    if (atRetrace && showTick() >= tick)
        return true;
    target = tick;
    reached = false;
    // Cleared before the loop, so it stays false if the show ends before the target.
    atRetrace = false;
    running = true;
    show.showLoop();
    running = false;
    if (!reached)
        return false;
    // The key that stopped the loop was never the program's: the port reads as it did.
    machine.keyboard.setPort(scanCodeThen);
    atRetrace = true;
    return true;
}

void OfflineShow::playOn(platform::FrameSink& frames, platform::AudioSink& audio)
{
    atRetrace = false;
    host.setFrameSink(&frames);
    host.setAudioSink(&audio);
    host.setMixing(true);
    show.showLoop();
    host.setMixing(false);
    host.setAudioSink(nullptr);
    host.setFrameSink(this);
}

bool OfflineShow::playRetrace(platform::FrameSink& frames, platform::AudioSink& audio)
{
    playedFrames = &frames;
    host.setAudioSink(&audio);
    host.setMixing(true);
    atRetrace = false; // runs on even where it stands at a retrace already
    // Target 0 holds back no tick, so the first retrace outside text mode stops the loop.
    const bool stopped = runTo(0);
    host.setMixing(false);
    host.setAudioSink(nullptr);
    playedFrames = nullptr;
    return stopped;
}

void OfflineShow::retrace(platform::Machine& m, uint64_t frame, uint64_t timeNs)
{
    // Frames are passed on before the stop test, so the sink also gets the retrace that
    // playRetrace stops at, and text mode ones on the way.
    if (playedFrames && running && !reached)
        playedFrames->retrace(m, frame, timeNs);
    if (!running || reached || m.vga.textMode() || showTick() < target)
        return;
    reached = true;
    // The port must be read before the press replaces its value, as runTo restores this one.
    scanCodeThen = m.keyboard.readPort();
    m.keyboard.press(platform::Keyboard::EscapeScanCode);
}

} // namespace show
