/*
 * Reduces the music's card accesses to port reads and writes at port plus an offset, so port must
 * be set first. A register access takes two steps, selecting the number and then passing the value
 * through a data port, and nothing else may select a register in between. Sample pokes and address
 * pairs are built from these accesses, and voice registers act on the voice selectVoice chose
 * last.
 */
#include "music/card_operations.h"

#include "platform/machine.h"

namespace show::music {

void CardOperations::writePort(uint16_t offset, uint8_t value)
{
    machine.outb(static_cast<uint16_t>(port + offset), value);
}

uint8_t CardOperations::readPort(uint16_t offset)
{
    return machine.inb(static_cast<uint16_t>(port + offset));
}

void CardOperations::selectVoice(uint8_t voice)
{
    writePort(CardPort::VoiceSelect, voice);
}

void CardOperations::writeRegister8(uint8_t reg, uint8_t value)
{
    writePort(CardPort::RegisterSelect, reg);
    writePort(CardPort::Data8, value);
}

void CardOperations::writeRegister16(uint8_t reg, uint16_t value)
{
    writePort(CardPort::RegisterSelect, reg);
    machine.outw(static_cast<uint16_t>(port + CardPort::Data16), value);
}

uint8_t CardOperations::readRegister8(uint8_t reg)
{
    writePort(CardPort::RegisterSelect, reg);
    return readPort(CardPort::Data8);
}

uint16_t CardOperations::readRegister16(uint8_t reg)
{
    writePort(CardPort::RegisterSelect, reg);
    return machine.inw(static_cast<uint16_t>(port + CardPort::Data16));
}

void CardOperations::cardPause()
{
    for (int i = 0; i < 6; ++i)
        readPort(CardPort::MixControl);
}

void CardOperations::pokeSampleByte(uint32_t address, uint8_t value)
{
    writeRegister16(CardRegister::SampleAddressLow, static_cast<uint16_t>(address));
    writeRegister8(CardRegister::SampleAddressHigh, static_cast<uint8_t>(address >> 16));
    writePort(CardPort::SampleData, value);
}

// The first register takes address bits 7 to 19, the second the low seven bits at its top: 0x12345
// becomes 0x0246 and 0x8A00. An address past 1 MiB wraps through the mask.
void CardOperations::writeAddress(uint8_t firstRegister, uint32_t address)
{
    address &= kCardMemoryBytes - 1;
    writeRegister16(firstRegister, static_cast<uint16_t>(address >> 7));
    writeRegister16(static_cast<uint8_t>(firstRegister + 1),
                    static_cast<uint16_t>((address & 0x7F) << 9));
}

uint32_t CardOperations::readAddress(uint8_t firstRegister)
{
    const uint32_t first = readRegister16(firstRegister);
    const uint32_t second = readRegister16(static_cast<uint8_t>(firstRegister + 1));
    return (first << 7) + (second >> 9);
}

} // namespace show::music
