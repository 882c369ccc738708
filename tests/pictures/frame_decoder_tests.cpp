/*
 * Tests the decoder that expands a command stream into picture bytes. Streams are assembled by a
 * small builder, decoded, and compared with hand-written results or with a slow bit-by-bit reader
 * that serves as the reference. The block palette is state that outlives a decode call, so some
 * tests share one decoder on purpose and others take a fresh one. The later tests feed cut,
 * oversized and random input and check that output stops at a whole command and never leaves the
 * target.
 */
#include "pictures/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace show::pictures {
namespace {

using Bytes = std::vector<uint8_t>;

// A literal model of the format's reader, kept deliberately naive: a 16-bit window, a byte
// bit counter that carries every eighth shift, one source byte at a time. Only valid streams
// go through it; bytes the window fetches past the stream read as 0.
class ReferenceDecoder {
public:
    // Returns the output and sets `end` to the offset just past the last command, which the tests
    // compare with the decoder's sourceEnd.
    Bytes decode(const Bytes& s, std::size_t& end)
    {
        auto at = [&](std::size_t i) -> uint8_t { return i < s.size() ? s[i] : 0; };
        Bytes out;
        std::size_t p = 0;
        uint16_t count = static_cast<uint16_t>(at(0) | at(1) << 8);
        p = 2;
        do {
            // The top two bits select the kind and the low six give a length of 0 to 63.
            const uint8_t command = at(p++);
            const unsigned n = command & 63;
            switch (command >> 6) {
            case 0: {
                // Operands are read before the length matters, so a run of 0 still consumes them.
                const uint8_t v = at(p++);
                out.insert(out.end(), n, v);
                break;
            }
            case 1: {
                const uint8_t a = at(p++);
                const uint8_t b = at(p++);
                for (unsigned i = 0; i < n; ++i) {
                    out.push_back(a);
                    out.push_back(b);
                }
                break;
            }
            case 2:
                for (unsigned i = 0; i < n; ++i)
                    out.push_back(at(p++));
                break;
            default: {
                // Bit 7 set keeps the current palette; clear means that many palette bytes follow.
                // Either way the low seven bits give the length that decides the index width.
                const uint8_t paletteByte = at(p++);
                const unsigned length = paletteByte & 127;
                if ((paletteByte & 0x80) == 0)
                    for (unsigned i = 0; i < length; ++i)
                        palette[i] = at(p++);
                // Finds the smallest width whose range covers the palette length, at least 1.
                // Length 5 passes over 2 and 4 and stops at 8, giving 3 bits. The length is at
                // most 127, so the search always ends within the table.
                unsigned width = 1;
                const unsigned limits[] = {2, 4, 8, 16, 32, 64, 128};
                while (limits[width - 1] < length)
                    ++width;
                const unsigned mask = (1u << width) - 1;
                // The end is computed from the bit count, rounded up to whole bytes, because the
                // window reads ahead and `next` does not tell where the block stops. Four 3-bit
                // indices take 12 bits, so 2 bytes.
                const std::size_t blockEnd = p + (n * width + 7) / 8;
                uint16_t window = static_cast<uint16_t>(at(p) | at(p + 1) << 8);
                std::size_t next = p + 2;
                uint8_t counter = 0;
                for (unsigned j = 0; j < n; ++j) {
                    out.push_back(palette[window & mask]);
                    for (unsigned shift = 0; shift < width; ++shift) {
                        window = static_cast<uint16_t>(window >> 1);
                        // Each shift adds 32, so the 8-bit counter overflows on every eighth one.
                        // By then the window's upper byte is empty and the next source byte goes
                        // in there.
                        const unsigned sum = counter + 32u;
                        counter = static_cast<uint8_t>(sum);
                        if (sum > 255)
                            window = static_cast<uint16_t>(window | at(next++) << 8);
                    }
                }
                p = blockEnd;
                break;
            }
            }
            // The test comes after the command, so at least one always runs. Count 0 wraps to
            // 0xFFFF, which reads as -1 and ends the loop.
            --count;
        } while (static_cast<int16_t>(count) >= 0);
        end = p;
        return out;
    }

