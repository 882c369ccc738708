// The cost of putting one frame on screen: presentFrame into the planes, then the display's
// scan-out of the page with its colours (what the window or a video file takes at a retrace);
// a y4m frame of a whole show's render; and the pixel loops under them.
#include "display/display.h"
#include "export/frame_writers.h"
#include "platform/machine.h"
#include "platform/offline_host.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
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

void scanOut(benchmark::State& s)
{
    Screen screen;
    screen.display.presentFrame(screen.state.FrameBuffer);
    screen.machine.vga.latchStartAddress();
    std::vector<uint8_t> indices(76800);
    for (auto _ : s) {
        screen.machine.vga.scanOut(indices);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(scanOut);

// One retrace of a whole show to y4m: the page scanned out and written as a frame, to /dev/null.
// A new picture is converted to YUV; a held one (three retraces in four in the show) is not.
void y4mFrame(benchmark::State& s, bool newPicture)
{
    Screen screen;
    screen.display.presentFrame(screen.state.FrameBuffer);
    screen.machine.vga.latchStartAddress();
    std::vector<uint8_t> indices(76800);
    show::exporting::Y4mWriter writer("/dev/null", 320, 240, 125875, 2108);
    for (auto _ : s) {
        screen.machine.vga.scanOut(indices);
        if (newPicture)
            indices[0] ^= 1;
        writer.frame(indices, show::platform::dacColours(screen.machine.vga));
    }
}
BENCHMARK_CAPTURE(y4mFrame, newPicture, true);
BENCHMARK_CAPTURE(y4mFrame, heldPicture, false);

// The pixel loops alone, in each width this processor has.
void pixelLoops(benchmark::State& s, int loop, show::platform::PixelLanes lanes)
{
    using namespace show::platform;
    if (lanes == PixelLanes::Vbmi && widestPixelLanes() != PixelLanes::Vbmi) {
        s.SkipWithError("this processor has no AVX-512 VBMI");
        return;
    }
    std::vector<uint8_t> in(4 * 76800), out(4 * 76800);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 13 + i / 320);
    ComponentTables tables{};
    for (int i = 0; i < 256; ++i)
        tables[0][i] = tables[1][i] = tables[2][i] = static_cast<uint8_t>(255 - i);
    for (auto _ : s) {
        switch (loop) {
        case 0: // y4m: three planes of a picture
            lookUpPlanes(in.data(), 76800, tables,
                         {out.data(), out.data() + 76800, out.data() + 2 * 76800}, lanes);
            break;
        case 1: // RGB: a picture's packed pixels
            lookUpPacked(in.data(), 76800, tables, out.data(), lanes);
            break;
        case 2: // present: one page into its four planes
            for (int p = 0; p < 4; ++p)
                gatherEveryFourth(in.data() + p, 19200, out.data() + p * 19200, lanes);
            break;
        default: // scan-out: one page out of its four planes
            interleaveFour(
                {in.data(), in.data() + 65536, in.data() + 2 * 65536, in.data() + 3 * 65536}, 19200,
                out.data(), lanes);
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(pixelLoops, yuvPlanesPortable, 0, show::platform::PixelLanes::Portable);
BENCHMARK_CAPTURE(pixelLoops, yuvPlanesVbmi, 0, show::platform::PixelLanes::Vbmi);
BENCHMARK_CAPTURE(pixelLoops, rgbPackedPortable, 1, show::platform::PixelLanes::Portable);
BENCHMARK_CAPTURE(pixelLoops, rgbPackedVbmi, 1, show::platform::PixelLanes::Vbmi);
BENCHMARK_CAPTURE(pixelLoops, intoPlanesPortable, 2, show::platform::PixelLanes::Portable);
BENCHMARK_CAPTURE(pixelLoops, intoPlanesVbmi, 2, show::platform::PixelLanes::Vbmi);
BENCHMARK_CAPTURE(pixelLoops, outOfPlanesPortable, 3, show::platform::PixelLanes::Portable);
BENCHMARK_CAPTURE(pixelLoops, outOfPlanesVbmi, 3, show::platform::PixelLanes::Vbmi);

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
