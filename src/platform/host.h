// platform/host.h - what a host back end gives the machine: time, and somewhere to wait.
// The live back end follows the wall clock and shows frames in a window; the offline one runs
// an infinitely fast PC whose events happen in virtual-time order.
#pragma once

#include <cstdint>

namespace show::platform {

class Machine;

class Host {
public:
    virtual ~Host() = default;
    // Nanoseconds of machine time since power-on.
    virtual uint64_t nowNs() const = 0;
    // The moment the display's status register describes to the program. A host that follows
    // the wall clock moves it from retrace edge to retrace edge in idle, so that a program
    // polling the register sees every edge even when the host's sleep overshoots the short
    // retrace pulse.
    virtual uint64_t displayTimeNs() const { return nowNs(); }
    // The program is polling a device and has nothing else to do: let time pass until something
    // may have changed (the next edge of the vertical retrace at the latest).
    virtual void idle(Machine& machine) = 0;
    // Called when the program reprograms the interval timer or sets a video mode.
    virtual void timerProgrammed(Machine&) {}
    virtual void videoModeSet(Machine&) {}
};

} // namespace show::platform
