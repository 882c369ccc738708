// state/snapshot_bytes.h - a whole-machine snapshot as a block of bytes, and back.
// Owns: the base snapshot the bytes are written against. The byte form of ShowSnapshot is for a
// host that keeps states outside the process (a libretro front end's save states, its rewind
// buffer, its run-ahead). Every big memory is written against the base, a snapshot of the same
// show taken once after its start-up: a chunk equal to the base's costs one byte, so the
// pictures file and the samples, written at start-up only, cost almost nothing, and the bytes
// name the base they need (a fingerprint of its memories), so that a block written against
// another show's base is refused. The layout is this build's and this processor's (plain
// values as they lie in memory).
#pragma once

#include "state/snapshot.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace show {

class SnapshotCodec {
public:
    explicit SnapshotCodec(ShowSnapshot base);

    const ShowSnapshot& base() const { return baseSnapshot; }
    std::vector<uint8_t> encode(const ShowSnapshot& snapshot) const;
    // Nothing when the bytes are not a snapshot encoded against this base (cut short, damaged,
    // another build's or another show's).
    std::optional<ShowSnapshot> decode(std::span<const uint8_t> bytes) const;
    // The most bytes a snapshot of this show can take (every chunk written out), given strings
    // of at most `textBytes` in all more than the base's (the DOS names and environment, the
    // sound flag).
    std::size_t maxEncodedSize(std::size_t textBytes = 4096) const;

private:
    ShowSnapshot baseSnapshot;
    uint64_t fingerprint = 0;
};

} // namespace show
