#include "music/card_glue.h"

#include "music/pattern_player.h"
#include "platform/machine.h"

#include <cstring>

namespace show::music {

namespace {

constexpr uint8_t MixSelectIrqLatch = 0x4B; // latches on, next latch write is the IRQ latch
constexpr uint8_t MixLatchesOn = 0x09;      // line output on, latches on
constexpr uint8_t MixLineOutOff = 0x0B;
constexpr uint8_t TimerControlCommand = 4;
constexpr uint8_t StartTimer2 = 2;
constexpr uint8_t Timer2IrqOn = 8;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t ResetHold = 0;
constexpr char kVariableName[] = "ULTRASND";
constexpr std::size_t kNameLength = sizeof kVariableName - 1;

bool isDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Skips everything that is not a decimal digit, takes the run of digits in the given base and
// the character after it. A run that never starts before the string's end reads as 0.
uint16_t readNumber(std::span<const uint8_t> text, std::size_t& at, uint16_t base)
{
    while (at < text.size() && !isDigit(text[at]))
        ++at;
    uint16_t value = 0;
    while (at < text.size() && isDigit(text[at])) {
        value = static_cast<uint16_t>(value * base + (text[at] - '0'));
        ++at;
    }
    if (at < text.size())
        ++at;
    return value;
}

} // namespace

CardGlue::CardGlue(platform::Machine& m, PatternPlayer& p) : machine(m), player(p), card(m) {}

std::optional<CardSettings> CardGlue::parseUltrasnd(std::span<const uint8_t> block)
{
    std::size_t start = 0;
    while (start < block.size() && block[start] != 0) {
        std::size_t end = start;
        while (end < block.size() && block[end] != 0)
            ++end;
        const std::span<const uint8_t> text = block.subspan(start, end - start);
        if (text.size() >= kNameLength &&
            std::memcmp(text.data(), kVariableName, kNameLength) == 0) {
            std::size_t at = kNameLength;
            CardSettings settings;
            settings.port = readNumber(text, at, 16);
            readNumber(text, at, 16);
            readNumber(text, at, 16);
            settings.irq = static_cast<uint8_t>(readNumber(text, at, 10));
            return settings;
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool CardGlue::detectSoundCard()
{
    const auto settings = parseUltrasnd(machine.environment.block());
    if (!settings)
        return false;
    cardPort = settings->port;
    cardIrq = settings->irq;
    return true;
}

void CardGlue::startMusic()
{
    player.card.port = cardPort;
    player.initPlayer();
    card.port = cardPort;

    const bool previous = machine.cpu.disableInterrupts();
    card.writePort(CardPort::MixControl, MixSelectIrqLatch);
    card.writePort(CardPort::IrqLatch, latchCode());
    card.writePort(CardPort::MixControl, MixLatchesOn);

    card.writeRegister8(CardRegister::Timer2Count, cardTimerCount);
    card.writeRegister8(CardRegister::TimerControl, Timer2IrqOn);
    card.writePort(CardPort::TimerCommand, TimerControlCommand);
    card.writePort(CardPort::TimerData, StartTimer2);

    const int line = effectiveLine();
    secondaryAcknowledge = line > 7;
    // A line the latch cannot route never interrupts: it is left alone, so a setting that
    // names the timer's or the keyboard's line does not take it over.
    lineHooked = latchCode() != 0;
    if (lineHooked) {
        machine.setIrqHandler(line, [this] { cardInterrupt(); });
        machine.setIrqMask(line, false);
    }
    machine.cpu.restoreInterrupts(previous);
    running = true;
}

void CardGlue::cardInterrupt()
{
    machine.outb(platform::Pic::MasterCommand, EndOfInterrupt);
    if (secondaryAcknowledge)
        machine.outb(platform::Pic::SlaveCommand, EndOfInterrupt);
    machine.cpu.enableInterrupts();
    card.writeRegister8(CardRegister::TimerControl, 0);
    card.writeRegister8(CardRegister::TimerControl, Timer2IrqOn);
    player.playerTick();
    player.masterVolume = musicVolume;
}

void CardGlue::stopMusic()
{
    if (!running)
        return;
    const bool previous = machine.cpu.disableInterrupts();
    if (lineHooked)
        machine.setIrqMask(effectiveLine(), true);
    card.writeRegister8(CardRegister::Reset, ResetHold);
    card.writePort(CardPort::MixControl, MixLineOutOff);
    machine.cpu.restoreInterrupts(previous);
    running = false;
}

} // namespace show::music
