// music/card_operations.h - the music's operations on the wavetable card, over its ports.
// Owns: the port variable (the card's base port) of whoever drives the card: the player keeps
// one, the glue another. Every card access of the music goes through these operations on the
// machine's ports.
#pragma once

#include <cstdint>

namespace show::platform {
class Machine;
}

namespace show::music {

// Ports, relative to the card's base port.
namespace CardPort {
constexpr uint16_t MixControl = 0x000;
constexpr uint16_t IrqStatus = 0x006;
constexpr uint16_t TimerCommand = 0x008;
constexpr uint16_t TimerData = 0x009;
constexpr uint16_t IrqLatch = 0x00B;
constexpr uint16_t VoiceSelect = 0x102;
constexpr uint16_t RegisterSelect = 0x103;
constexpr uint16_t Data16 = 0x104;
constexpr uint16_t Data8 = 0x105;
constexpr uint16_t SampleData = 0x107;
} // namespace CardPort

// Card registers as the music uses them; a voice register reads back at its number + 0x80.
namespace CardRegister {
constexpr uint8_t VoiceControl = 0x00; // 3 stops; 0 plays once; 8 plays with loop
constexpr uint8_t Frequency = 0x01;
constexpr uint8_t LoopStartHigh = 0x02;
constexpr uint8_t LoopStartLow = 0x03;
constexpr uint8_t EndHigh = 0x04;
constexpr uint8_t EndLow = 0x05;
constexpr uint8_t RampRate = 0x06;
constexpr uint8_t RampLow = 0x07;
constexpr uint8_t RampHigh = 0x08;
constexpr uint8_t Volume = 0x09;
constexpr uint8_t PositionHigh = 0x0A;
constexpr uint8_t PositionLow = 0x0B;
constexpr uint8_t Pan = 0x0C;
constexpr uint8_t RampControl = 0x0D; // 3 stops; 0x00 up to the high limit; 0x40 down
constexpr uint8_t ActiveVoices = 0x0E;
constexpr uint8_t DmaControl = 0x41;
constexpr uint8_t SampleAddressLow = 0x43;
constexpr uint8_t SampleAddressHigh = 0x44;
constexpr uint8_t TimerControl = 0x45; // 8 enables the timer 2 interrupt
constexpr uint8_t Timer2Count = 0x47;
constexpr uint8_t SamplingControl = 0x49;
constexpr uint8_t Reset = 0x4C; // 0 holds in reset, 1 runs, 7 runs with output and interrupts
constexpr uint8_t ReadBack = 0x80;
constexpr uint8_t VoiceIrqSource = 0x8F;
} // namespace CardRegister

constexpr uint32_t kCardMemoryBytes = 1u << 20; // 20-bit sample addresses

constexpr uint8_t VoiceStop = 3;
constexpr uint8_t RampStop = 3;
constexpr uint8_t RampUp = 0x00;
constexpr uint8_t RampDown = 0x40;

class CardOperations {
public:
    explicit CardOperations(platform::Machine& machine) : machine(machine) {}

    void selectVoice(uint8_t voice);
    void writeRegister8(uint8_t reg, uint8_t value);
    void writeRegister16(uint8_t reg, uint16_t value);
    uint8_t readRegister8(uint8_t reg);
    uint16_t readRegister16(uint8_t reg);
    // Six reads of the mix control port: the card needs the time after a voice starts or
    // stops and after its position is written.
    void cardPause();
    void pokeSampleByte(uint32_t address, uint8_t value);

    // A register pair (first, first + 1) given the 20-bit byte address.
    void writeAddress(uint8_t firstRegister, uint32_t address);
    // Reads the pair back as a byte address: (first << 7) + (second >> 9).
    uint32_t readAddress(uint8_t firstRegister);

    void writePort(uint16_t offset, uint8_t value);
    uint8_t readPort(uint16_t offset);

    uint16_t port = 0x220;

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("port", self.port);
    }

private:
    platform::Machine& machine;
};

} // namespace show::music
