/*
 * Encodes byte strings and checks the result in three ways: by decoding it with a FrameDecoder, by
 * reading the command stream with a small parser that shares nothing with that decoder, and by
 * comparing sizes with simple bounds. An EncoderState goes from one encodeImage call to the next
 * and records what the decoder's palette will hold, so a decoder has to receive the images in the
 * order in which its state encoded them. The generators use fixed seeds, and SCOPED_TRACE names
 * the input when a check inside a loop fails.
 */
#include "encoder/encoder.h"

#include "pictures/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace show::tools {
namespace {

using pictures::FrameDecoder;
using Bytes = std::vector<uint8_t>;

// One command as the format lays it out, read back by a walker of its own.
struct Command {
    unsigned kind; // top two bits of the command byte
    // Low six bits of the command byte, so 0 to 63. For kind 2 it is also the number of bytes that
    // follow.
    unsigned n;
    bool keepsPalette = false;
    unsigned width = 0; // packed blocks only
};

// Steps over the payloads by length and reads command and palette bytes with at(), so an image cut
// short throws instead of being read past its end.
std::vector<Command> walk(const Bytes& image)
{
    std::vector<Command> commands;
    std::size_t p = 2;
    const unsigned count = image.at(0) | image.at(1) << 8;
    // The header holds the number of commands less one, low byte first, so the loop includes count
    // itself: a header of 0, 0 still announces one command.
    for (unsigned c = 0; c <= count; ++c) {
        const uint8_t byte = image.at(p++);
        Command command{unsigned{byte} >> 6, unsigned{byte} & 63};
        switch (command.kind) {
        case 0:
            p += 1;
            break;
        case 1:
            p += 2;
            break;
        case 2:
            p += command.n;
            break;
        default: {
            // The low seven bits give the palette length even when the top bit keeps the old
            // palette, because the index width below is derived from it.
            const uint8_t paletteByte = image.at(p++);
            const unsigned length = paletteByte & 127u;
            command.keepsPalette = (paletteByte & 0x80) != 0;
            if (!command.keepsPalette)
                p += length;
            // The smallest width, at least 1, for which 2^width reaches the length: 5 entries fail
            // at 2 and 4 and settle on 3 bits.
            command.width = 1;
            while ((1u << command.width) < length)
                ++command.width;
            // Indices are packed without gaps and only the block's end is padded to a whole byte:
            // 63 indices of 3 bits make 189 bits, so 24 bytes.
            p += (command.n * command.width + 7) / 8;
        }
        }
        commands.push_back(command);
    }
    EXPECT_EQ(p, image.size()) << "the walk must end exactly at the image's end";
    return commands;
}

// Spreads the values evenly over the byte range: 4 values give steps of 64 from 1, so 1, 65, 129
// and 193. The set depends on values alone and the seed only changes the order. A sum above 255
// wraps, but the steps span less than 256, so no two values merge.
Bytes noise(std::size_t size, unsigned values, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng() % values * (256 / values) + values / 3);
    return out;
}

Bytes repeated(const Bytes& pattern, std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = pattern[i % pattern.size()];
    return out;
}

// A 160 x 120 frame of 4-bit pixel pairs: flat sky, a soft gradient, a noisy band.
Bytes halfResFrame()
{
    // Two pixels share a byte, so a row takes 80 bytes and 120 rows take 9600.
    Bytes out(9600);
    std::mt19937 rng(7);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x) {
            // The left pixel becomes the high nibble. In the gradient the two differ only through
            // y / 7 and y / 6: at y = 42 they are one step apart.
            const unsigned left = y < 40 ? 3 : y < 80 ? (x / 5 + y / 7) % 16 : rng() % 4 + 8;
            const unsigned right = y < 40 ? 3 : y < 80 ? (x / 5 + y / 6) % 16 : rng() % 4 + 8;
            out[static_cast<std::size_t>(y * 80 + x)] = static_cast<uint8_t>(left << 4 | right);
        }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Decodes with a real decoder and checks the bytes, the end and the tracked palette.
