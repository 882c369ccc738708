#include "platform/pic.h"

namespace show::platform {

namespace {

// HW: a non-specific EOI clears the highest-priority in-service line of that controller;
// priority runs 0 (highest) to 7 on each.
void clearHighestInService(std::atomic<uint16_t>& bits, int firstLine)
{
    uint16_t current = bits.load(std::memory_order_relaxed);
    for (;;) {
        uint16_t next = current;
        for (int line = firstLine; line < firstLine + 8; ++line) {
            if (current & (1u << line)) {
                next = static_cast<uint16_t>(current & ~(1u << line));
                break;
            }
        }
        // With no line in service, next equals current and nothing is written. A failed exchange
        // reloads current, so the search starts again on the new bits. For the master, 0x0005
        // becomes 0x0004.
        if (next == current || bits.compare_exchange_weak(current, next))
            return;
    }
}

} // namespace

void Pic::writePort(uint16_t port, uint8_t value)
{
    switch (port) {
    case MasterCommand:
        if (value == NonSpecificEoi) {
            clearHighestInService(inServiceBits, 0);
            // Counted even when no line was in service.
            masterEois.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    case SlaveCommand:
        if (value == NonSpecificEoi) {
            clearHighestInService(inServiceBits, 8);
            slaveEois.fetch_add(1, std::memory_order_relaxed);
        }
        break;
    case MasterData:
        masterMask.store(value, std::memory_order_relaxed);
        break;
    case SlaveData:
        slaveMask.store(value, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

uint8_t Pic::readPort(uint16_t port) const
{
    switch (port) {
    case MasterData:
        return masterMask.load(std::memory_order_relaxed);
    case SlaveData:
        return slaveMask.load(std::memory_order_relaxed);
    default:
        return 0;
    }
}

bool Pic::masked(int line) const
{
    if (line < 8)
        return (masterMask.load(std::memory_order_relaxed) >> line) & 1;
    // HW: a slave line also needs the cascade line 2 open on the master.
    return ((slaveMask.load(std::memory_order_relaxed) >> (line - 8)) & 1) ||
           ((masterMask.load(std::memory_order_relaxed) >> 2) & 1);
}

bool Pic::beginInterrupt(int line)
{
    if (line < 0 || line > 15 || masked(line))
        return false;
    const uint16_t bit = static_cast<uint16_t>(1u << line);
    // The word before the change tells whether the bit was already set, so of two threads raising
    // the same line at once just one gets true.
    return (inServiceBits.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
}

bool Pic::inService(int line) const
{
    return (inServiceBits.load(std::memory_order_relaxed) >> line) & 1;
}

} // namespace show::platform
