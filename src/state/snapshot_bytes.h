// state/snapshot_bytes.h - a whole-machine snapshot as a block of bytes, and back.
// Owns: nothing; the byte form of ShowSnapshot, for a host that keeps states outside the process
// (a libretro front end's save states, its rewind buffer and its run-ahead). Every big memory is
// written against a base snapshot of the same show (taken once after its start-up): a chunk
// equal to the base's is one byte, so the pictures file and the samples, written at start-up
// only, cost almost nothing; the base must be at hand, the same, to read the bytes back.
// The layout is this build's and this processor's (plain values as they lie in memory).
#pragma once

#include "state/snapshot.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace show {

std::vector<uint8_t> encodeSnapshot(const ShowSnapshot& snapshot, const ShowSnapshot& base);
// Nothing when the bytes are not a snapshot encoded against this base (cut short, another
// build's, another show's).
std::optional<ShowSnapshot> decodeSnapshot(std::span<const uint8_t> bytes,
                                           const ShowSnapshot& base);
// The most bytes a snapshot of this show can take (every chunk written out), given strings of
// at most `textBytes` in all (the DOS names and environment, the sound flag).
std::size_t maxEncodedSize(const ShowSnapshot& base, std::size_t textBytes = 4096);

} // namespace show