void expectRoundTrip(FrameDecoder& decoder, const Bytes& image, const Bytes& original,
                     const EncoderState& state)
{
    // The spare 64 bytes let a decoder that writes too much show it in result.written, instead of
    // being stopped by the end of the buffer.
    Bytes target(original.size() + 64, 0xEE);
    const auto result = decoder.decodeFrame(image, 0, target);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.sourceEnd, image.size());
    // Must hold before the resize below, which would otherwise cut or pad the output to a wrong
    // length before the comparison.
    ASSERT_EQ(result.written, original.size());
    target.resize(result.written);
    EXPECT_TRUE(target == original) << "decoded bytes differ";
    // Only the entries the encoder claims to know are compared; it makes no promise about those
    // beyond.
    const int known = state.knownEntries;
    EXPECT_TRUE(std::equal(decoder.blockPalette().begin(), decoder.blockPalette().begin() + known,
                           state.blockPalette.begin()))
        << "tracked palette differs";
}

struct Input {
    const char* name;
    Bytes bytes;
    unsigned values; // distinct values when it is few-valued noise, else 0
};

std::vector<Input> inputs()
{
    // The lengths are chosen to cross command limits: 1001 bytes end in half a pair, and in the
    // mixture 70 equal bytes exceed a run of 63 and 130 bytes of pairs exceed 126.
    std::vector<Input> list = {
        {"empty", {}, 0},
        {"one byte", {0x42}, 0},
        {"long run", Bytes(1000, 0x11), 0},
        {"word run", repeated({0x12, 0x34}, 1001), 0},
        {"noise", noise(5000, 256, 1), 0},
        {"half-res frame", halfResFrame(), 0},
        {"runs, words and noise",
         concat({Bytes(70, 5), repeated({1, 2}, 130), noise(200, 256, 2), Bytes(3, 9)}), 0},
    };
    // The powers of two fill widths 1 to 6 exactly. 127 needs width 7 and is also the longest
    // palette that the seven-bit length can express.
    for (const unsigned values : {2u, 4u, 8u, 16u, 32u, 64u, 127u})
        list.push_back({"few-valued noise", noise(4000, values, values), values});
    return list;
}

TEST(Encoder, RoundTripsThroughTheDecoder)
{
    // One decoder and one state serve the whole list, so a later image may rely on palette entries
    // that an earlier one loaded.
    FrameDecoder decoder;
    EncoderState state;
    for (const auto& input : inputs()) {
        SCOPED_TRACE(std::string(input.name) + " " + std::to_string(input.values));
        const Bytes image = encodeImage(input.bytes, state);
        expectRoundTrip(decoder, image, input.bytes, state);
    }
}

