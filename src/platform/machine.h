// platform/machine.h - the small PC that the show runs on.
// Owns: the processor's interrupt flag, the interrupt controllers, the interval timer, the VGA,
// the keyboard controller, DOS files and environment, the interrupt handlers the program set,
// and the optional sound card. The show reaches the devices only through ports, video memory
// and the services here; a host back end (live or offline) supplies time and delivers the
// timer's and the card's interrupts.
#pragma once

#include "platform/cpu.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/vga.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace show::platform {

class Machine {
public:
    using IrqHandler = std::function<void()>;

    explicit Machine(Host& host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void outb(uint16_t port, uint8_t value);
    uint8_t inb(uint16_t port);
    void outw(uint16_t port, uint16_t value);
    uint16_t inw(uint16_t port);
    // rep outsb: the bytes to one port, one after another.
    void outsb(uint16_t port, std::span<const uint8_t> bytes);

    // BIOS interrupt 10h, set video mode (13h or 3).
    void biosSetVideoMode(uint8_t mode);

    // The extender's interrupt services.
    void setIrqHandler(int line, IrqHandler handler);
    void setIrqMask(int line, bool masked);
    // A device raises its line: the handler runs now, on the caller's thread, when the line is
    // open and not in service; it waits while the interrupt flag is clear.
    void raiseIrq(int line);
    bool hasIrqHandler(int line) const;

    // The program waits for a device: the host lets time pass.
    void idle() { host.idle(*this); }
    uint64_t nowNs() const { return host.nowNs(); }
    // Time of the last video mode set; the display's frames are counted from it.
    uint64_t modeEpochNs() const { return modeEpoch; }

    // The card's ports are those it claims when attached.
    void attachCard(PortDevice* card, AudioSource* audio);
    AudioSource* audioSource() const { return audio; }
    PortDevice* card() const { return cardDevice; }

    void exitToDos(int code);
    bool exited() const { return hasExited.load(); }
    int exitCode() const { return code; }

    // Saved state (core/state_visiting.h). Not saved: the host and the card's wiring, the same
    // in every machine of a run, and the interrupt handlers, which are routines of the
    // program's components: a restore removes them all (stateRestored), and whoever restores
    // the components sets theirs again (state/snapshot.cpp).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("cpu", self.cpu);
        v("pic", self.pic);
        v("pit", self.pit);
        v("vga", self.vga);
        v("keyboard", self.keyboard);
        v("dos", self.dos);
        v("environment", self.environment);
        v("modeEpoch", self.modeEpoch);
        v("exited", self.hasExited);
        v("exitCode", self.code);
    }
    void stateRestored();

    Cpu cpu;
    Pic pic;
    Pit pit;
    Vga vga;
    Keyboard keyboard;
    DosFiles dos;
    Environment environment;

private:
    Host& host;
    std::array<IrqHandler, 16> handlers; // changed and run under the processor's routine lock
    std::atomic<uint16_t> linesWithHandlers{0};
    PortDevice* cardDevice = nullptr;
    std::bitset<65536> cardPorts;
    AudioSource* audio = nullptr;
    uint64_t modeEpoch = 0;
    std::atomic<bool> hasExited{false};
    int code = 0;
};

} // namespace show::platform
