// state/machine_state.h - saved copies of the machine's devices and of the offline clock.
// Owns: nothing live; MachineState is a value that holds what the processor flag, the
// interrupt controllers, the interval timer, the VGA, the keyboard controller, DOS and the
// machine itself hold, at one moment. Snapshots of a whole show save and restore it; the
// interrupt handlers are routines of the program's components, so they are recorded as the
// lines that had one and set again by whoever restores the components.
#pragma once

#include "platform/dos.h"
#include "platform/vga.h"
#include "state/shared_bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace show::platform {

class Machine;
class OfflineHost;

struct PicState {
    uint8_t masterMask = 0;
    uint8_t slaveMask = 0;
    uint16_t inServiceBits = 0;
    uint32_t masterEois = 0;
    uint32_t slaveEois = 0;
    bool operator==(const PicState&) const = default;
};

struct PitState {
    uint8_t controlByte = 0;
    bool lowBytePending = true;
    uint8_t lowByte = 0;
    uint32_t divisor = 0;
    uint64_t epochNs = 0;
    uint64_t ticksSinceEpoch = 0;
    uint64_t totalTicks = 0;
    bool operator==(const PitState&) const = default;
};

struct VgaState {
    SharedBytes planes; // the four planes one after the other
    std::array<uint8_t, 8> seq{};
    std::array<uint8_t, 0x20> crtc{};
    uint8_t misc = 0;
    uint8_t seqIndex = 0;
    uint8_t crtcIndex = 0;
    std::array<std::array<uint8_t, 3>, 256> dac{};
    uint8_t dacWriteIndex = 0;
    uint8_t dacReadIndex = 0;
    uint8_t dacWriteComponent = 0;
    uint8_t dacReadComponent = 0;
    uint16_t latchedStart = 0;
    bool inTextMode = true;
    bool operator==(const VgaState&) const = default;
};

// Open files are not saved: a snapshot is taken while none is open (files are read at start-up).
struct DosState {
    std::map<std::string, std::string> names;
    int nextHandle = 0;
    std::string lastError;
    std::vector<uint8_t> environment;
    bool operator==(const DosState&) const = default;
};

struct MachineState {
    bool interruptFlag = false;
    PicState pic;
    PitState pit;
    VgaState vga;
    uint8_t scanCode = 0;
    DosState dos;
    uint16_t handlerLines = 0; // bit n: line n had an interrupt handler
    uint64_t modeEpoch = 0;
    bool exited = false;
    int exitCode = 0;
    bool operator==(const MachineState&) const = default;
};

// The offline back end's clock: where virtual time, the display's frames and the audio stand.
struct OfflineClockState {
    uint64_t now = 0;
    uint64_t nextFrame = 0;
    uint64_t audioFrames = 0;
    bool operator==(const OfflineClockState&) const = default;
};

// base: an earlier copy whose unchanged video memory is shared. Throws std::logic_error while
// a file is open.
MachineState saveMachine(const Machine& machine, const MachineState* base);
// Every handler is removed; the caller sets those of the lines in state.handlerLines.
void restoreMachine(Machine& machine, const MachineState& state);

OfflineClockState saveClock(const OfflineHost& host);
void restoreClock(OfflineHost& host, const OfflineClockState& state);

// The keyboard controller's port alone, for a host that held a key down to stop the program
// and gives it back what it read before.
void setScanCode(Machine& machine, uint8_t scanCode);

} // namespace show::platform
