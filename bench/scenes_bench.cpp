// The cost of one frame of each picture, animation and text scene kind, decoding included, on
// the content kit's generated "data" file; and of the image operations and the text alone.
// The content is generated once, before any benchmark runs.
#include "content/content.h"
#include "pictures/data_file.h"
#include "pictures/frame_decoder.h"
#include "pictures/picture_scenes.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/show.h"
#include "text/text_page.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace show {
namespace {

// A show on the offline machine over the generated data, its shade table built.
struct BenchShow {
    explicit BenchShow(const std::vector<uint8_t>& data)
    {
        show->state.DataImage = data;
        show->pictures.buildShadeTable();
    }

    platform::OfflineHost host;
    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>(host);
    std::unique_ptr<Show> show = std::make_unique<Show>(*machine);
};

// One scene's draw routine at one animation frame.
void drawSceneFrame(benchmark::State& bench, Show& show, uint32_t scene, uint32_t animFrame)
{
    for (auto _ : bench) {
        show.state.clock.animFrame.set(animFrame);
        show.drawScene(scene);
        benchmark::DoNotOptimize(show.state.FrameBuffer.data());
        benchmark::ClobberMemory();
    }
}

// The state after decoding one image of the data into the buffer its kind goes to.
std::unique_ptr<ShowState> decodedState(const std::vector<uint8_t>& data, int resource,
                                        uint32_t frame)
{
    auto state = std::make_unique<ShowState>();
    pictures::FrameDecoder decoder;
    const bool toWork = pictures::resourceKind(resource) == pictures::ImageKind::HalfResFrame ||
                        pictures::resourceKind(resource) == pictures::ImageKind::PalettedPicture;
    decoder.decodeFrame(data, pictures::frameOffset(resource, frame),
                        toWork ? std::span<uint8_t>(state->WorkBuffer)
                               : std::span<uint8_t>(state->FrameBuffer));
    return state;
}

struct SceneCase {
    const char* name;
    uint32_t scene;
    uint32_t animFrame;
};
// Each kind at a frame from the middle of its scene.
constexpr SceneCase SceneCases[] = {
    {"HalfResAnimation/scene20", 20, 29}, {"SmoothedAnimation/scene23", 23, 79},
    {"OverlayScene/scene1", 1, 61},       {"PictureTextScene/scene4", 4, 0},
    {"ImageTextScene/scene13", 13, 0},    {"TextOnBlack/scene47", 47, 0},
    {"StillImage/scene48", 48, 0},
};

void registerAll(const std::vector<uint8_t>& data, BenchShow& bench)
{
    Show& show = *bench.show;
    for (const auto& c : SceneCases)
        benchmark::RegisterBenchmark(c.name, [&show, c](benchmark::State& s) {
            drawSceneFrame(s, show, c.scene, c.animFrame);
        });

    benchmark::RegisterBenchmark("Op/expandNibbleImage", [&data](benchmark::State& s) {
        auto state = decodedState(data, 14, 29);
        for (auto _ : s) {
            pictures::expandNibbleImage(state->WorkBuffer, state->FrameBuffer);
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark("Op/copyPicture", [&data](benchmark::State& s) {
        auto state = decodedState(data, 1, 0);
        for (auto _ : s) {
            pictures::copyPicture(state->WorkBuffer, state->FrameBuffer);
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark("Op/smoothUpscale", [&data](benchmark::State& s) {
        auto state = decodedState(data, 17, 79);
        std::vector<uint8_t> frame(state->FrameBuffer.begin(),
                                   state->FrameBuffer.begin() + pictures::kQuarterFrameSize);
        auto upscaler = std::make_unique<pictures::SmoothUpscaler>();
        upscaler->buildShadeTable();
        for (auto _ : s) {
            std::copy(frame.begin(), frame.end(), state->FrameBuffer.begin());
            upscaler->smoothUpscale(*state);
            benchmark::ClobberMemory();
        }
    });
    for (int page : {1, 23}) // the sparsest page and the fullest
        benchmark::RegisterBenchmark(("Op/drawTextPage/page" + std::to_string(page)).c_str(),
                                     [page](benchmark::State& s) {
                                         auto state = std::make_unique<ShowState>();
                                         for (auto _ : s) {
                                             text::drawTextPage(*state, page);
                                             benchmark::ClobberMemory();
                                         }
                                     });
}

// The whole show, start-up to shut-down, on the offline back end without sound; the counter
// gives the show's virtual time over the wall time it took.
void registerWholeShow(const std::string& dataPath)
{
    benchmark::RegisterBenchmark(
        "WholeShow/offline",
        [dataPath](benchmark::State& s) {
            double multiple = 0;
            for (auto _ : s) {
                platform::OfflineHost host;
                auto machine = std::make_unique<platform::Machine>(host);
                machine->dos.mapName(Show::DataFileName, dataPath);
                auto whole = std::make_unique<Show>(*machine);
                const auto start = std::chrono::steady_clock::now();
                whole->run();
                const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
                multiple = static_cast<double>(machine->nowNs()) * 1e-9 / wall.count();
            }
            s.counters["realTimeMultiple"] = multiple;
        })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
}

} // namespace
} // namespace show

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::vector<uint8_t> data = show::tools::generateContent().data;
    show::BenchShow bench(data);
    show::registerAll(data, bench);
    const auto dataPath = std::filesystem::temp_directory_path() /
                          ("scenes_bench_data_" + std::to_string(::getpid()));
    {
        std::ofstream out(dataPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    show::registerWholeShow(dataPath.string());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(dataPath);
    return 0;
}