    // Not reset between calls, so one reference can follow a decoder across several images.
    // Entries that were never loaded read as 0.
    std::array<uint8_t, 128> palette{};
};

// Builds streams command by command.
class Stream {
public:
    Stream& byteRun(unsigned n, uint8_t v) { return command(CommandKind::ByteRun, n, {v}); }
    Stream& wordRun(unsigned n, uint8_t a, uint8_t b)
    {
        return command(CommandKind::WordRun, n, {a, b});
    }
    Stream& literal(const Bytes& bytes)
    {
        return command(CommandKind::Literal, static_cast<unsigned>(bytes.size()), bytes);
    }
    // A packed block given its palette byte, palette (empty when kept) and raw index bytes.
    Stream& packed(unsigned n, uint8_t paletteByte, const Bytes& palette, const Bytes& indexBytes)
    {
        // The palette byte and the palette are not checked against each other, which lets a test
        // announce more entries than it supplies.
        Bytes operands{paletteByte};
        operands.insert(operands.end(), palette.begin(), palette.end());
        operands.insert(operands.end(), indexBytes.begin(), indexBytes.end());
        return command(CommandKind::PackedBlock, n, operands);
    }
    // The image with a count of commands - 1, or with the count given.
    Bytes image(int count = -1) const
    {
        // The stored count is one less than the number of commands, so an image needs at least one
        // command. A negative argument selects this default; other values go in as given, low byte
        // first.
        const unsigned c = count < 0 ? commands - 1 : static_cast<unsigned>(count);
        Bytes out(2 + body.size());
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        std::copy(body.begin(), body.end(), out.begin() + 2);
        return out;
    }

private:
    Stream& command(CommandKind kind, unsigned n, const Bytes& operands)
    {
        body.push_back(commandByte(kind, n));
        body.insert(body.end(), operands.begin(), operands.end());
        ++commands;
        return *this;
    }

    Bytes body;
    unsigned commands = 0;
};

// Packs indices of `width` bits into a stream from the least significant bit upward.
Bytes packIndices(unsigned width, const std::vector<unsigned>& indices)
{
    // Rounded up to whole bytes and zero-filled, so only the 1 bits need setting. An index may
    // straddle two bytes: 4, 5, 6, 7 at 3 bits each become 0xAC, 0x0F.
    Bytes out((indices.size() * width + 7) / 8, 0);
    std::size_t bit = 0;
    for (const unsigned index : indices)
        for (unsigned b = 0; b < width; ++b, ++bit)
            if (index >> b & 1)
                out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | 1u << (bit % 8));
    return out;
}

struct Decoded {
    Bytes out;
    DecodeResult result;
};

// The filler 0xEE makes bytes that are counted as written but never stored show up in the
// comparison. The cut to `written` is capped at the target size, so a wrong count cannot enlarge
// the buffer with zeros.
Decoded decodeAll(FrameDecoder& decoder, const Bytes& image, std::size_t targetSize = 96000)
{
    Bytes target(targetSize, 0xEE);
    const DecodeResult result = decoder.decodeFrame(image, 0, target);
    target.resize(std::min(result.written, targetSize));
    return {target, result};
}

