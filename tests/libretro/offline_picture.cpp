// The offline picture of one frame of the show's display clock, as a PNG: what a libretro front
// end must show after that many frames of the core (retroarch_test.sh compares the two).
// Usage: offline_picture DATA MODULE FRAME OUT.png [vga|HZ]  (FRAME counts from 1)
#include "export/frame_writers.h"
#include "export/offline_render.h"
#include "platform/scan_out.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: offline_picture DATA MODULE FRAME OUT.png [vga|HZ]\n");
        return 2;
    }
    show::Options options;
    options.dataPath = argv[1];
    options.modulePath = argv[2];
    const uint64_t frame = std::strtoull(argv[3], nullptr, 10);
    if (argc > 5)
        options.displayRate = show::parseDisplayRate(argv[5]).value_or(options.displayRate);
    show::exporting::OfflineRun run(options);
    std::vector<uint8_t> rgb;
    run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                        const show::platform::RgbPalette& colours) {
        if (retrace + 1 == frame)
            show::platform::indicesToRgb(indices, 320, 240, colours, 1, rgb);
    };
    run.run();
    std::string error = "the show has no frame " + std::string(argv[3]);
    if (rgb.empty() || !show::exporting::writePng(argv[4], rgb, 320, 240, error)) {
        std::fprintf(stderr, "offline_picture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
