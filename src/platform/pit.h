// platform/pit.h - channel 0 of the programmable interval timer.
// Owns: the control byte, the divisor and the moment counting started with it.
// The show programs it through ports 43h and 40h; the host back end asks when the next
// interrupt is due (virtual nanoseconds) and tells it when one has been delivered.
#pragma once

#include <cstdint>
#include <mutex>

namespace show::platform {

class Pit {
public:
    static constexpr uint16_t Channel0Data = 0x40;
    static constexpr uint16_t Control = 0x43;
    static constexpr uint32_t InputClockHz = 1193182;

    // Writes take effect at nowNs: a complete divisor restarts the count from that moment.
    void writePort(uint16_t port, uint8_t value, uint64_t nowNs);

    uint32_t divisor() const; // 1..65536 (a written 0 means 65,536)
    double rateHz() const;
    uint64_t nextTickNs() const; // when the next IRQ 0 is due
    void tickDelivered();        // advances to the following one
    uint64_t ticksDelivered() const;

    // Time of tick k (k >= 1) counted from the start of the current divisor, in ns.
    static uint64_t tickTimeNs(uint64_t epochNs, uint32_t divisor, uint64_t k);

    // Saved state (core/state_visiting.h), taken and put back under the lock.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        std::lock_guard lock(self.mutex);
        v("controlByte", self.controlByte);
        v("lowBytePending", self.lowBytePending);
        v("lowByte", self.lowByte);
        v("divisor", self.currentDivisor);
        v("epochNs", self.epochNs);
        v("ticksSinceEpoch", self.ticksSinceEpoch);
        v("totalTicks", self.totalTicks);
    }

private:
    mutable std::mutex mutex;
    uint8_t controlByte = 0x36;
    bool lowBytePending = true; // lo/hi access: the next data byte is the low byte
    uint8_t lowByte = 0;
    uint32_t currentDivisor = 65536; // HW: the BIOS leaves the 18.2 Hz rate
    uint64_t epochNs = 0;
    uint64_t ticksSinceEpoch = 0;
    uint64_t totalTicks = 0;
};

} // namespace show::platform
