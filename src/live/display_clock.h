// live/display_clock.h - which rate the virtual display's retrace takes on a viewer's screen.
// Owns: nothing; the rule by which the live core picks its display clock (chooseDisplayClock),
// and the line --stats prints about it. The live core asks it once, before the show starts.
#pragma once

#include "state/run_options.h"

#include <cstdint>
#include <string>

namespace show::live {

struct DisplayClockChoice {
    DisplayRate rate;          // Fixed, or Registers (what the machines of the run are given)
    double hz = 0;             // the display clock's rate
    double screenHz = 0;       // the screen's refresh as measured (0: unknown)
    bool locked = false;       // each virtual retrace falls on a refresh of the screen
    int refreshesPerFrame = 1; // locked: how many of the screen's refreshes make one frame
};

// The display clock for `asked` on a screen refreshing at `screenHz` (0: unknown), where the
// show's registers give `registersHz`. Asked for the screen, a screen whose refresh is a whole
// multiple of a rate within 1% of the registers' (60, 59.94, 120, 240 Hz) gives that rate,
// rounded to the nominal one it is nearest (60 Hz, 60/1.001 Hz) when within 0.1%, else to 0.01 Hz:
// a rate --display-rate can name, so that an offline run reproduces the live pictures. Any
// other screen leaves the registers' rate. A rate asked for is locked when the screen refreshes
// at a whole multiple of it.
DisplayClockChoice chooseDisplayClock(const DisplayRate& asked, double screenHz,
                                      double registersHz);

// The refreshes of the screen one picture takes: locked, the refreshes a frame; else the whole
// number of them at or below the screen's refreshes a frame (at least one).
int refreshesPerPicture(const DisplayClockChoice& clock);

// How the pictures reached the screen in a live run.
struct PacingFigures {
    uint64_t pictures = 0; // retraces of the virtual display while the show played
    uint64_t repeated = 0; // refreshes that showed a picture again past its share of them
    uint64_t dropped = 0;  // pictures that never reached the screen
};

// "60.00 Hz locked to the screen; pictures N, shown twice R, never shown D", or
// "59.71 Hz (registers), screen 75.00 Hz; ..." (--stats' display line, after "display: ").
std::string describeDisplay(const DisplayClockChoice& clock, const PacingFigures& figures);

} // namespace show::live
