// platform/keyboard.h - the keyboard controller's output port.
// Owns: the scan code on port 60h and the keyboard's own buffer of codes not yet shown there
// (set-1 codes: the make code on press, make | 0x80 on release).
// The host back end feeds key events in; the show reads port 60h once a frame. Each code stays
// on the port until it has been read once, so a key tapped within one frame is still seen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace show::platform {

class Keyboard {
public:
    static constexpr uint16_t DataPort = 0x60;
    static constexpr uint8_t EscapeScanCode = 0x01;
    static constexpr uint8_t ReleaseBit = 0x80;
    static constexpr std::size_t BufferSize = 16; // codes past these are dropped, as a keyboard does

    void press(uint8_t makeCode) { push(makeCode); }
    void release(uint8_t makeCode) { push(static_cast<uint8_t>(makeCode | ReleaseBit)); }
    uint8_t readPort();

private:
    void push(uint8_t code);

    std::mutex mutex;
    uint8_t port = 0;
    bool portRead = true; // the code on the port has been read: the next one may replace it
    std::array<uint8_t, BufferSize> waiting{};
    std::size_t first = 0, count = 0;
};

} // namespace show::platform
