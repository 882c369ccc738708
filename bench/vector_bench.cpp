// The cost of one frame of the vector scenes: drawObject for each of the five solids at its
// scene's distance, drawRibbon with each ribbon scene's steps, and both scene kinds whole
// (palette load and clear included) through the show's scene table.
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/show.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace show {
namespace {

struct BenchShow {
    BenchShow() { show->ribbon.buildRibbon(); }

    platform::OfflineHost host;
    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>(host);
    std::unique_ptr<Show> show = std::make_unique<Show>(*machine);
};

constexpr std::array<int32_t, 5> ObjectDistances = {15000, 15000, 20000, 20000, 15000};

// The angles move on every frame as the scene clock would turn them, so the figure averages
// over the object's orientations.
void BM_DrawObject(benchmark::State& bench)
{
    BenchShow b;
    const int n = static_cast<int>(bench.range(0));
    auto& view = b.show->state.view;
    view.viewDistance.set(ObjectDistances[static_cast<std::size_t>(n - 1)]);
    view.shiftX.set(0);
    int32_t angle = 0;
    for (auto _ : bench) {
        view.angleX.set(angle & 0xFF);
        view.angleY.set((angle * 2) & 0xFF);
        ++angle;
        b.show->objects.loadObject(n);
        b.show->objects.drawObject(n);
        benchmark::DoNotOptimize(b.show->state.FrameBuffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawObject)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

struct RibbonSteps {
    uint8_t z, x, y;
};
constexpr std::array<RibbonSteps, 3> RibbonScenes = {{{4, 1, 2}, {7, 3, 252}, {8, 3, 249}}};

void BM_DrawRibbon(benchmark::State& bench)
{
    BenchShow b;
    const RibbonSteps steps = RibbonScenes[static_cast<std::size_t>(bench.range(0))];
    auto& clock = b.show->state.clock;
    int32_t tick = 0;
    for (auto _ : bench) {
        clock.ribbonAngleZ.set((tick * 252) & 0xFF);
        clock.ribbonAngleX.set((tick * 2) & 0xFF);
        clock.ribbonAngleY.set((tick * 3) & 0xFF);
        ++tick;
        b.show->ribbon.drawRibbon(steps.z, steps.x, steps.y);
        benchmark::DoNotOptimize(b.show->state.FrameBuffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawRibbon)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A whole frame of scene 14..18 (object) or 7, 28, 39 (ribbon) as the show loop draws it.
void BM_VectorScene(benchmark::State& bench)
{
    BenchShow b;
    const auto scene = static_cast<uint32_t>(bench.range(0));
    auto& view = b.show->state.view;
    int32_t angle = 0;
    for (auto _ : bench) {
        view.angleX.set(angle & 0xFF);
        view.angleY.set((angle * 3) & 0xFF);
        view.shiftX.set(0);
        ++angle;
        b.show->drawScene(scene);
        benchmark::DoNotOptimize(b.show->state.FrameBuffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VectorScene)
    ->Arg(7)
    ->Arg(14)
    ->Arg(15)
    ->Arg(16)
    ->Arg(17)
    ->Arg(18)
    ->Arg(28)
    ->Arg(39)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace show
