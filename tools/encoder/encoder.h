// tools/encoder/encoder.h - compresses plain bytes into the show's CompressedImage format.
// Owns nothing between calls but what the caller keeps in EncoderState: the decoder's
// BlockPalette as it will stand when the next image is decoded. The content generator calls
// it once per picture or frame, in the order the show decodes them.
//
// The parse is a shortest path over positions: every run, word run, literal and packed block
// that can start at a position is weighed by its exact size, and the cheapest chain wins (ties
// go to fewer commands). What it cannot see is the palette: each position carries the palette
// left by the cheapest chain that reaches it, so a dearer palette load that would pay off in
// later "keep" blocks is never chosen. Within that policy the result is the smallest encoding.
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
// encoding is longer than maxBytes.
std::vector<uint8_t> encodeImageWithin(std::span<const uint8_t> bytes, EncoderState& state,
                                       std::size_t maxBytes);

} // namespace show::tools
