// music/pattern_player.h - the module player: start-up, its clock, rows and effects.
// Owns: the Song, the channel records, the song state and the FrequencyTable, with the loader
// and the voice output that work on them. The glue stores the card's port into `card.port`,
// runs initPlayer once, then playerTick on every card timer interrupt; nothing else touches
// this state while the music plays.
#pragma once

#include "music/card_operations.h"
#include "music/module_loader.h"
#include "music/module_trace.h"
#include "music/player_tables.h"
#include "music/song.h"
#include "music/voice_output.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace show::platform {
class Machine;
}

namespace show::music {

using ModuleTickHook = std::function<void(const ModuleTickTrace&)>;

class PatternPlayer {
public:
    static constexpr const char* ModuleFileName = "eek2.mod";
    // floor(46 x 2^32 / 1000): 46/1000 of a module tick per interrupt until a tempo command.
    static constexpr uint32_t kStartTickStep = 197568495;

    PatternPlayer(platform::Machine& machine, const ModuleTickHook& onModuleTick);
    PatternPlayer(const PatternPlayer&) = delete;
    PatternPlayer& operator=(const PatternPlayer&) = delete;

    // Loads ModuleFileName through DOS; the second form takes a module already in memory.
    void initPlayer();
    void initPlayer(std::span<const uint8_t> module);
    void resetCard();
    void setSongDefaults();
    int loadModule(const std::string& dosName);
    void startPlayerClock();

    void playerTick();
    void moduleTick();
    void playRow();
    void playTickEffects();

    uint16_t frequencyOf(uint32_t period) const;
    const ChannelState& channel(int c) const { return channels[static_cast<std::size_t>(c)]; }

    CardOperations card; // its port is the player's port variable
    Song song;
    std::array<ChannelState, kMaxChannels> channels{};
    std::array<uint16_t, kFrequencyTableSize> FrequencyTable{};

    uint16_t speed = 6;
    uint16_t ticksLeft = 1;
    uint16_t row = 64;
    uint16_t songPosition = 0;
    uint16_t breakRow = 0;
    uint32_t patternCursor = 0;
    uint16_t masterVolume = 64;
    uint32_t tickStep = kStartTickStep;
    uint32_t tickPhase = 0;
    uint16_t subTick = 20;

    // Saved state (core/state_visiting.h). The loader and the voice output hold nothing
    // between calls; the hook is the Music's.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("card", self.card);
        v("song", self.song);
        v("channels", self.channels);
        v("FrequencyTable", self.FrequencyTable);
        v("speed", self.speed);
        v("ticksLeft", self.ticksLeft);
        v("row", self.row);
        v("songPosition", self.songPosition);
        v("breakRow", self.breakRow);
        v("patternCursor", self.patternCursor);
        v("masterVolume", self.masterVolume);
        v("tickStep", self.tickStep);
        v("tickPhase", self.tickPhase);
        v("subTick", self.subTick);
        v("playingPosition", self.playingPosition);
        v("playingPattern", self.playingPattern);
        v("playingRow", self.playingRow);
    }

private:
    void initPlayerWith(const std::function<int()>& load);
    void rowAction(ChannelState& channel);
    void tickAction(ChannelState& channel);
    void tonePortamento(ChannelState& channel, uint8_t speed);
    void vibrato(ChannelState& channel);
    static void volumeSlide(ChannelState& channel, int amount);
    void traceModuleTick();

    platform::Machine& machine;
    const ModuleTickHook& onModuleTick;
    ModuleLoader loader;
    VoiceOutput voices;
    // What the trace reports: the order position, pattern and row playing.
    uint16_t playingPosition = 0;
    uint16_t playingPattern = 0;
    uint16_t playingRow = 0;
};

} // namespace show::music
