/*
 * Copies the state of a virtual PC's devices into a plain value and writes it back, and does the
 * same for the offline clock. The free functions at the end forward to StateAccess, which can
 * reach the private members. Save and restore mirror each other, so a field added to a state
 * struct has to be handled in both. Interrupt handlers are the exception: save records only which
 * lines had one, and restore clears them all for the caller to set again.
 */
#include "state/machine_state.h"

#include "platform/machine.h"
#include "platform/offline_host.h"

#include <stdexcept>

namespace show::platform {

// The one door to the devices' private members, for saving and restoring them.
struct StateAccess {
    static MachineState save(const Machine& m, const MachineState* base)
    {
        MachineState s;
        s.interruptFlag = m.cpu.interruptsEnabled();
        const Pic& pic = m.pic;
        // The values fill PicState by position, so their order must follow the struct's; the same
        // holds for PitState and OfflineClockState below.
        s.pic = {pic.masterMask.load(), pic.slaveMask.load(), pic.inServiceBits.load(),
                 pic.masterEois.load(), pic.slaveEois.load()};
        {
            const Pit& pit = m.pit;
            // Held over all seven fields so that the epoch and the tick counts belong to the same
            // moment.
            std::lock_guard lock(pit.mutex);
            s.pit = {pit.controlByte, pit.lowBytePending,  pit.lowByte,   pit.currentDivisor,
                     pit.epochNs,     pit.ticksSinceEpoch, pit.totalTicks};
        }
        const Vga& vga = m.vga;
        // With a base, chunks of video memory equal to the base's are shared with it; without one,
        // the chunks that are not all zero are copied.
        s.vga.planes = SharedBytes::of(vga.planes, base ? &base->vga.planes : nullptr);
        s.vga.seq = vga.seq;
        s.vga.crtc = vga.crtc;
        s.vga.misc = vga.misc;
        s.vga.seqIndex = vga.seqIndex;
        s.vga.crtcIndex = vga.crtcIndex;
        s.vga.dac = vga.dacTable;
        s.vga.dacWriteIndex = vga.dacWriteIndex;
        s.vga.dacReadIndex = vga.dacReadIndex;
        s.vga.dacWriteComponent = vga.dacWriteComponent;
        s.vga.dacReadComponent = vga.dacReadComponent;
        s.vga.latchedStart = vga.latchedStart;
        s.vga.inTextMode = vga.inTextMode;
        s.scanCode = m.keyboard.readPort();
        const DosFiles& dos = m.dos;
        // DosState has no place for an open file, so save refuses to go on; nothing in the machine
        // has been changed by then.
        if (!dos.open.empty())
            throw std::logic_error("a machine with open files cannot be saved");
        s.dos.names = dos.names;
        s.dos.nextHandle = dos.nextHandle;
        s.dos.lastError = dos.lastError;
        const auto env = m.environment.block();
        s.dos.environment.assign(env.begin(), env.end());
        {
            // The handlers change under the routine lock, which taking leaves the machine as it
            // was.
            std::lock_guard lock(const_cast<Machine&>(m).cpu.routineLock());
            for (int line = 0; line < 16; ++line)
                if (m.handlers[static_cast<std::size_t>(line)])
                    s.handlerLines |= static_cast<uint16_t>(1u << line);
        }
        s.modeEpoch = m.modeEpoch;
        s.exited = m.hasExited.load();
        s.exitCode = m.code;
        return s;
    }

    static void restore(Machine& m, const MachineState& s)
    {
        // In the other branch, "&& false" drops what disableInterrupts returns, so
        // restoreInterrupts gets false whatever the flag was before. The call still runs, being
        // the left operand.
        if (s.interruptFlag)
            m.cpu.enableInterrupts();
        else
            m.cpu.restoreInterrupts(m.cpu.disableInterrupts() && false);
        Pic& pic = m.pic;
        pic.masterMask.store(s.pic.masterMask);
        pic.slaveMask.store(s.pic.slaveMask);
        pic.inServiceBits.store(s.pic.inServiceBits);
        pic.masterEois.store(s.pic.masterEois);
        pic.slaveEois.store(s.pic.slaveEois);
        {
            Pit& pit = m.pit;
            std::lock_guard lock(pit.mutex);
            pit.controlByte = s.pit.controlByte;
            pit.lowBytePending = s.pit.lowBytePending;
            pit.lowByte = s.pit.lowByte;
            pit.currentDivisor = s.pit.divisor;
            pit.epochNs = s.pit.epochNs;
            pit.ticksSinceEpoch = s.pit.ticksSinceEpoch;
            pit.totalTicks = s.pit.totalTicks;
        }
        Vga& vga = m.vga;
        s.vga.planes.restoreInto(vga.planes);
        vga.seq = s.vga.seq;
        vga.crtc = s.vga.crtc;
        vga.misc = s.vga.misc;
        vga.seqIndex = s.vga.seqIndex;
        vga.crtcIndex = s.vga.crtcIndex;
        vga.dacTable = s.vga.dac;
        vga.dacWriteIndex = s.vga.dacWriteIndex;
        vga.dacReadIndex = s.vga.dacReadIndex;
        vga.dacWriteComponent = s.vga.dacWriteComponent;
        vga.dacReadComponent = s.vga.dacReadComponent;
        vga.latchedStart = s.vga.latchedStart;
        vga.inTextMode = s.vga.inTextMode;
        // VgaState carries no geometry, so it is derived again here, after the registers have
        // their saved values.
        vga.deriveGeometry();
        setScanCode(m.keyboard, s.scanCode);
        DosFiles& dos = m.dos;
        // The saved state never has open files, so those of the target machine are closed first;
        // clearing the map alone would leak them.
        for (auto& [handle, file] : dos.open)
            std::fclose(file);
        dos.open.clear();
        dos.names = s.dos.names;
        dos.nextHandle = s.dos.nextHandle;
        dos.lastError = s.dos.lastError;
        m.environment.bytes = s.dos.environment;
        {
            // The same lock under which save reads the table, so a save on another thread does not
            // see it half cleared.
            std::lock_guard lock(m.cpu.routineLock());
            for (auto& handler : m.handlers)
                handler = nullptr;
        }
        m.modeEpoch = s.modeEpoch;
        m.hasExited.store(s.exited);
        m.code = s.exitCode;
    }

    static void setScanCode(Keyboard& keyboard, uint8_t code)
    {
        // The store is atomic but orders no other memory: a thread that sees the new code cannot
        // conclude that other writes are visible too.
        keyboard.lastScanCode.store(code, std::memory_order_relaxed);
    }

    static OfflineClockState save(const OfflineHost& host)
    {
        return {host.now, host.nextFrame, host.audioFrames};
    }
    static void restore(OfflineHost& host, const OfflineClockState& s)
    {
        host.now = s.now;
        host.nextFrame = s.nextFrame;
        host.audioFrames = s.audioFrames;
    }
};

MachineState saveMachine(const Machine& machine, const MachineState* base)
{
    return StateAccess::save(machine, base);
}

void restoreMachine(Machine& machine, const MachineState& state)
{
    StateAccess::restore(machine, state);
}

OfflineClockState saveClock(const OfflineHost& host)
{
    return StateAccess::save(host);
}

void restoreClock(OfflineHost& host, const OfflineClockState& state)
{
    StateAccess::restore(host, state);
}

// Changes what the port reads without going through a key press, which is how OfflineShow::runTo
// takes back its Escape.
void setScanCode(Machine& machine, uint8_t scanCode)
{
    StateAccess::setScanCode(machine.keyboard, scanCode);
}

} // namespace show::platform