TEST(FrameDecoder, CommandEdgeCases)
{
    struct Case {
        const char* name;
        Bytes image;
        Bytes expected;
        std::size_t consumed;
    };
    // The last number is the expected source end: 2 count bytes plus each command with its
    // operands. In the first palette case, 0x64 read from the low bits in pairs gives 0, 1, 2, 1,
    // and the fifth index comes from the next byte; then 0x0A gives 2, 2, 0 through the kept
    // palette.
    const Case cases[] = {
        {"count 0 decodes exactly one command",
         Stream().byteRun(3, 7).byteRun(2, 9).image(0),
         {7, 7, 7},
         4},
        {"byte run of 0 consumes its value",
         Stream().byteRun(0, 0x55).byteRun(1, 0x99).image(),
         {0x99},
         6},
        {"word run of 0 consumes both bytes",
         Stream().wordRun(0, 0x55, 0x66).byteRun(1, 0x99).image(),
         {0x99},
         7},
        {"literal of 0 consumes nothing more",
         Stream().literal({}).byteRun(1, 0x42).image(),
         {0x42},
         5},
        {"word run writes low byte first",
         Stream().wordRun(1, 0x34, 0x12).image(),
         {0x34, 0x12},
         5},
        {"word run of n writes 2n bytes", Stream().wordRun(3, 1, 2).image(), {1, 2, 1, 2, 1, 2}, 5},
        {"literal copies its bytes", Stream().literal({9, 8, 7, 6}).image(), {9, 8, 7, 6}, 7},
        {"new palette then kept palette",
         Stream()
             .packed(5, 0x03, {0x10, 0x20, 0x30}, {0x64, 0x00})
             .packed(3, 0x83, {}, {0x0A})
             .image(),
         {0x10, 0x20, 0x30, 0x20, 0x10, 0x30, 0x30, 0x10},
         2 + 7 + 3},
        {"L = 5 indexes unwritten entries 5..7 as 0, across a byte boundary",
         Stream().packed(4, 0x05, {1, 2, 3, 4, 5}, packIndices(3, {4, 5, 6, 7})).image(),
         {5, 0, 0, 0},
         2 + 2 + 5 + 2},
        {"palette bytes 0x00 and 0x80 give one-bit indices",
         Stream()
             .packed(0, 0x02, {0xAA, 0xBB}, {})
             .packed(8, 0x00, {}, {0xB2})
             .packed(8, 0x80, {}, {0x4D})
             .image(),
         {0xAA, 0xBB, 0xAA, 0xAA, 0xBB, 0xBB, 0xAA, 0xBB, 0xBB, 0xAA, 0xBB, 0xBB, 0xAA, 0xAA, 0xBB,
          0xAA},
         2 + 4 + 3 + 3},
        {"a shorter new palette keeps the entries above it",
         Stream()
             .packed(0, 0x04, {1, 2, 3, 4}, {})
             .packed(4, 0x03, {7, 8, 9}, packIndices(2, {3, 2, 1, 0}))
             .image(),
         {4, 9, 8, 7},
         2 + 6 + 6},
        {"packed block of length 0 writes nothing and reads no index bytes",
         Stream().packed(0, 0x01, {0x77}, {}).packed(2, 0x81, {}, {0x00}).image(),
         {0x77, 0x77},
         2 + 3 + 3},
        {"entry 127 is beyond every palette load and stays 0",
         Stream().packed(2, 0x7F, Bytes(127, 0x55), packIndices(7, {127, 126})).image(),
         {0x00, 0x55},
         2 + 2 + 127 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh decoder for each case, because some of them expect unwritten palette entries to
        // be 0.
        FrameDecoder decoder;
        const Decoded d = decodeAll(decoder, c.image);
        EXPECT_TRUE(d.result.complete);
        EXPECT_EQ(d.out, c.expected);
        EXPECT_EQ(d.result.written, c.expected.size());
        EXPECT_EQ(d.result.sourceEnd, c.consumed);
    }
}

// The count is decremented as 16 bits until it reads as negative.
TEST(FrameDecoder, CommandCountIsSixteenBitSigned)
{
    struct Case {
        const char* name;
        unsigned count;
        unsigned expectedCommands;
    };
    // For 0x8000 the first decrement gives 0x7FFF, which is positive again, so another 32,768
    // commands follow: 0x8001 in all.
    const Case cases[] = {
        {"0 is one command", 0, 1},
        {"1 is two", 1, 2},
        {"32767 is 32768", 0x7FFF, 0x8000},
        {"0x8000 wraps to 32767 after the first", 0x8000, 0x8001},
        {"0x8001 stops after the first", 0x8001, 1},
        {"0xFFFF stops after the first", 0xFFFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream;
        // Supplies one command more than the longest case uses, so it is the count that ends
        // decoding and not the end of the data.
        for (unsigned i = 0; i < 0x8002; ++i)
            stream.byteRun(1, static_cast<uint8_t>(i));
        FrameDecoder decoder;
        const Decoded d = decodeAll(decoder, stream.image(static_cast<int>(c.count)));
        EXPECT_TRUE(d.result.complete);
        EXPECT_EQ(d.result.written, c.expectedCommands);
        // Each command takes two source bytes and writes one byte, the low part of its own number,
        // so the last byte written identifies the last command run.
        EXPECT_EQ(d.result.sourceEnd, 2 + 2 * std::size_t{c.expectedCommands});
        EXPECT_EQ(d.out.back(), static_cast<uint8_t>(c.expectedCommands - 1));
    }
}

TEST(FrameDecoder, BlockPaletteCarriesAcrossImages)
{
    FrameDecoder decoder;
    decodeAll(decoder, Stream().packed(1, 0x03, {0x10, 0x20, 0x30}, {0x00}).image());
    // The second image loads no palette. Its index byte, read from the low bits, gives 2, 1, 2 and
    // so depends on the entries left by the first image.
    const Decoded d = decodeAll(decoder, Stream().packed(3, 0x83, {}, {0b10'01'10}).image());
    EXPECT_EQ(d.out, (Bytes{0x30, 0x20, 0x30}));
    EXPECT_EQ(decoder.blockPalette()[2], 0x30);
}

// Random valid streams of every command kind, compared with the naive model. Short streams
// decode at the very end of the data, long ones far from it, so both index-loading paths run.
TEST(FrameDecoder, MatchesTheNaiveReaderOnRandomStreams)
{
    // A fixed seed keeps a failure repeatable; the trace then gives the image number.
    std::mt19937 rng(1234);
    auto pick = [&](unsigned lo, unsigned hi) {
        return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
    };
    // Both readers live through all 300 images, so palettes carried from one image to the next are
    // compared too.
    FrameDecoder decoder;
    ReferenceDecoder reference;
    for (int image = 0; image < 300; ++image) {
        SCOPED_TRACE(image);
        Stream stream;
        const unsigned commands = image % 3 == 0 ? pick(1, 4) : pick(1, 400);
        for (unsigned i = 0; i < commands; ++i) {
            const unsigned n = pick(0, 63);
            // Values 3 to 5 all reach the default branch, so about half of the commands are packed
            // blocks, the most intricate kind.
            switch (pick(0, 5)) {
            case 0:
                stream.byteRun(n, static_cast<uint8_t>(pick(0, 255)));
                break;
            case 1:
                stream.wordRun(n, static_cast<uint8_t>(pick(0, 255)),
                               static_cast<uint8_t>(pick(0, 255)));
                break;
            case 2: {
                Bytes bytes(n);
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(pick(0, 255));
                stream.literal(bytes);
                break;
            }
            default: {
                const unsigned length = pick(0, 127);
                const bool keep = pick(0, 1) == 1;
                Bytes palette(keep ? 0 : length);
                for (auto& b : palette)
                    b = static_cast<uint8_t>(pick(0, 255));
                // Sized from the same width rule the decoder applies, which keeps the stream
                // valid. The length still sets the width when the palette is kept.
                Bytes indexBytes((n * packedIndexWidth(length) + 7) / 8);
                for (auto& b : indexBytes)
                    b = static_cast<uint8_t>(pick(0, 255));
                stream.packed(n, static_cast<uint8_t>(length | (keep ? 0x80 : 0)), palette,
                              indexBytes);
                break;
            }
            }
        }
        const Bytes bytes = stream.image();
        std::size_t referenceEnd = 0;
        const Bytes expected = reference.decode(bytes, referenceEnd);
        // The default target is always large enough: 400 commands of at most 126 bytes give
        // 50,400, below 96,000.
        const Decoded d = decodeAll(decoder, bytes);
        ASSERT_TRUE(d.result.complete);
        ASSERT_EQ(d.out, expected);
        ASSERT_EQ(d.result.sourceEnd, referenceEnd);
        // Together with the previous line this shows that both readers used up the stream exactly.
        ASSERT_EQ(referenceEnd, bytes.size());
        ASSERT_EQ(decoder.blockPalette(), reference.palette);
    }
}

// Decoding a damaged image into a target that sits between guard bytes, from data that ends
// exactly at the end of its allocation (so a sanitizer sees any read past it).
class DamagedImage : public ::testing::Test {
protected:
    // Guard bytes on each side of the target; one that changes reveals a write outside it, even in
    // a build without a sanitizer.
    static constexpr std::size_t kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5;

    Decoded decode(const Bytes& image, std::size_t targetSize)
    {
        const Bytes data(image); // exact-size copy
        Bytes buffer(targetSize + 2 * kGuard, kGuardByte);
        const std::span<uint8_t> target(buffer.data() + kGuard, targetSize);
        const DecodeResult result = decoder.decodeFrame(data, 0, target);
        for (std::size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(buffer[i], kGuardByte) << "write before the target";
            EXPECT_EQ(buffer[kGuard + targetSize + i], kGuardByte) << "write past the target";
        }
        EXPECT_LE(result.written, targetSize);
        EXPECT_LE(result.sourceEnd, data.size());
        // Returns only the bytes reported as written, capped so that a wrong count cannot make the
        // copy run past the target.
        return {Bytes(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(result.written, targetSize))),
                result};
    }

    // One decoder serves all cases of a test, so a palette loaded by one case is still there in
    // the next.
    FrameDecoder decoder;
};

// Cutting a valid image anywhere leaves a prefix of its output, made of whole commands only.
TEST_F(DamagedImage, CutInsideEachCommandKindStopsThere)
{
    struct Case {
        const char* name;
        Stream stream;
    };
    // Each stream starts with a two-byte literal, so there is one finished command before the one
    // being cut. The index byte counts fit exactly: 20 x 7 bits need 18 bytes and 63 x 2 bits need
    // 16.
    const Case cases[] = {
        {"byte run", Stream().literal({1, 2}).byteRun(40, 3)},
        {"word run", Stream().literal({1, 2}).wordRun(40, 3, 4)},
        {"literal", Stream().literal({1, 2}).literal(Bytes(50, 7))},
        {"packed block palette",
         Stream().literal({1, 2}).packed(20, 0x7F, Bytes(127, 5), Bytes(18, 0x11))},
        {"packed block index bits", Stream().literal({1, 2}).packed(63, 0x83, {}, Bytes(16, 0xE4))},
    };
    for (const auto& c : cases) {
        const Bytes whole = c.stream.image();
        ReferenceDecoder reference;
        std::size_t end = 0;
        const Bytes full = reference.decode(whole, end);
        // The count takes 2 bytes, and the literal takes its command byte plus 2 data bytes, so it
        // is complete from a cut at 5 on.
        const std::size_t firstCommandEnd = 2 + 3;
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            const Decoded d = decode(Bytes(whole.begin(), whole.begin() + cut), 96000);
            EXPECT_FALSE(d.result.complete);
            // The cut is always shorter than the whole image, so the second command is never
            // complete and must contribute nothing, not even the part of its output that could be
            // made.
            const std::size_t expectedWritten = cut >= firstCommandEnd ? 2 : 0;
            EXPECT_EQ(d.result.written, expectedWritten);
            EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), full.begin()));
        }
    }
}