// Random mixtures of runs, pairs, copies and noise over alphabets of every size, encoded one
// after another over a random starting palette of which only some entries are known.
TEST(Encoder, RoundTripsRandomMixturesInSequence)
{
    std::mt19937 rng(2024);
    auto pick = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    for (int sequence = 0; sequence < 20; ++sequence) {
        // State and decoder are created anew for each sequence and then shared by its five images.
        // The hand-made image below is one packed command: 0xC1 is kind 3 with n = 1, and 0x7F
        // loads 127 entries.
        EncoderState state;
        // Entries 0..126 are what a load of 127 can set in the decoder; 127 stays 0.
        Bytes prime = {0, 0, 0xC1, 0x7F};
        for (unsigned e = 0; e < 127; ++e) {
            state.blockPalette[e] = static_cast<uint8_t>(pick(0, 255));
            prime.push_back(state.blockPalette[e]);
        }
        // The single index of 7 bits still takes a whole byte.
        prime.push_back(0);
        state.knownEntries = static_cast<int>(pick(0, 128));
        FrameDecoder decoder;
        Bytes sink(1);
        ASSERT_TRUE(decoder.decodeFrame(prime, 0, sink).complete);

        for (int image = 0; image < 5; ++image) {
            SCOPED_TRACE("sequence " + std::to_string(sequence) + " image " +
                         std::to_string(image));
            Bytes bytes;
            const std::size_t size = pick(0, 3000);
            // Pieces are appended whole, so the result may run up to 199 bytes past size; a size
            // of 0 gives an empty image.
            while (bytes.size() < size) {
                const unsigned length = pick(1, 200);
                const unsigned alphabet = pick(1, 256);
                const auto first = static_cast<uint8_t>(pick(0, 255));
                const auto second = static_cast<uint8_t>(pick(0, 255));
                const unsigned kind = pick(0, 3);
                // Kind 2 repeats what lies length bytes back, and falls through to noise until
                // enough bytes exist. With 10 bytes present and length 30, the piece starts with
                // 21 noise bytes and then copies 9.
                for (unsigned k = 0; k < length; ++k) {
                    if (kind == 0)
                        bytes.push_back(first);
                    else if (kind == 1)
                        bytes.push_back(k % 2 ? second : first);
                    else if (kind == 2 && bytes.size() > length)
                        bytes.push_back(bytes[bytes.size() - length]);
                    else
                        bytes.push_back(static_cast<uint8_t>(first + pick(0, alphabet - 1)));
                }
            }
            const Bytes encoded = encodeImage(bytes, state);
            expectRoundTrip(decoder, encoded, bytes, state);
        }
    }
}

TEST(Encoder, UsesEveryCommandKindAndEveryWidth)
{
    EncoderState state;
    std::set<unsigned> kinds;
    for (const auto& input : inputs()) {
        SCOPED_TRACE(std::string(input.name) + " " + std::to_string(input.values));
        const auto commands = walk(encodeImage(input.bytes, state));
        std::set<unsigned> widths;
        for (const auto& c : commands) {
            kinds.insert(c.kind);
            if (c.kind == 3)
                widths.insert(c.width);
        }
        if (input.values != 0) {
            // 2^w values need w bits; that is the only width that holds them all.
            unsigned width = 1;
            while ((1u << width) < input.values)
                ++width;
            EXPECT_TRUE(widths.count(width)) << "no packed block of width " << width;
        }
    }
    // The kinds are gathered over the whole list, as no single input has to use all four, whereas
    // the widths are checked per input.
    EXPECT_EQ(kinds, (std::set<unsigned>{0, 1, 2, 3}));
}

// Any valid chain bounds the best one: all literals; runs of 63 or 126; new-palette blocks of
// 63 holding every value.
TEST(Encoder, StaysWithinSimpleBounds)
{
    // Division rounded up: 1000 bytes in runs of 63 need 16 commands.
    auto blocks = [](std::size_t size, std::size_t per) { return (size + per - 1) / per; };
    EncoderState state;
    for (const auto& input : inputs()) {
        SCOPED_TRACE(std::string(input.name) + " " + std::to_string(input.values));
        const std::size_t size = input.bytes.size();
        const std::size_t encoded = encodeImage(input.bytes, state).size();
        // The 2 is the header. An empty image still carries one command byte, hence the floor of
        // 1.
        EXPECT_LE(encoded, 2 + std::max<std::size_t>(1, size + blocks(size, 63)));
        if (input.values != 0) {
            unsigned width = 1;
            while ((1u << width) < input.values)
                ++width;
            // A block costs a command byte, a palette byte, the entries and the packed indices.
            // For 16 values that is 2 + 16 + 32 = 50 bytes, so 4000 bytes in 64 blocks stay within
            // 3202.
            EXPECT_LE(encoded, 2 + blocks(size, 63) * (2 + input.values + (63 * width + 7) / 8));
        }
    }
    EXPECT_LE(encodeImage(Bytes(1000, 7), state).size(), 2 + 2 * blocks(1000, 63));
    EXPECT_LE(encodeImage(repeated({1, 2}, 1000), state).size(), 2 + 3 * blocks(1000, 126));
}

