// pictures/frame_decoder.h - turns one CompressedImage into plain bytes.
// Owns: BlockPalette, the 128 byte values that packed blocks index, shared by every call and
// never reset. Called by the scene kinds (and once at start-up) for every picture drawn.
// Every read stays inside the data and every write inside the target, however damaged the
// stream: a command that would cross either end stops the image there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace show::pictures {

struct DecodeResult {
    std::size_t written = 0;   // bytes written to the target
    std::size_t sourceEnd = 0; // offset just after the last command consumed
    bool complete = true;      // false when the image was cut at the data's or the target's end
};

class FrameDecoder {
public:
    // Decodes the CompressedImage that starts at data[source] into target.
    DecodeResult decodeFrame(std::span<const uint8_t> data, std::size_t source,
                             std::span<uint8_t> target);

    const std::array<uint8_t, 128>& blockPalette() const { return BlockPalette; }

private:
    std::array<uint8_t, 128> BlockPalette{}; // all 0 when the program starts
};

} // namespace show::pictures
