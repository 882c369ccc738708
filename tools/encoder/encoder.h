// tools/encoder/encoder.h - compresses plain bytes into the show's CompressedImage format.
// Owns nothing between calls but what the caller keeps in EncoderState: the decoder's
// BlockPalette as it will stand when the next image is decoded. The content generator calls
// it once per picture or frame, in the order the show decodes them.
//
// The parse is a shortest path over positions: runs, word runs, literals and packed blocks are
// weighed by their exact size and the cheapest chain wins (ties go to fewer commands). What
// makes it harder than a plain shortest path is the block palette, which a chain carries with
// it; all palette states at once would be exponential. So each position keeps three chains:
// the cheapest of any kind, and two whose palette is an investment (the most used values of
// the next 1024 bytes, or the palette the image starts with), ranked by size minus what the
// palette cost, so that a dear load survives until its "keep" blocks pay it back. Palettes made
// of just one block's values follow the cheapest chain only. Besides that, only some lengths are
// tried where more would rarely help (see encoder.cpp). The result is therefore not a proven
// optimum; on uniform noise of 2^w values it needs about one palette load and then "keep"
// blocks, which is what the best hand-made encoding does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace show::tools {

// Tracks the decoder's BlockPalette so that images encoded in the show's order decode right.
struct EncoderState {
    std::array<uint8_t, 128> blockPalette{};
    // Entries 0..knownEntries-1 hold what the decoder's BlockPalette will hold when this image
    // is decoded; the encoder may only index known entries (and only "keep" the palette when
    // every index it needs is known). 0 makes the image self-contained: its first packed block
    // must load a palette. Loading L entries makes entries 0..L-1 known.
    int knownEntries = 128;
};

// The most commands an encoding may hold: a count field of 0x7FFF.
constexpr std::size_t kMaxEncodedCommands = 32768;

// Encodes bytes into one CompressedImage; updates state.blockPalette exactly as decoding the
// result would. Throws std::length_error if more than 32768 commands would be needed.
std::vector<uint8_t> encodeImage(std::span<const uint8_t> bytes, EncoderState& state);

// As encodeImage, but returns an empty vector and leaves state alone when the smallest
// encoding is longer than maxBytes (it gives up as soon as that is certain).
std::vector<uint8_t> encodeImageWithin(std::span<const uint8_t> bytes, EncoderState& state,
                                       std::size_t maxBytes);

} // namespace show::tools
