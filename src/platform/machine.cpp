#include "platform/machine.h"

#include <thread>

namespace show::platform {

Machine::Machine(Host& h) : host(h) {}

void Machine::outb(uint16_t port, uint8_t value)
{
    switch (port) {
    case Pic::MasterCommand:
    case Pic::MasterData:
    case Pic::SlaveCommand:
    case Pic::SlaveData:
        pic.writePort(port, value);
        return;
    case Pit::Channel0Data:
    case Pit::Control:
        pit.writePort(port, value, host.nowNs());
        host.timerProgrammed(*this);
        return;
    case Vga::MiscOutputWrite:
    case Vga::SequencerIndex:
    case Vga::SequencerData:
    case Vga::DacReadIndex:
    case Vga::DacWriteIndex:
    case Vga::DacData:
    case Vga::CrtcIndex:
    case Vga::CrtcData:
        vga.writePort(port, value);
        return;
    default:
        if (cardPorts.test(port))
            cardDevice->writePort(port, value);
        return;
    }
}

uint8_t Machine::inb(uint16_t port)
{
    switch (port) {
    case Pic::MasterData:
    case Pic::SlaveData:
        return pic.readPort(port);
    case Keyboard::DataPort:
        return keyboard.readPort();
    case Vga::InputStatus1: {
        const uint64_t now = host.displayTimeNs();
        return vga.inputStatus(now >= modeEpoch ? now - modeEpoch : 0);
    }
    case Vga::MiscOutputRead:
    case Vga::SequencerIndex:
    case Vga::SequencerData:
    case Vga::DacData:
    case Vga::CrtcIndex:
    case Vga::CrtcData:
        return vga.readPort(port);
    default:
        if (cardPorts.test(port))
            return cardDevice->readPort(port);
        return 0xFF; // HW: nothing drives the bus
    }
}

void Machine::outw(uint16_t port, uint16_t value)
{
    if (cardPorts.test(port)) {
        cardDevice->writePort16(port, value);
        return;
    }
    outb(port, static_cast<uint8_t>(value));
    outb(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint16_t Machine::inw(uint16_t port)
{
    if (cardPorts.test(port))
        return cardDevice->readPort16(port);
    return static_cast<uint16_t>(inb(port) | inb(static_cast<uint16_t>(port + 1)) << 8);
}

void Machine::outsb(uint16_t port, std::span<const uint8_t> bytes)
{
    if (port == Vga::DacData) {
        vga.writeDacData(bytes);
        return;
    }
    for (const uint8_t b : bytes)
        outb(port, b);
}

void Machine::biosSetVideoMode(uint8_t mode)
{
    vga.setBiosMode(mode);
    modeEpoch = host.nowNs();
    host.videoModeSet(*this);
}

void Machine::setIrqHandler(int line, IrqHandler handler)
{
    if (line < 0 || line > 15)
        return;
    // Taken with interrupts held off, so that no routine of this line runs meanwhile.
    std::lock_guard routine(cpu.routineLock());
    handlers[line] = std::move(handler);
    const uint16_t bit = static_cast<uint16_t>(1u << line);
    const uint16_t lines = linesWithHandlers.load(std::memory_order_relaxed);
    linesWithHandlers.store(handlers[line] ? lines | bit : lines & ~bit, std::memory_order_relaxed);
}

void Machine::stateRestored()
{
    std::lock_guard routine(cpu.routineLock());
    for (auto& handler : handlers)
        handler = nullptr;
    linesWithHandlers.store(0, std::memory_order_relaxed);
}

bool Machine::hasIrqHandler(int line) const
{
    if (line < 0 || line > 15)
        return false;
    return linesWithHandlers.load(std::memory_order_relaxed) & (1u << line);
}

void Machine::setIrqMask(int line, bool masked)
{
    if (line < 0 || line > 15)
        return;
    const uint16_t port = line < 8 ? Pic::MasterData : Pic::SlaveData;
    const uint8_t bit = static_cast<uint8_t>(1u << (line & 7));
    const uint8_t mask = pic.readPort(port);
    pic.writePort(port,
                  masked ? static_cast<uint8_t>(mask | bit) : static_cast<uint8_t>(mask & ~bit));
}

void Machine::raiseIrq(int line)
{
    if (!hasIrqHandler(line))
        return;
    // The interrupt waits for the processor to accept interrupts again.
    while (!cpu.interruptsEnabled() && !hasExited.load())
        std::this_thread::yield();
    // One routine at a time: routines on different host threads never overlap, which is the
    // order a single processor would give them had the second arrived a moment later. The
    // handler cannot change while the lock is held, so it runs in place.
    std::lock_guard routine(cpu.routineLock());
    const IrqHandler& handler = handlers[line];
    if (!handler || !pic.beginInterrupt(line))
        return; // masked, or the previous one not yet acknowledged: this request is lost
    handler();
}

void Machine::attachCard(PortDevice* device, AudioSource* source)
{
    cardDevice = device;
    // Asked once here rather than at every access of the bus.
    cardPorts.reset();
    for (uint32_t port = 0; device && port < cardPorts.size(); ++port)
        cardPorts[port] = device->claims(static_cast<uint16_t>(port));
    audio = source;
}

void Machine::exitToDos(int exitCode)
{
    code = exitCode;
    hasExited.store(true);
}

} // namespace show::platform
