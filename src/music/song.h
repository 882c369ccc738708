// music/song.h - the module as the player holds it, and the player's channel records.
// Owns nothing itself: the pattern player owns one Song and one ChannelState per channel; the
// loader fills the Song, the pattern player reads it and writes the channels, and the voice
// output carries the channels to the card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace show::music {

constexpr int kMaxChannels = 8;
constexpr int kMaxSamples = 31;
constexpr int kOrderEntries = 128;
constexpr int kRowsPerPattern = 64;
constexpr std::size_t kCellBytes = 4;
// An order entry is a byte, so a module can name patterns 0..255; the area holds all of them
// at the widest row (8 channels), however many the order table names.
constexpr std::size_t kPatternSlots = 256;
constexpr std::size_t kPatternAreaBytes =
    kPatternSlots * kMaxChannels * kRowsPerPattern * kCellBytes;

struct SampleSlot {
    uint32_t start = 0;      // card address, 20 bits
    uint16_t length = 0;     // bytes; 0 for an empty sample
    uint8_t volume = 0;      // as stored, 0..64 (higher values are kept and capped when used)
    uint8_t finetune = 0;    // 0..15: the PeriodTable row
    uint16_t loopStart = 0;  // bytes
    uint16_t loopLength = 0; // bytes; 2 or less plays without a loop
};

struct Song {
    Song() : PatternArea(kPatternAreaBytes, 0) {}

    bool loaded = false;
    int channelCount = 4; // 4, 6 or 8
    int sampleCount = 15; // 15 or 31
    int patternCount = 0;
    uint8_t songLength = 0; // 0..128
    uint8_t restartPosition = 0;
    std::array<uint8_t, kOrderEntries> OrderTable{};
    std::vector<uint8_t> PatternArea;            // pattern p at p x channelCount x 256
    std::array<SampleSlot, kMaxSamples> slots{}; // samples 1..31
    uint32_t nextSampleAddress = 0;

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("loaded", self.loaded);
        v("channelCount", self.channelCount);
        v("sampleCount", self.sampleCount);
        v("patternCount", self.patternCount);
        v("songLength", self.songLength);
        v("restartPosition", self.restartPosition);
        v("OrderTable", self.OrderTable);
        v("PatternArea", self.PatternArea);
        v("slots", self.slots);
        v("nextSampleAddress", self.nextSampleAddress);
    }
};

enum Trigger : uint16_t {
    NoTrigger = 0,
    SampleChange = 1,
    NoteStart = 2,
};

struct ChannelState {
    uint32_t startAddress = 0; // card address of the current sample
    uint16_t frequency = 0;    // card frequency word
    uint16_t volume = 0;       // 0..63
    uint16_t previousVolume = 0;
    uint16_t finetuneRow = 0;
    uint16_t loopStart = 0;  // bytes from the start address
    uint16_t loopLength = 0; // bytes
    uint16_t end = 0;        // bytes from the start address where playing ends or loops back
    uint16_t period = 0;     // 0 after a note cut
    uint8_t effect = 0;      // 0..15
    uint8_t parameter = 0;
    uint8_t vibratoPosition = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoSpeed = 0; // in the high nibble
    uint16_t notePeriod = 0;
    uint8_t portamentoSpeed = 0;
    uint16_t tickInRow = 0;
    uint16_t sampleNumber = 0; // 1..31, 0 before the first
    uint16_t previousSampleNumber = 0;
    std::array<uint16_t, 3> arpeggioPeriods{};
    uint16_t arpeggioStep = 0; // 0, 1, 2
    uint16_t trigger = NoTrigger;
    uint16_t voiceMode = 0;    // card voice control: 0 plays once, 8 loops
    uint16_t sampleOffset = 0; // bytes from the start address

    // Saved state (core/state_visiting.h): listed, not saved as bytes, as the struct has
    // padding.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("startAddress", self.startAddress);
        v("frequency", self.frequency);
        v("volume", self.volume);
        v("previousVolume", self.previousVolume);
        v("finetuneRow", self.finetuneRow);
        v("loopStart", self.loopStart);
        v("loopLength", self.loopLength);
        v("end", self.end);
        v("period", self.period);
        v("effect", self.effect);
        v("parameter", self.parameter);
        v("vibratoPosition", self.vibratoPosition);
        v("vibratoDepth", self.vibratoDepth);
        v("vibratoSpeed", self.vibratoSpeed);
        v("notePeriod", self.notePeriod);
        v("portamentoSpeed", self.portamentoSpeed);
        v("tickInRow", self.tickInRow);
        v("sampleNumber", self.sampleNumber);
        v("previousSampleNumber", self.previousSampleNumber);
        v("arpeggioPeriods", self.arpeggioPeriods);
        v("arpeggioStep", self.arpeggioStep);
        v("trigger", self.trigger);
        v("voiceMode", self.voiceMode);
        v("sampleOffset", self.sampleOffset);
    }
};

} // namespace show::music
