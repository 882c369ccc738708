/*
 * Queues scan codes in a ring behind a one-byte port, under one lock, so that a press and release
 * between two reads are both seen.
 */
#include "platform/keyboard.h"

namespace show::platform {

void Keyboard::push(uint8_t code)
{
    std::lock_guard lock(mutex);
    const uint8_t newest = count > 0 ? waiting[(first + count - 1) % BufferSize] : port;
    if (code == newest && (count > 0 || !portRead))
        return; // a held key's repeats add nothing the show could tell apart
    if (portRead && count == 0) {
        port = code;
        portRead = false;
    } else if (count < BufferSize) {
        // When the ring is full, the new code is dropped.
        waiting[(first + count) % BufferSize] = code;
        ++count;
    }
}

uint8_t Keyboard::readPort()
{
    std::lock_guard lock(mutex);
    const uint8_t code = port;
    // With nothing waiting, later reads repeat this code.
    portRead = true;
    if (count > 0) {
        port = waiting[first];
        portRead = false;
        first = (first + 1) % BufferSize;
        --count;
    }
    return code;
}

} // namespace show::platform
