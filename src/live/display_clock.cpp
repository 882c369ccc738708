#include "live/display_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace show::live {

namespace {

// The screen refreshes n times a frame of a display clock at hz, for a whole n.
int wholeMultiple(double screenHz, double hz, double tolerance)
{
    if (screenHz <= 0 || hz <= 0)
        return 0;
    const double n = std::round(screenHz / hz);
    return n >= 1 && std::abs(screenHz - n * hz) <= tolerance * screenHz ? static_cast<int>(n) : 0;
}

// A measured rate as --display-rate names it: the nominal rate it is close to (whole hertz,
// or the television rates a thousandth below them), else to the nearest 0.01 Hz.
uint32_t nameRate(double hz)
{
    const double whole = std::round(hz);
    const double television = std::round(hz * 1.001) / 1.001;
    const double nearest = std::abs(hz - whole) <= std::abs(hz - television) ? whole : television;
    const double chosen = std::abs(hz - nearest) <= 0.001 * hz ? nearest : hz;
    return static_cast<uint32_t>(std::lround(chosen * 100));
}

// The tolerance of a lock to a rate asked for: the screen's refresh as measured, against a
// rate named to 0.01 Hz.
constexpr double kLockTolerance = 0.0025;

} // namespace

DisplayClockChoice chooseDisplayClock(const DisplayRate& asked, double screenHz, double registersHz)
{
    DisplayClockChoice choice;
    choice.screenHz = screenHz > 0 ? screenHz : 0;
    if (asked.kind == DisplayRate::Kind::Screen) {
        const int n =
            screenHz > 0 ? std::max(1, static_cast<int>(std::lround(screenHz / registersHz))) : 0;
        if (n > 0 && std::abs(screenHz / n - registersHz) <= 0.01 * registersHz) {
            const uint32_t centiHz = nameRate(screenHz / n);
            choice.rate = {DisplayRate::Kind::Fixed, centiHz};
            choice.hz = centiHz / 100.0;
            choice.locked = true;
            choice.refreshesPerFrame = n;
            return choice;
        }
        choice.rate = {DisplayRate::Kind::Registers, 0};
        choice.hz = registersHz;
        return choice;
    }
    choice.rate = asked;
    choice.hz = asked.kind == DisplayRate::Kind::Fixed ? asked.centiHz / 100.0 : registersHz;
    if (const int n = wholeMultiple(screenHz, choice.hz, kLockTolerance)) {
        choice.locked = true;
        choice.refreshesPerFrame = n;
    }
    return choice;
}

int refreshesPerPicture(const DisplayClockChoice& clock)
{
    if (clock.locked)
        return clock.refreshesPerFrame;
    if (clock.screenHz <= 0 || clock.hz <= 0)
        return 1;
    return std::max(1, static_cast<int>(clock.screenHz / clock.hz + 1e-3));
}

std::string describeDisplay(const DisplayClockChoice& clock, const PacingFigures& figures)
{
    char head[96];
    if (clock.locked && clock.refreshesPerFrame == 1)
        std::snprintf(head, sizeof head, "%.2f Hz locked to the screen", clock.hz);
    else if (clock.locked)
        std::snprintf(head, sizeof head,
                      "%.2f Hz locked to the screen (%.2f Hz, %d refreshes a frame)", clock.hz,
                      clock.screenHz, clock.refreshesPerFrame);
    else if (clock.screenHz > 0)
        std::snprintf(head, sizeof head, "%.2f Hz (%s), screen %.2f Hz", clock.hz,
                      clock.rate.kind == DisplayRate::Kind::Registers ? "registers" : "asked for",
                      clock.screenHz);
    else
        std::snprintf(head, sizeof head, "%.2f Hz (%s), screen refresh unknown", clock.hz,
                      clock.rate.kind == DisplayRate::Kind::Registers ? "registers" : "asked for");
    char tail[128];
    std::snprintf(tail, sizeof tail, "; pictures %llu, shown twice %llu, never shown %llu",
                  static_cast<unsigned long long>(figures.pictures),
                  static_cast<unsigned long long>(figures.repeated),
                  static_cast<unsigned long long>(figures.dropped));
    return std::string(head) + tail;
}

} // namespace show::live
