// The libretro core as a front end runs it (through the tests' own front end): the time of a
// retro_run frame over the whole show, and the size and time of retro_serialize and
// retro_unserialize at moments spread over it, with the core option "Look" at sharp or crt. A
// timing program, not a Google Benchmark one.
// Usage: libretro_bench CORE DATA [sharp|crt]
#include "tests/libretro/libretro_front_end.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double usSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: libretro_bench CORE DATA [sharp|crt]\n");
        return 2;
    }
    const std::string look = argc == 4 ? argv[3] : "sharp";
    std::vector<double> frames, saves, loads;
    std::size_t announced = 0, largest = 0;
    unsigned width = 0, height = 0;
    {
        show::testing::LibretroFrontEnd front(argv[1]);
        front.variables["show_look"] = look;
        const auto loadStart = Clock::now();
        if (!front.loadGame(argv[2])) {
            std::fprintf(stderr, "libretro_bench: the core did not load %s\n", argv[2]);
            return 1;
        }
        const double loadUs = usSince(loadStart);
        announced = front.serializeSize();
        // The whole show: about 10,600 frames at the registers' clock.
        for (int i = 0; i < 10600; ++i) {
            const auto start = Clock::now();
            front.run();
            frames.push_back(usSince(start));
            if (i % 100 == 50) {
                const auto s = Clock::now();
                const std::vector<uint8_t> state = front.serialize();
                saves.push_back(usSince(s));
                std::size_t used = state.size();
                while (used > 0 && state[used - 1] == 0)
                    --used;
                largest = std::max(largest, used);
                const auto l = Clock::now();
                if (!front.unserialize(state)) {
                    std::fprintf(stderr, "libretro_bench: a state was refused\n");
                    return 1;
                }
                loads.push_back(usSince(l));
            }
        }
        width = front.width;
        height = front.height;
        std::printf("retro_load_game: %.1f ms\n", loadUs / 1000);
    }
    double total = 0;
    for (double f : frames)
        total += f;
    std::printf(
        "retro_run (%s, %ux%u): %zu frames, mean %.1f us, median %.1f us, slowest %.1f us\n",
        look.c_str(), width, height, frames.size(), total / frames.size(), median(frames),
        *std::max_element(frames.begin(), frames.end()));
    std::printf("retro_serialize: %zu bytes announced, at most %zu used; median %.2f ms, slowest "
                "%.2f ms (%zu states)\n",
                announced, largest, median(saves) / 1000,
                *std::max_element(saves.begin(), saves.end()) / 1000, saves.size());
    std::printf("retro_unserialize: median %.2f ms, slowest %.2f ms\n", median(loads) / 1000,
                *std::max_element(loads.begin(), loads.end()) / 1000);
    return 0;
}
