#include "pictures/frame_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace show::pictures {

namespace {

// Widths by palette length, so the block loop does one load instead of a search.
constexpr std::array<uint8_t, kBlockPaletteSize> IndexWidths = [] {
    std::array<uint8_t, kBlockPaletteSize> widths{};
    for (unsigned length = 0; length < kBlockPaletteSize; ++length)
        widths[length] = static_cast<uint8_t>(packedIndexWidth(length));
    return widths;
}();
static_assert(IndexWidths[4] == 2 && IndexWidths[5] == 3 && IndexWidths[16] == 4 &&
              IndexWidths[17] == 5 && IndexWidths[33] == 6);

// Packed blocks read their index bits eight bytes at a time; this much slack after the bits
// lets them read straight from the data, otherwise they go through a zero-padded copy.
constexpr std::size_t kIndexLoadSlack = 64;

uint64_t loadLittle64(const uint8_t* bytes)
{
    uint64_t value;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[i];
    }
    return value;
}

// The index bits form one stream read from the least significant bit of each byte upward,
// which is what the format's 16-bit shifting window yields. Eight indices of W bits fill
// exactly W bytes, so each group of eight starts on a byte and one 64-bit load serves it.
// `bits` must allow an 8-byte load at every group start; the bytes beyond the block's index
// bits only ever land in bits that are shifted out, never in an index.
template <unsigned W>
void unpackIndices(const uint8_t* bits, unsigned n, const uint8_t* palette, uint8_t* out)
{
    constexpr uint64_t mask = (1u << W) - 1;
    unsigned j = 0;
    for (; j + 8 <= n; j += 8, bits += W) {
        const uint64_t group = loadLittle64(bits);
        for (unsigned k = 0; k < 8; ++k)
            out[j + k] = palette[(group >> (k * W)) & mask];
    }
    if (j < n) {
        const uint64_t group = loadLittle64(bits);
        for (unsigned k = 0; j < n; ++k, ++j)
            out[j] = palette[(group >> (k * W)) & mask];
    }
}

void unpackBlock(unsigned width, const uint8_t* bits, unsigned n, const uint8_t* palette,
                 uint8_t* out)
{
    switch (width) {
    case 1:
        return unpackIndices<1>(bits, n, palette, out);
    case 2:
        return unpackIndices<2>(bits, n, palette, out);
    case 3:
        return unpackIndices<3>(bits, n, palette, out);
    case 4:
        return unpackIndices<4>(bits, n, palette, out);
    case 5:
        return unpackIndices<5>(bits, n, palette, out);
    case 6:
        return unpackIndices<6>(bits, n, palette, out);
    default:
        return unpackIndices<7>(bits, n, palette, out);
    }
}

} // namespace

DecodeResult FrameDecoder::decodeFrame(std::span<const uint8_t> data, std::size_t source,
                                       std::span<uint8_t> target)
{
    DecodeResult result;
    const uint8_t* in = data.data();
    const std::size_t inSize = data.size();
    uint8_t* out = target.data();
    const std::size_t outSize = target.size();

    std::size_t p = std::min(source, inSize);
    result.sourceEnd = p;
    if (inSize - p < 2) {
        result.complete = false;
        return result;
    }
    const unsigned count = in[p] | unsigned{in[p + 1]} << 8;
    p += 2;
    // The count is decremented as a 16-bit number while it stays non-negative read as signed:
    // 0..0x8000 mean count + 1 commands, and above 0x8000 the first decrement already ends it.
    unsigned commands = count < kMaxCommandCount ? count + 1 : 1;

    std::size_t w = 0;
    bool cut = false;
    for (; commands > 0 && !cut; --commands) {
        if (p >= inSize) {
            cut = true;
            break;
        }
        const unsigned n = in[p] & kMaxCommandLength;
        const std::size_t room = outSize - w;
        switch (static_cast<CommandKind>(in[p] >> 6)) {
        case CommandKind::ByteRun:
            if (inSize - p < 2 || room < n) {
                cut = true;
                break;
            }
            if (n > 0) // an empty target has no address to pass to memset
                std::memset(out + w, in[p + 1], n);
            p += 2;
            w += n;
            break;
        case CommandKind::WordRun: {
            if (inSize - p < 3 || room < 2 * std::size_t{n}) {
                cut = true;
                break;
            }
            const uint8_t a = in[p + 1];
            const uint8_t b = in[p + 2];
            uint8_t* o = out + w;
            for (unsigned i = 0; i < n; ++i) {
                o[2 * i] = a;
                o[2 * i + 1] = b;
            }
            p += 3;
            w += 2 * std::size_t{n};
            break;
        }
        case CommandKind::Literal:
            if (inSize - p - 1 < n || room < n) {
                cut = true;
                break;
            }
            if (n > 0)
                std::memcpy(out + w, in + p + 1, n);
            p += 1 + n;
            w += n;
            break;
        case CommandKind::PackedBlock: {
            if (inSize - p < 2) {
                cut = true;
                break;
            }
            const uint8_t paletteByte = in[p + 1];
            const unsigned length = paletteByte & 0x7F;
            const bool newPalette = (paletteByte & kKeepPalette) == 0;
            const std::size_t paletteStart = p + 2;
            const std::size_t indexStart = paletteStart + (newPalette ? length : 0);
            const unsigned width = IndexWidths[length];
            const std::size_t indexBytes = (n * width + 7) / 8;
            if (indexStart > inSize || inSize - indexStart < indexBytes || room < n) {
                cut = true;
                break;
            }
            if (newPalette)
                std::memcpy(BlockPalette.data(), in + paletteStart, length);
            if (inSize - indexStart >= kIndexLoadSlack) {
                unpackBlock(width, in + indexStart, n, BlockPalette.data(), out + w);
            } else {
                std::array<uint8_t, kIndexLoadSlack> padded{};
                std::memcpy(padded.data(), in + indexStart, indexBytes);
                unpackBlock(width, padded.data(), n, BlockPalette.data(), out + w);
            }
            p = indexStart + indexBytes;
            w += n;
            break;
        }
        }
    }
    result.written = w;
    result.sourceEnd = p;
    result.complete = !cut;
    return result;
}

} // namespace show::pictures
