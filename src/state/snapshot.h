// state/snapshot.h - the whole state of one virtual PC and the show running on it.
// Owns: nothing live; ShowSnapshot is a value holding, at one moment, the saved states of the
// machine's devices, the wavetable card, the offline clock and the Show with every component
// (ShowState, decoder, scenes, upscaler, renderers, display, music glue and player, with its
// Song), each saved from its own state list (core/state_visiting.h, state/state_visitors.h).
// Front ends take one at the start of a retrace, inside the host's idle, right after the
// display latched its start address: the show is then inside waitForRetrace, about to make its
// end and Escape checks and draw its next frame. Restoring it into a machine at that point, or
// into a fresh machine, card and Show, and then calling Show::showLoop runs on exactly as the
// run it was taken from. Big memories are held in shared chunks (state/shared_bytes.h):
// "data", the sample memory and the pattern area, written at start-up only, are held once by
// any number of snapshots saved against one another.
#pragma once

#include "state/state_visitors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace show {

class Show;

namespace platform {
class OfflineHost;
class WavetableCard;
} // namespace platform

struct ShowSnapshot {
    uint32_t tick = 0; // showTick when it was taken
    SavedState machine;
    std::optional<SavedState> card;
    std::optional<SavedState> clock;
    SavedState show; // the Show, then the lines its components had interrupt handlers on

    uint32_t showTick() const { return tick; }
    // Bytes of what this snapshot holds that are not in seen yet (which then has them): what a
    // set of snapshots really takes, counted one snapshot after another.
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const;

    bool operator==(const ShowSnapshot&) const = default;
};

// card and host may be null (a machine without the card, a host other than the offline one).
// base: an earlier snapshot of the same show, whose unchanged chunks the new one shares.
// The card is read under its lock, so this may run while the card's thread exists; the show
// loop and the timer must be held by the caller. Throws std::logic_error while a file is open.
ShowSnapshot saveShow(const Show& show, const platform::WavetableCard* card,
                      const platform::OfflineHost* host, const ShowSnapshot* base = nullptr);
// Whether the snapshot would restore into the show, its card and its host (each part of the
// shape their state lists give: a snapshot read from outside may be of another build, or
// damaged); nothing changes.
bool snapshotFits(const ShowSnapshot& snapshot, const Show& show,
                  const platform::WavetableCard* card, const platform::OfflineHost* host);
// Puts everything back, the interrupt handlers of the scene clock and the music included. A
// snapshot that does not fit (snapshotFits) throws std::logic_error before anything changes.
void restoreShow(const ShowSnapshot& snapshot, Show& show, platform::WavetableCard* card,
                 platform::OfflineHost* host);
// What of the show, its card and its host differs from the snapshot, member by member
// (machine.vga.dac, show.state.clock.showTick...); empty when they stand exactly as saved. The
// card and the host are compared when given.
std::vector<std::string> stateDifferences(const ShowSnapshot& snapshot, const Show& show,
                                          const platform::WavetableCard* card,
                                          const platform::OfflineHost* host);

} // namespace show
