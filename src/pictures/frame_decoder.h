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

// The command byte: kind in the top two bits, a length 0..63 in the low six.
enum class CommandKind : uint8_t {
    ByteRun = 0,     // operand v: n copies of v
    WordRun = 1,     // operands a, b: a, b repeated n times
    Literal = 2,     // n bytes copied unchanged
    PackedBlock = 3, // palette byte, optional palette, n indices of w bits
};
constexpr unsigned kMaxCommandLength = 63;
constexpr unsigned kBlockPaletteSize = 128;
// Bit 7 of a packed block's palette byte: keep BlockPalette; the low seven bits are L either way.
constexpr uint8_t kKeepPalette = 0x80;
// Commands one image can hold: the 16-bit count is decremented until it reads as negative, so
// 0 means one command and 0x8000 the most, 32769.
constexpr unsigned kMaxCommandCount = 0x8001;

constexpr uint8_t commandByte(CommandKind kind, unsigned length)
{
    return static_cast<uint8_t>(static_cast<unsigned>(kind) << 6 | (length & kMaxCommandLength));
}

// The index width of a packed block with palette length L (0..127): the smallest w from 1 to 7
// with 2 to the power w at least L.
constexpr unsigned packedIndexWidth(unsigned paletteLength)
{
    unsigned width = 1;
    while (width < 7 && (1u << width) < paletteLength)
        ++width;
    return width;
}
static_assert(packedIndexWidth(0) == 1 && packedIndexWidth(2) == 1 && packedIndexWidth(3) == 2 &&
              packedIndexWidth(64) == 6 && packedIndexWidth(65) == 7 && packedIndexWidth(127) == 7);

struct DecodeResult {
    std::size_t written = 0;   // bytes written to the target
    std::size_t sourceEnd = 0; // offset just after the last command consumed
    bool complete = true;      // false when the image was cut at the data's or the target's end
};

class FrameDecoder {
public:
    // Decodes the CompressedImage that starts at data[source] into target. A command whose
    // operands run past the end of data, or whose output would run past the end of target, is
    // not carried out: decoding stops before it with complete = false.
    DecodeResult decodeFrame(std::span<const uint8_t> data, std::size_t source,
                             std::span<uint8_t> target);

    const std::array<uint8_t, kBlockPaletteSize>& blockPalette() const { return BlockPalette; }

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("BlockPalette", self.BlockPalette);
    }

private:
    std::array<uint8_t, kBlockPaletteSize> BlockPalette{}; // all 0 when the program starts
};

} // namespace show::pictures