// A command is written entirely or not at all. Two runs of 63 into 100 bytes leave 63 written, not
// 100, and the result is reported as incomplete.
TEST_F(DamagedImage, OutputPastTheTargetStopsBeforeTheCommand)
{
    struct Case {
        const char* name;
        Stream stream;
        std::size_t targetSize;
        std::size_t expectedWritten;
    };
    const Case cases[] = {
        {"byte run", Stream().byteRun(63, 1).byteRun(63, 2), 100, 63},
        {"word run", Stream().wordRun(30, 1, 2).wordRun(30, 3, 4), 100, 60},
        {"literal", Stream().literal(Bytes(63, 1)).literal(Bytes(63, 2)), 100, 63},
        {"packed block", Stream().packed(63, 0x01, {9}, Bytes(8)).packed(63, 0x81, {}, Bytes(8)),
         100, 63},
        {"exact fit is complete", Stream().byteRun(50, 1).byteRun(50, 2), 100, 100},
        {"empty target", Stream().byteRun(1, 1), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.stream.image(), c.targetSize);
        EXPECT_EQ(d.result.written, c.expectedWritten);
        // Works because the exact fit is the only case here that writes 100 bytes; a new case that
        // completes with another total needs its own flag.
        EXPECT_EQ(d.result.complete, c.expectedWritten == 100);
    }
}

