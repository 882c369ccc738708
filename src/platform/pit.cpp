/*
 * Turns bytes written to two ports into a divisor, and works out tick times from that divisor, the
 * moment it was loaded and the ticks delivered since. A finished load restarts the series; from
 * then on nextTickNs gives a time and tickDelivered moves it on by one. One mutex guards this
 * state.
 */
#include "platform/pit.h"

namespace show::platform {

namespace {
// Control byte fields: bits 7-6 channel, 5-4 access mode, 3-1 counting mode, 0 BCD.
constexpr uint8_t ChannelMask = 0xC0;
constexpr uint8_t AccessMask = 0x30;
constexpr uint8_t AccessLowHigh = 0x30;
constexpr uint8_t AccessLowOnly = 0x10;
constexpr uint8_t AccessHighOnly = 0x20;
} // namespace

uint64_t Pit::tickTimeNs(uint64_t epoch, uint32_t divisor, uint64_t k)
{
    // The product with 1e9 outgrows 64 bits: at divisor 65536 that happens after about 281,000
    // ticks, some 4.3 hours. Starting from k each time also keeps rounding errors from adding up.
    const unsigned __int128 clocks = static_cast<unsigned __int128>(k) * divisor;
    return epoch + static_cast<uint64_t>(clocks * 1000000000u / InputClockHz);
}

void Pit::writePort(uint16_t port, uint8_t value, uint64_t nowNs)
{
    std::lock_guard lock(mutex);
    auto load = [&](uint32_t count) {
        // totalTicks is left alone here, so ticksDelivered counts on across divisors.
        currentDivisor = count == 0 ? 65536 : count;
        epochNs = nowNs;
        ticksSinceEpoch = 0;
    };
    switch (port) {
    case Control:
        if ((value & ChannelMask) == 0 && (value & AccessMask) != 0) { // latch commands ignored
            controlByte = value;
            lowBytePending = true;
        }
        break;
    case Channel0Data:
        switch (controlByte & AccessMask) {
        case AccessLowHigh:
            if (lowBytePending) {
                lowByte = value;
                lowBytePending = false;
            } else {
                // Set again so that the next byte starts a new pair: 0x34 then 0x12 loads 0x1234.
                lowBytePending = true;
                load(static_cast<uint32_t>(lowByte | (value << 8)));
            }
            break;
        case AccessLowOnly:
            load(value);
            break;
        case AccessHighOnly:
            load(static_cast<uint32_t>(value) << 8);
            break;
        }
        break;
    default:
        break;
    }
}

uint32_t Pit::divisor() const
{
    std::lock_guard lock(mutex);
    return currentDivisor;
}

double Pit::rateHz() const
{
    // divisor() takes the mutex itself, so it must not be held here.
    return static_cast<double>(InputClockHz) / divisor();
}

uint64_t Pit::nextTickNs() const
{
    std::lock_guard lock(mutex);
    return tickTimeNs(epochNs, currentDivisor, ticksSinceEpoch + 1);
}

void Pit::tickDelivered()
{
    std::lock_guard lock(mutex);
    ++ticksSinceEpoch;
    ++totalTicks;
}

uint64_t Pit::ticksDelivered() const
{
    std::lock_guard lock(mutex);
    return totalTicks;
}

} // namespace show::platform
