// The content kit: how well the encoder packs each kind of generated image beside a greedy
// encoder, how fast it encodes, and how long drawing and generating the whole file take.
#include "content/content.h"
#include "content/data_layout.h"
#include "encoder/encoder.h"
#include "pictures/frame_decoder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <string>

namespace {

using show::pictures::ImageKind;
using show::tools::ImageSlot;

// A greedy encoder to compare with: at each position the longest byte run or word run of at
// least three repeats, else a packed block over the next 63 bytes when they hold at most 16
// values and that is smaller, else a literal up to the next run.
class GreedyEncoder {
public:
    std::vector<uint8_t> encode(std::span<const uint8_t> in)
    {
        out.assign(2, 0);
        commands = 0;
        std::size_t literalStart = 0;
        std::size_t i = 0;
        auto flushLiteral = [&](std::size_t end) {
            while (literalStart < end) {
                const std::size_t n = std::min<std::size_t>(63, end - literalStart);
                command(0x80 | n);
                out.insert(out.end(), in.begin() + literalStart, in.begin() + literalStart + n);
                literalStart += n;
            }
        };
        while (i < in.size()) {
            std::size_t run = 1;
            while (i + run < in.size() && run < 63 && in[i + run] == in[i])
                ++run;
            std::size_t pairs = 1;
            while (i + 2 * pairs + 1 < in.size() && pairs < 63 && in[i + 2 * pairs] == in[i] &&
                   in[i + 2 * pairs + 1] == in[i + 1])
                ++pairs;
            const std::size_t span = std::min<std::size_t>(63, in.size() - i);
            std::array<bool, 256> seen{};
            std::vector<uint8_t> values;
            for (std::size_t k = 0; k < span; ++k)
                if (!seen[in[i + k]]) {
                    seen[in[i + k]] = true;
                    values.push_back(in[i + k]);
                }
            unsigned width = 1;
            while ((1u << width) < values.size())
                ++width;
            const std::size_t packedCost = 2 + values.size() + (span * width + 7) / 8;
            if (run >= 3) {
                flushLiteral(i);
                command(run);
                out.push_back(in[i]);
                i += run;
            } else if (pairs >= 3 && in[i] != in[i + 1]) {
                flushLiteral(i);
                command(0x40 | pairs);
                out.push_back(in[i]);
                out.push_back(in[i + 1]);
                i += 2 * pairs;
            } else if (values.size() <= 16 && span >= 16 && packedCost + 4 < span) {
                flushLiteral(i);
                command(0xC0 | span);
                out.push_back(static_cast<uint8_t>(values.size())); // a new palette
                out.insert(out.end(), values.begin(), values.end());
                std::array<uint8_t, 256> indexOf{};
                for (std::size_t k = 0; k < values.size(); ++k)
                    indexOf[values[k]] = static_cast<uint8_t>(k);
                uint32_t bits = 0;
                int count = 0;
                for (std::size_t k = 0; k < span; ++k) {
                    bits |= uint32_t{indexOf[in[i + k]]} << count;
                    count += static_cast<int>(width);
                    while (count >= 8) {
                        out.push_back(static_cast<uint8_t>(bits));
                        bits >>= 8;
                        count -= 8;
                    }
                }
                if (count > 0)
                    out.push_back(static_cast<uint8_t>(bits));
                i += span;
            } else {
                ++i;
                continue;
            }
            literalStart = i;
        }
        flushLiteral(in.size());
        const unsigned count = commands == 0 ? 0 : commands - 1;
        out[0] = static_cast<uint8_t>(count);
        out[1] = static_cast<uint8_t>(count >> 8);
        if (commands == 0)
            out.push_back(0x80); // one empty literal: the first command always runs
        return out;
    }

private:
    void command(std::size_t byte)
    {
        out.push_back(static_cast<uint8_t>(byte));
        ++commands;
    }
    std::vector<uint8_t> out;
    unsigned commands = 0;
};

const char* kindName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::HalfResFrame:
        return "HalfResFrame";
    case ImageKind::PalettedPicture:
        return "PalettedPicture";
    case ImageKind::ScreenImage:
        return "ScreenImage";
    case ImageKind::QuarterResFrame:
        return "QuarterResFrame";
    }
    return "";
}

// Compression ratio (decoded / compressed) of each kind over the whole generated file, for the
// kit's encoder and the greedy one; the greedy output is checked by decoding it.
void BM_CompressionRatioByKind(benchmark::State& state)
{
    const auto slots = show::tools::imageSlots();
    std::vector<std::vector<uint8_t>> images;
    for (const ImageSlot& s : slots)
        images.push_back(show::tools::drawImage(s.resource, s.frame));
    std::map<std::string, std::array<double, 3>> totals; // decoded, kit, greedy
    for (auto _ : state) {
        totals.clear();
        GreedyEncoder greedy;
        show::pictures::FrameDecoder decoder;
        std::vector<uint8_t> target(96000);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            auto& t = totals[kindName(slots[i].kind)];
            t[0] += static_cast<double>(images[i].size());
            t[1] += static_cast<double>(show::tools::encodeSelfContained(images[i], 0).size());
            const auto g = greedy.encode(images[i]);
            t[2] += static_cast<double>(g.size());
            const auto result = decoder.decodeFrame(g, 0, target);
            if (result.written != images[i].size() ||
                !std::equal(images[i].begin(), images[i].end(), target.begin())) {
                state.SkipWithError("the greedy encoding does not decode back");
                return;
            }
        }
    }
    for (const auto& [kind, t] : totals) {
        state.counters[kind + "_kit"] = t[0] / t[1];
        state.counters[kind + "_greedy"] = t[0] / t[2];
    }
}
BENCHMARK(BM_CompressionRatioByKind)->Unit(benchmark::kSecond)->Iterations(1);

// Encoder speed on one image of each kind, in decoded bytes a second.
void BM_Encode(benchmark::State& state, int resource, int frame, bool greedyEncoder)
{
    const auto image = show::tools::drawImage(resource, frame);
    GreedyEncoder greedy;
    for (auto _ : state) {
        auto out =
            greedyEncoder ? greedy.encode(image) : show::tools::encodeSelfContained(image, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK_CAPTURE(BM_Encode, HalfResFrame_kit, 13, 20, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, HalfResFrame_greedy, 13, 20, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, QuarterResFrame_kit, 17, 20, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, QuarterResFrame_greedy, 17, 20, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, ScreenImage_kit, 4, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, ScreenImage_greedy, 4, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, PalettedPicture_kit, 1, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, PalettedPicture_greedy, 1, 0, true)->Unit(benchmark::kMillisecond);

// Drawing every picture and frame, without compressing them.
void BM_DrawAllImages(benchmark::State& state)
{
    const auto slots = show::tools::imageSlots();
    for (auto _ : state)
        for (const ImageSlot& s : slots)
            benchmark::DoNotOptimize(show::tools::drawImage(s.resource, s.frame).data());
}
BENCHMARK(BM_DrawAllImages)->Unit(benchmark::kMillisecond);

// The whole "data" file and module, on every core the machine has.
void BM_GenerateContent(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(show::tools::generateContent().data.data());
}
BENCHMARK(BM_GenerateContent)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
