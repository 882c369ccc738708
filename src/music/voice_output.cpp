/*
 * Turns the channel records into register writes for the card's voices in two passes. fadeVoices
 * ramps down the voices about to start or jump and zeroes their previousVolume. programVoices then
 * moves those voices, ramps from that zero to the new volume and clears the triggers. Both passes
 * test the same trigger, sample number and offset fields, so these must not change between the two
 * calls.
 */
#include "music/voice_output.h"

#include "music/card_operations.h"
#include "music/player_tables.h"

namespace show::music {

uint16_t VoiceOutput::cardWord(uint16_t volume, uint16_t masterVolume)
{
    const uint32_t product = static_cast<uint32_t>(volume) * masterVolume;
    // Divides by 64 and rounds to nearest by adding bit 5, the half: volume 33 at master 32 gives
    // 1056, which is 16 and a half, so index 17. Larger results stop at the table's last entry.
    const uint32_t index = (product >> 6) + ((product >> 5) & 1);
    return VolumeTable[index < VolumeTable.size() ? index : VolumeTable.size() - 1];
}

void VoiceOutput::ramp(uint16_t from, uint16_t to)
{
    // The old ramp is halted first, so its bounds never change while it runs.
    card.writeRegister8(CardRegister::RampControl, RampStop);
    const bool down = from >= to;
    const uint16_t low = down ? to : from;
    const uint16_t high = down ? from : to;
    card.writeRegister8(CardRegister::RampLow, static_cast<uint8_t>(low >> 8));
    card.writeRegister8(CardRegister::RampHigh, static_cast<uint8_t>(high >> 8));
    // The bounds went out sorted by size, so only this write tells the card which one is the goal.
    // Equal words count as down.
    card.writeRegister8(CardRegister::RampControl, down ? RampDown : RampUp);
}

void VoiceOutput::fadeVoices(std::span<ChannelState> channels, uint16_t masterVolume)
{
    for (std::size_t c = 0; c < channels.size(); ++c) {
        ChannelState& channel = channels[c];
        card.selectVoice(static_cast<uint8_t>(c));
        const bool fades = channel.trigger == NoteStart ||
                           (channel.trigger == SampleChange &&
                            channel.sampleNumber != channel.previousSampleNumber) ||
                           (channel.trigger == NoTrigger && channel.sampleOffset != 0);
        if (!fades)
            continue;
        const uint16_t volume = channel.previousVolume;
        // programVoices reads this as the ramp's starting level, so the voice rises again from the
        // silence reached here. The old value had to be saved first for the fade.
        channel.previousVolume = 0;
        ramp(cardWord(volume, masterVolume), VolumeTable[0]);
    }
}

void VoiceOutput::programVoices(std::span<ChannelState> channels, const Song& song,
                                uint16_t masterVolume)
{
    for (std::size_t c = 0; c < channels.size(); ++c) {
        ChannelState& channel = channels[c];
        card.selectVoice(static_cast<uint8_t>(c));
        const uint32_t start = channel.startAddress;
        const bool newSample = channel.sampleNumber != channel.previousSampleNumber;
        if (channel.trigger == NoteStart) {
            card.writeRegister8(CardRegister::VoiceControl, VoiceStop);
            card.cardPause();
            card.writeAddress(CardRegister::PositionHigh, start + channel.sampleOffset);
            card.cardPause();
            if (newSample) {
                card.writeAddress(CardRegister::EndHigh, start + channel.end);
                card.writeAddress(CardRegister::LoopStartHigh, start + channel.loopStart);
                card.writeRegister8(CardRegister::VoiceControl, VoiceStop);
            }
        } else if (channel.trigger == SampleChange && newSample) {
            // The new sample continues from the byte offset where the old one was playing.
            const uint16_t position = static_cast<uint16_t>(
                card.readAddress(CardRegister::PositionHigh | CardRegister::ReadBack));
            // Only the low 16 bits of both addresses are used, and the subtraction wraps: position
            // 0x0010 less start 0xFF00 gives 0x0110, correct across a 64K boundary. Without a
            // valid previous sample the offset stays 0.
            uint16_t offset = 0;
            const uint16_t previous = channel.previousSampleNumber;
            if (previous >= 1 && previous <= kMaxSamples)
                offset =
                    static_cast<uint16_t>(position - (song.slots[previous - 1u].start & 0xFFFF));
            if (offset >= channel.end)
                offset = static_cast<uint16_t>(channel.end - 1);
            // An offset already set in the channel wins over the carried one.
            if (channel.sampleOffset == 0)
                channel.sampleOffset = offset;
            card.writeAddress(CardRegister::PositionHigh, start + channel.sampleOffset);
            card.cardPause();
            card.writeAddress(CardRegister::EndHigh, start + channel.end);
            card.writeAddress(CardRegister::LoopStartHigh, start + channel.loopStart);
            card.writeRegister8(CardRegister::VoiceControl,
                                static_cast<uint8_t>(channel.voiceMode));
            card.cardPause();
        } else if (channel.trigger == NoTrigger && channel.sampleOffset != 0) {
            card.writeAddress(CardRegister::PositionHigh, start + channel.sampleOffset);
            card.cardPause();
        }

        const uint16_t from = cardWord(channel.previousVolume, masterVolume);
        const uint16_t to = cardWord(channel.volume, masterVolume);
        // Ramp bounds hold just the high byte, so words such as 0xA120 and 0xA1F0 leave nothing to
        // ramp and the full word is written directly.
        if ((from >> 8) == (to >> 8)) {
            card.writeRegister8(CardRegister::RampControl, RampStop);
            card.writeRegister16(CardRegister::Volume, to);
        } else {
            ramp(from, to);
        }
        card.writeRegister16(CardRegister::Frequency, channel.frequency);
    }
    // New notes start in a loop of their own, after every voice is set up, so that they begin
    // close together.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        ChannelState& channel = channels[c];
        card.selectVoice(static_cast<uint8_t>(c));
        if (channel.trigger == NoteStart) {
            card.writeRegister8(CardRegister::VoiceControl,
                                static_cast<uint8_t>(channel.voiceMode));
            card.cardPause();
        }
    }
    // Cleared last because the loops above still need them; a leftover offset would make the next
    // call jump again.
    for (ChannelState& channel : channels) {
        channel.trigger = NoTrigger;
        channel.sampleOffset = 0;
    }
}

} // namespace show::music
