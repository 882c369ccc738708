// platform/pic.h - the two cascaded interrupt controllers, as far as the show uses them.
// Owns: the mask registers, the in-service bits and the count of end-of-interrupt commands.
// The machine asks it whether a line may interrupt; interrupt routines acknowledge through ports.
#pragma once

#include <atomic>
#include <cstdint>

namespace show::platform {

class Pic {
public:
    static constexpr uint16_t MasterCommand = 0x20;
    static constexpr uint16_t MasterData = 0x21; // mask register
    static constexpr uint16_t SlaveCommand = 0xA0;
    static constexpr uint16_t SlaveData = 0xA1;
    static constexpr uint8_t NonSpecificEoi = 0x20;

    void writePort(uint16_t port, uint8_t value);
    uint8_t readPort(uint16_t port) const;

    bool masked(int line) const;
    // Marks the line in service when it may interrupt now; false when masked or already in service.
    bool beginInterrupt(int line);
    bool inService(int line) const;

    uint32_t masterEoiCount() const { return masterEois.load(std::memory_order_relaxed); }
    uint32_t slaveEoiCount() const { return slaveEois.load(std::memory_order_relaxed); }

    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("masterMask", self.masterMask);
        v("slaveMask", self.slaveMask);
        v("inServiceBits", self.inServiceBits);
        v("masterEois", self.masterEois);
        v("slaveEois", self.slaveEois);
    }

private:
    // HW: after the BIOS, the timer, keyboard and cascade lines are open and the rest masked.
    std::atomic<uint8_t> masterMask{0xF8};
    std::atomic<uint8_t> slaveMask{0xFF};
    std::atomic<uint16_t> inServiceBits{0}; // bit n: line n is being serviced
    std::atomic<uint32_t> masterEois{0};
    std::atomic<uint32_t> slaveEois{0};
};

} // namespace show::platform