TEST_F(DamagedImage, PaletteLengthPastTheDataLeavesThePaletteAlone)
{
    FrameDecoder fresh;
    // The palette byte announces 127 entries but only 10 follow. A partial load would leak into
    // later images that keep the palette, so the palette must still equal a fresh decoder's.
    const Decoded d = decode(Stream().packed(4, 0x7F, Bytes(10, 0x33), {}).image(), 96000);
    EXPECT_FALSE(d.result.complete);
    EXPECT_EQ(d.result.written, 0u);
    EXPECT_EQ(decoder.blockPalette(), fresh.blockPalette());
}

TEST_F(DamagedImage, SourceAtOrPastTheEnd)
{
    const Bytes image = Stream().byteRun(4, 1).image();
    // The image is 4 bytes long. Starting at its last byte leaves too little for the 2-byte count;
    // the other two offsets leave nothing at all, and the reported end must still not exceed the
    // data.
    for (const std::size_t source : {image.size() - 1, image.size(), image.size() + 100}) {
        SCOPED_TRACE(source);
        Bytes target(16);
        const DecodeResult result = decoder.decodeFrame(image, source, target);
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(result.written, 0u);
        EXPECT_LE(result.sourceEnd, image.size());
    }
}

// Found by fuzzing: zero-length runs and literals into an empty target (no storage at all) passed
// a null pointer to memset/memcpy, which UBSan reports. They write nothing and go on.
TEST(FrameDecoder, ZeroLengthCommandsIntoAnEmptyTarget)
{
    FrameDecoder decoder;
    const Bytes image = Stream().byteRun(0, 7).literal({}).byteRun(0, 9).image();
    // A default-constructed span has a null data pointer and size 0. All three commands must still
    // be consumed: 2 + 2 + 1 + 2 = 7 bytes.
    const DecodeResult result = decoder.decodeFrame(image, 0, std::span<uint8_t>{});
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.written, 0u);
    EXPECT_EQ(result.sourceEnd, image.size());
}

// A count of 32767 on random bytes: every command consumes at least one byte, so decoding
// ends at the data's end or the target's, and never outside either.
TEST_F(DamagedImage, HugeCountOnGarbageEndsInBounds)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        Bytes garbage(2 + 20000);
        for (auto& b : garbage)
            b = static_cast<uint8_t>(rng());
        // Low byte first, this is 0x7FFF, so 32,768 commands are wanted. The 20,000 bytes that
        // follow can hold at most 20,000, so no round can complete.
        garbage[0] = 0xFF;
        garbage[1] = 0x7F;
        // The target size alternates between small and large, so that running out of room and
        // running out of data both get a chance to end the decode.
        const std::size_t targetSize = round % 2 ? 2400 : 96000;
        const Decoded d = decode(garbage, targetSize);
        EXPECT_FALSE(d.result.complete);
    }
}

} // namespace
} // namespace show::pictures
