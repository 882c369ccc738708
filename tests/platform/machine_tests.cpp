// The machine's bus: which device answers a port.
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace show::platform {
namespace {

// Claims two ports of its own, and the primary interrupt controller's data port, which the
// machine's own controller keeps.
class TwoPortCard : public PortDevice {
public:
    bool claims(uint16_t port) const override
    {
        return port == 0x300 || port == 0x3FF || port == Pic::MasterData;
    }
    void writePort(uint16_t port, uint8_t) override { writes.push_back(port); }
    uint8_t readPort(uint16_t port) override { return reads.push_back(port), 0x5A; }
    void writePort16(uint16_t port, uint16_t) override { writes.push_back(port); }
    uint16_t readPort16(uint16_t port) override { return reads.push_back(port), 0x1234; }
    std::vector<uint16_t> writes, reads;
};

TEST(Machine, ACardAnswersTheNonMachinePortsItClaimsAndNoOthers)
{
    OfflineHost host;
    Machine machine(host);
    TwoPortCard card;
    machine.outb(0x300, 1); // nothing attached yet: no one answers
    EXPECT_EQ(machine.inb(0x300), 0xFF);
    machine.attachCard(&card, nullptr);
    machine.outb(0x300, 1);
    machine.outb(0x301, 1);
    machine.outb(0x3FF, 1);
    machine.outb(Pic::MasterData, 0xFB);
    EXPECT_EQ(card.writes, (std::vector<uint16_t>{0x300, 0x3FF}));
    EXPECT_EQ(machine.pic.readPort(Pic::MasterData), 0xFB) << "the controller keeps its port";
    EXPECT_EQ(machine.inb(0x300), 0x5A);
    EXPECT_EQ(machine.inb(0x2FF), 0xFF) << "HW: nothing drives the bus";
    EXPECT_EQ(machine.inw(0x3FF), 0x1234);
    EXPECT_EQ(card.reads, (std::vector<uint16_t>{0x300, 0x3FF}));
    machine.attachCard(nullptr, nullptr);
    machine.outb(0x300, 1);
    EXPECT_EQ(card.writes.size(), 2u) << "a card taken out answers nothing";
}

} // namespace
} // namespace show::platform
