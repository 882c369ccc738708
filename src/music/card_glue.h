// music/card_glue.h - finds the card in the environment, starts the player, turns the card's
// timer interrupt into player ticks and stops everything at exit.
// Owns: the card settings (port, line, timer count), the music volume and the state of the
// interrupt routing. The show's start-up calls detectSoundCard and startMusic, its shut-down
// stopMusic; cardInterrupt runs as the routine of the card's line (live, on the audio thread).
#pragma once

#include "music/card_operations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace show::platform {
class Machine;
}

namespace show::music {

class PatternPlayer;

// The code the card's interrupt latch needs for each line; 0 routes no interrupt.
constexpr std::array<uint8_t, 16> IrqLatchTable = {
    0, 0, 0x41, 0x43, 0, 0x42, 0, 0x44, 0, 0, 0, 0x45, 0x46, 0, 0, 0x47,
};
static_assert(IrqLatchTable[11] == 0x45 && IrqLatchTable[2] == 0x41 && IrqLatchTable[10] == 0);

struct CardSettings {
    uint16_t port = 0x220;
    uint8_t irq = 11;
};

class CardGlue {
public:
    CardGlue(platform::Machine& machine, PatternPlayer& player);
    CardGlue(const CardGlue&) = delete;
    CardGlue& operator=(const CardGlue&) = delete;

    // Found when the environment has a string beginning "ULTRASND"; then sets cardPort and
    // cardIrq from it.
    bool detectSoundCard();
    void startMusic();
    void cardInterrupt();
    void stopMusic();

    // The first string of an environment block whose first 8 characters are "ULTRASND"
    // (case-sensitive, whatever follows), read as four numbers: the first in base 16 is the
    // port, the fourth in base 10 the line; a missing number reads as 0.
    static std::optional<CardSettings> parseUltrasnd(std::span<const uint8_t> environmentBlock);

    // cardIrq, with line 2 taken as the AT's cascaded line 9.
    int effectiveLine() const { return cardIrq == 2 ? 9 : cardIrq; }
    uint8_t latchCode() const
    {
        return cardIrq < IrqLatchTable.size() ? IrqLatchTable[cardIrq] : 0;
    }

    uint16_t cardPort = 0x220;
    uint8_t cardIrq = 11;
    uint8_t cardTimerCount = 247;
    uint16_t musicVolume = 64;
    bool secondaryAcknowledge = false;
    bool started() const { return running; }
    // Whether cardInterrupt is the routine of effectiveLine().
    bool hooked() const { return lineHooked; }

    // Saved state (core/state_visiting.h); the player is the Music's.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("cardPort", self.cardPort);
        v("cardIrq", self.cardIrq);
        v("cardTimerCount", self.cardTimerCount);
        v("musicVolume", self.musicVolume);
        v("secondaryAcknowledge", self.secondaryAcknowledge);
        v("running", self.running);
        v("lineHooked", self.lineHooked);
        v("card", self.card);
    }

private:
    platform::Machine& machine;
    PatternPlayer& player;
    CardOperations card;
    bool running = false;
    bool lineHooked = false;
};

} // namespace show::music
