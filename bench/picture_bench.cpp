// The cost of one picture through the picture stage, in each look at the sizes the outputs
// use: a video at 4x (1280x960), a 1366x768 screen filled (1024x768), a 1100x700 window.
#include "picture/picture_stage.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void onePicture(benchmark::State& s, show::picture::Look look, int width, int height)
{
    std::vector<uint8_t> indices(320 * 240);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i * 7 + i / 320);
    show::platform::RgbPalette colours{};
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3),
                      static_cast<uint8_t>(255 - i)};
    show::picture::Stage stage(look, {320, 240}, {width, height});
    std::vector<uint8_t> rgb;
    for (auto _ : s) {
        stage.render(indices, colours, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    s.SetLabel(std::string(show::picture::lookName(stage.drawn())));
}

using show::picture::Look;
BENCHMARK_CAPTURE(onePicture, sharp_1280x960, Look::Sharp, 1280, 960);
BENCHMARK_CAPTURE(onePicture, smooth_1280x960, Look::Smooth, 1280, 960);
BENCHMARK_CAPTURE(onePicture, crt_1280x960, Look::Crt, 1280, 960);
BENCHMARK_CAPTURE(onePicture, sharp_960x720, Look::Sharp, 960, 720);
BENCHMARK_CAPTURE(onePicture, smooth_1024x768, Look::Smooth, 1024, 768);
BENCHMARK_CAPTURE(onePicture, crt_1024x768, Look::Crt, 1024, 768);
BENCHMARK_CAPTURE(onePicture, smooth_933x700, Look::Smooth, 933, 700);

} // namespace
