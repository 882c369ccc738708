// The cost of putting one frame on screen: presentFrame into the planes, then the display's
// scan-out of the page with its colours (what the window or a video file takes at a retrace).
#include "display/display.h"
#include "platform/frame_writers.h"
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Screen {
    Screen()
    {
        machine.biosSetVideoMode(0x13);
        display.setDisplayMode();
        for (std::size_t i = 0; i < state.FrameBuffer.size(); ++i)
            state.FrameBuffer[i] = static_cast<uint8_t>(i * 7 + i / 320);
    }
    show::platform::OfflineHost host;
    show::platform::Machine machine{host};
    show::display::Display display{machine};
    show::ShowState state;
};

void presentFrame(benchmark::State& s)
{
    Screen screen;
    for (auto _ : s) {
        screen.display.presentFrame(screen.state.FrameBuffer);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 76800);
}
BENCHMARK(presentFrame);

void presentAndScanOut(benchmark::State& s)
{
    Screen screen;
    std::vector<uint8_t> indices(76800);
    std::vector<uint8_t> rgb;
    for (auto _ : s) {
        screen.display.presentFrame(screen.state.FrameBuffer);
        screen.machine.vga.latchStartAddress();
        screen.machine.vga.scanOut(indices);
        show::platform::indicesToRgb(indices, 320, 240,
                                     show::platform::dacColours(screen.machine.vga), 1, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(presentAndScanOut);

void memcpyFrame(benchmark::State& s)
{
    std::vector<uint8_t> a(76800, 3), b(76800);
    for (auto _ : s) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 76800);
}
BENCHMARK(memcpyFrame);

} // namespace
