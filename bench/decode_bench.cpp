// Decoding speed on streams shaped like the show's own, beside a plain copy of the same bytes,
// and the encoder's speed on the same images.
#include "encoder/encoder.h"
#include "pictures/frame_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Frame t of a 4-bit animation, w x h pixels two to a byte: banded gradient, two moving discs,
// an ordered-dither patch and sparse speckle, the mix the show's animations have.
Bytes nibbleFrame(int w, int h, int t)
{
    // Seeding with t makes a given frame the same on every run, so timings compare like with like.
    std::mt19937 rng(static_cast<uint32_t>(t));
    Bytes out(static_cast<std::size_t>(w * h / 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The row adds 0 to 7 and the quarter of the width 0 to 3, so the background never
            // goes above 10.
            int v = (y * 8 / h + x / (w / 4)) % 16;
            // The first disc slides right as t grows: with w = 160 its centre is at x = 53 for t =
            // 0 and at 74 for t = 21.
            const int dx = x - (w / 3 + t % (w / 2));
            const int dy = y - h / 2;
            // The radius is h / 4. With h = 120 the limit is 900, and the value falls from 15 at
            // the centre to 15 - 899 * 8 / 900 = 8 at the rim.
            if (dx * dx + dy * dy < h * h / 16)
                v = 15 - (dx * dx + dy * dy) * 8 / (h * h / 16);
            // The second disc slides left with radius h / 6, and covers the first where they meet
            // because it is drawn later.
            const int ex = x - (w - w / 4 - t % (w / 3));
            const int ey = y - h / 3;
            if (ex * ex + ey * ey < h * h / 36)
                v = 2;
            // The bottom quarter replaces whatever the discs left there: a checkerboard of 7 with
            // 5 or 6, the choice alternating between 4 x 4 blocks.
            if (y > h * 3 / 4)
                v = ((x + y) & 1) ? 5 + ((x >> 2 ^ y >> 2) & 1) : 7;
            // Speckle comes last so that it can land on any of the shapes; % 16 keeps the value
            // within a nibble.
            if (rng() % 23 == 0)
                v = static_cast<int>(rng() % 16);
            uint8_t& byte = out[static_cast<std::size_t>((y * w + x) / 2)];
            // An even x assigns the high nibble and clears the low one, then the odd x after it
            // ORs its value in: 10 then 3 gives 0xA3. This relies on left-to-right order, an even
            // w and v staying within 0 to 15.
            byte = static_cast<uint8_t>(x % 2 ? (byte | v) : v << 4);
        }
    return out;
}

// A 320 x 240 picture of 256-colour indices: a sky gradient, a sun, textured hills, stripes.
Bytes screenPicture()
{
    std::mt19937 rng(17);
    Bytes out(76800);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            int v = 128 + y / 5;
            const int dx = x - 230;
            const int dy = y - 60;
            if (dx * dx + dy * dy < 900)
                v = 200 + (dx * dx + dy * dy) / 100;
            // The skyline moves in seven steps across the width, 0, 20 or 40 rows lower in turn,
            // and rises one row every 16 pixels.
            const int hill = 150 + static_cast<int>(20 * ((x * 7 / 320) % 3)) - x / 16;
            if (y > hill)
                v = 40 + (y - hill) / 6 + static_cast<int>(rng() % 3);
            if (y > 210)
                v = (x / 8) % 2 ? 12 : 13;
            out[static_cast<std::size_t>(y * 320 + x)] = static_cast<uint8_t>(v);
        }
    return out;
}

// decoded[k] and encoded[k] are the same image; runDecode pairs them by index for its ratio.
struct Images {
    std::vector<Bytes> decoded;
    std::vector<Bytes> encoded;
};

