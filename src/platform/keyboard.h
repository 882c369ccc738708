// platform/keyboard.h - the keyboard controller's output port.
// Owns: the last set-1 scan code (make code on press, make | 0x80 on release).
// The host back end feeds key events in; the show reads port 60h once a frame.
#pragma once

#include <atomic>
#include <cstdint>

namespace show::platform {

class Keyboard {
public:
    static constexpr uint16_t DataPort = 0x60;
    static constexpr uint8_t EscapeScanCode = 0x01;
    static constexpr uint8_t ReleaseBit = 0x80;

    void press(uint8_t makeCode) { lastScanCode.store(makeCode, std::memory_order_relaxed); }
    void release(uint8_t makeCode)
    {
        lastScanCode.store(static_cast<uint8_t>(makeCode | ReleaseBit), std::memory_order_relaxed);
    }
    uint8_t readPort() const { return lastScanCode.load(std::memory_order_relaxed); }
    // For a host that held a key down to stop the program: the port reads again what it read
    // before.
    void setPort(uint8_t scanCode) { lastScanCode.store(scanCode, std::memory_order_relaxed); }

    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("lastScanCode", self.lastScanCode);
    }

private:
    std::atomic<uint8_t> lastScanCode{0};
};

} // namespace show::platform
