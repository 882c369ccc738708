// music/voice_output.h - carries the player's channel records to the card's voices.
// Owns nothing but a reference to the player's card operations. The pattern player calls
// fadeVoices four card interrupts after a module tick and programVoices one interrupt later;
// channel c always drives card voice c.
#pragma once

#include "music/song.h"

#include <cstdint>
#include <span>

namespace show::music {

class CardOperations;

class VoiceOutput {
public:
    explicit VoiceOutput(CardOperations& card) : card(card) {}

    // Fades out every voice about to restart or jump.
    void fadeVoices(std::span<ChannelState> channels, uint16_t masterVolume);
    // Sets positions, sample bounds, volumes and frequencies, then starts the new notes.
    void programVoices(std::span<ChannelState> channels, const Song& song, uint16_t masterVolume);

    // The card volume word of a channel volume 0..63 scaled by masterVolume (64 = unity).
    static uint16_t cardWord(uint16_t volume, uint16_t masterVolume);

private:
    // Starts a ramp from word `from` to word `to`, from wherever the voice's volume is.
    void ramp(uint16_t from, uint16_t to);

    CardOperations& card;
};

} // namespace show::music
