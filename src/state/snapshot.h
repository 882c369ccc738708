// state/snapshot.h - the whole state of one virtual PC and the show running on it.
// Owns: nothing live; ShowSnapshot is a value holding, at one moment, the machine's devices, the
// wavetable card, the offline clock, ShowState and the state of every component of the Show
// (decoder, scenes, upscaler, renderers, display, music glue and player, with its Song).
// Front ends take one at the start of a retrace, inside the host's idle, right after the
// display latched its start address: the show is then inside waitForRetrace, about to make its
// end and Escape checks and draw its next frame. Restoring it into a machine at that point, or
// into a fresh machine, card and Show, and then calling Show::showLoop runs on exactly as the
// run it was taken from. Big memories are held in shared chunks (state/shared_bytes.h):
// "data", the sample memory and the pattern area, written at start-up only, are held once by
// any number of snapshots saved against one another.
#pragma once

#include "state/machine_state.h"
#include "state/shared_bytes.h"
#include "state/wavetable_card_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace show {

class Show;

namespace platform {
class OfflineHost;
}

struct FillerState {
    platform::SharedBytes tables; // Triangle, the vertex order and the four edge tables
    uint8_t blendColour = 0;
    bool operator==(const FillerState&) const = default;
};

struct ShowSnapshot {
    platform::MachineState machine;
    std::optional<platform::WavetableCard::State> card;
    std::optional<platform::OfflineClockState> clock;

    // ShowState
    platform::SharedBytes frameBuffer;
    platform::SharedBytes workBuffer;
    platform::SharedBytes dataImage;
    std::array<uint32_t, 7>
        sceneClock{}; // showTick, lastScene, animPhase, animFrame, ribbon angles
    std::array<int32_t, 6> view{};
    uint8_t textColour = 0;

    // The Show and its components
    std::string soundFlag;
    uint64_t framesDrawn = 0;
    uint32_t backPage = 0;
    std::array<uint8_t, 128> blockPalette{};
    uint8_t overlayMask = 0;
    platform::SharedBytes shadeTable;
    platform::SharedBytes smoothGrid;
    platform::SharedBytes objectTables; // the renderer's face list and working tables
    std::array<int, 5> objectCounts{};
    platform::SharedBytes objectPoint;
    FillerState objectFiller;
    platform::SharedBytes ribbonPoints;
    platform::SharedBytes ribbonPoint;
    FillerState ribbonFiller;

    struct Glue {
        uint16_t cardPort = 0;
        uint8_t cardIrq = 0;
        uint8_t cardTimerCount = 0;
        uint16_t musicVolume = 0;
        bool secondaryAcknowledge = false;
        bool running = false;
        bool lineHooked = false;
        uint16_t operationsPort = 0;
        bool operator==(const Glue&) const = default;
    } glue;

    struct Player {
        uint16_t cardPort = 0;
        bool songLoaded = false;
        int channelCount = 0;
        int sampleCount = 0;
        int patternCount = 0;
        uint8_t songLength = 0;
        uint8_t restartPosition = 0;
        std::array<uint8_t, 128> orderTable{};
        platform::SharedBytes patternArea;
        platform::SharedBytes slots;
        uint32_t nextSampleAddress = 0;
        platform::SharedBytes channels;
        platform::SharedBytes frequencyTable;
        std::array<uint32_t, 13> counters{}; // speed .. subTick, then the position playing
        bool operator==(const Player&) const = default;
    } player;

    uint32_t showTick() const { return sceneClock[0]; }
    // Bytes of the chunks this snapshot holds that are not in seen yet (which then has them):
    // what a set of snapshots really takes, counted one snapshot after another.
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const;

    bool operator==(const ShowSnapshot&) const = default;
};

// card and host may be null (a machine without the card, a host other than the offline one).
// base: an earlier snapshot of the same show, whose unchanged chunks the new one shares.
// The card is read under its lock, so this may run while the card's thread exists; the show
// loop and the timer must be held by the caller.
ShowSnapshot saveShow(const Show& show, const platform::WavetableCard* card,
                      const platform::OfflineHost* host, const ShowSnapshot* base = nullptr);
// Puts everything back, the interrupt handlers of the scene clock and the music included.
void restoreShow(const ShowSnapshot& snapshot, Show& show, platform::WavetableCard* card,
                 platform::OfflineHost* host);

} // namespace show