// A second image over the same few values reuses the palette the first one left.
TEST(Encoder, KeepsThePaletteAcrossImages)
{
    // Different seeds but the same 16 values, so a palette loaded for the first image can serve
    // the second.
    const Bytes first = noise(3000, 16, 11);
    const Bytes second = noise(3000, 16, 12);
    FrameDecoder decoder;
    EncoderState state;
    // The state is passed by reference, so the check sees it as encodeImage left it, whichever
    // argument is evaluated first.
    expectRoundTrip(decoder, encodeImage(first, state), first, state);
    // Copied before the second encode, which moves state on; the comparison below needs the
    // starting point that both encodings share.
    const EncoderState afterFirst = state;
    const Bytes image = encodeImage(second, state);
    expectRoundTrip(decoder, image, second, state);

    const auto commands = walk(image);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().kind, 3u);
    EXPECT_TRUE(commands.front().keepsPalette);

    EncoderState alone = afterFirst;
    alone.knownEntries = 0;
    EXPECT_LT(image.size(), encodeImage(second, alone).size());
}

// With nothing known the image must decode right whatever the decoder's palette holds.
TEST(Encoder, SelfContainedImagesIgnoreTheDecodersPalette)
{
    FrameDecoder decoder;
    const Bytes scramble = {0, 0, 0xC1, 0x7F};
    Bytes load = scramble;
    // 37 is odd, so the 127 entries are all different modulo 256.
    for (int i = 0; i < 127; ++i)
        load.push_back(static_cast<uint8_t>(i * 37 + 1));
    load.push_back(0);
    Bytes sink(16);
    ASSERT_TRUE(decoder.decodeFrame(load, 0, sink).complete);

    const Bytes bytes = noise(2000, 8, 5);
    EncoderState state;
    state.knownEntries = 0;
    const Bytes image = encodeImage(bytes, state);
    const auto commands = walk(image);
    // Only the first packed block is bound to load; later ones may keep what it loaded.
    for (const auto& c : commands)
        if (c.kind == 3) {
            EXPECT_FALSE(c.keepsPalette) << "the first packed block must load a palette";
            break;
        }
    expectRoundTrip(decoder, image, bytes, state);
}

TEST(Encoder, WithinReturnsNothingWhenTooLarge)
{
    const Bytes bytes = halfResFrame();
    EncoderState start;
    start.blockPalette[0] = 99; // a state that a refused image must leave alone
    start.knownEntries = 0;
    EncoderState reference = start;
    const Bytes best = encodeImage(bytes, reference);

    EncoderState state = start;
    // The same state goes through all three refusals, so a change made by any of them would show.
    // The last limit misses the best size by a single byte.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{10}, best.size() - 1}) {
        SCOPED_TRACE(limit);
        EXPECT_TRUE(encodeImageWithin(bytes, state, limit).empty());
        EXPECT_EQ(state.blockPalette, start.blockPalette);
        EXPECT_EQ(state.knownEntries, start.knownEntries);
    }
    // The limit is inclusive, and an accepted image moves the state exactly as encodeImage does.
    EXPECT_EQ(encodeImageWithin(bytes, state, best.size()), best);
    EXPECT_EQ(state.blockPalette, reference.blockPalette);
    EXPECT_EQ(state.knownEntries, reference.knownEntries);
}

// No command covers more than 126 bytes, so this much needs more than 32768 of them.
TEST(Encoder, TooManyCommandsThrow)
{
    EncoderState state;
    // 32768 commands of 126 bytes cover 4,128,768 bytes, and the input is one byte longer.
    EXPECT_THROW(encodeImage(noise(32768 * 126 + 1, 256, 3), state), std::length_error);
}

} // namespace
} // namespace show::tools