Images encodeAll(std::vector<Bytes> decoded)
{
    // The parameter is moved from here, so the loop below must read images.decoded. One encoder
    // state passes through the whole list, which makes the streams a sequence; runDecode takes
    // them in the same order with one decoder.
    Images images{std::move(decoded), {}};
    show::tools::EncoderState state;
    for (const auto& image : images.decoded)
        images.encoded.push_back(show::tools::encodeImage(image, state));
    return images;
}

Images halfRes()
{
    std::vector<Bytes> frames;
    for (int t = 0; t < 8; ++t)
        frames.push_back(nibbleFrame(160, 120, t * 3));
    return encodeAll(std::move(frames));
}

Images quarterRes()
{
    std::vector<Bytes> frames;
    for (int t = 0; t < 8; ++t)
        frames.push_back(nibbleFrame(80, 60, t * 2));
    return encodeAll(std::move(frames));
}

Images fullScreen()
{
    return encodeAll({screenPicture()});
}

void runDecode(benchmark::State& state, const Images& images)
{
    show::pictures::FrameDecoder decoder;
    // Room for the largest image here, the 76800 bytes of the full-screen picture.
    std::vector<uint8_t> target(96000);
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const auto& image : images.encoded) {
            const auto result = decoder.decodeFrame(image, 0, target);
            benchmark::DoNotOptimize(target.data());
            bytes += result.written;
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Compressed over decoded size, so smaller is better: 2400 bytes for a 9600-byte frame gives
    // 0.25.
    std::size_t in = 0;
    std::size_t out = 0;
    for (std::size_t k = 0; k < images.encoded.size(); ++k) {
        in += images.decoded[k].size();
        out += images.encoded[k].size();
    }
    state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(in);
}

void runCopy(benchmark::State& state, const Images& images)
{
    std::vector<uint8_t> target(96000);
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const auto& image : images.decoded) {
            std::memcpy(target.data(), image.data(), image.size());
            // Makes the compiler treat the copied bytes as read, so that it cannot drop the
            // memcpy.
            benchmark::ClobberMemory();
            bytes += image.size();
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void runEncode(benchmark::State& state, const Images& images)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A fresh state in each iteration makes every pass encode the same sequence from the same
        // start.
        show::tools::EncoderState encoder;
        for (const auto& image : images.decoded) {
            benchmark::DoNotOptimize(show::tools::encodeImage(image, encoder).data());
            bytes += image.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_DecodeHalfResFrames(benchmark::State& state)
{
    // Drawing and encoding the images happens before the timed loop, here and in the benchmarks
    // below.
    const Images images = halfRes();
    runDecode(state, images);
}
void BM_CopyHalfResFrames(benchmark::State& state)
{
    const Images images = halfRes();
    runCopy(state, images);
}
void BM_DecodeFullScreenPicture(benchmark::State& state)
{
    const Images images = fullScreen();
    runDecode(state, images);
}
void BM_CopyFullScreenPicture(benchmark::State& state)
{
    const Images images = fullScreen();
    runCopy(state, images);
}
void BM_DecodeQuarterResFrames(benchmark::State& state)
{
    const Images images = quarterRes();
    runDecode(state, images);
}
void BM_CopyQuarterResFrames(benchmark::State& state)
{
    const Images images = quarterRes();
    runCopy(state, images);
}
void BM_EncodeHalfResFrames(benchmark::State& state)
{
    const Images images = halfRes();
    runEncode(state, images);
}
void BM_EncodeFullScreenPicture(benchmark::State& state)
{
    const Images images = fullScreen();
    runEncode(state, images);
}

BENCHMARK(BM_DecodeHalfResFrames);
BENCHMARK(BM_CopyHalfResFrames);
BENCHMARK(BM_DecodeFullScreenPicture);
BENCHMARK(BM_CopyFullScreenPicture);
BENCHMARK(BM_DecodeQuarterResFrames);
BENCHMARK(BM_CopyQuarterResFrames);
BENCHMARK(BM_EncodeHalfResFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFullScreenPicture)->Unit(benchmark::kMillisecond);

} // namespace
