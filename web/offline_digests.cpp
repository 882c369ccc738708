// show-digests: the whole show rendered offline, printed as digests of its pictures and sound,
// computed as the golden renders compute them (tests/golden): one line "key value" each for
// the chosen ticks (tick-N), every 250th retrace (retrace-N), the sound, the retrace count and
// the audio frames, then the wall time the run took. Built natively and as WebAssembly for
// node, so that the two builds can be held against the same golden files and timed side by
// side.
//   show-digests DATA MODULE [TICK,TICK,...]
#include "export/offline_render.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr uint64_t kFnvBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t digestOf(const std::vector<uint8_t>& bytes)
{
    uint64_t h = kFnvBasis;
    for (uint8_t b : bytes)
        h = (h ^ b) * kFnvPrime;
    return h;
}

std::string hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: show-digests DATA MODULE [TICK,TICK,...]\n");
        return 2;
    }
    show::Options options;
    options.dataPath = argv[1];
    options.modulePath = argv[2];
    if (argc > 3) {
        std::stringstream list(argv[3]);
        for (std::string item; std::getline(list, item, ',');)
            options.atTicks.push_back(static_cast<uint32_t>(std::stoul(item)));
    }
    const auto began = std::chrono::steady_clock::now();
    try {
        show::exporting::OfflineRun run(options);
        std::map<std::string, std::string> found;
        run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                            const show::platform::RgbPalette& colours) {
            if (retrace % 250 != 0)
                return;
            std::vector<uint8_t> rgb;
            show::platform::indicesToRgb(indices, 320, 240, colours, 1, rgb);
            found["retrace-" + std::to_string(retrace)] = hex(digestOf(rgb));
        };
        uint64_t sound = kFnvBasis;
        run.onAudio = [&](const int16_t* stereo, std::size_t frames) {
            for (std::size_t i = 0; i < frames * 2; ++i) {
                const auto v = static_cast<uint16_t>(stereo[i]);
                sound = (sound ^ (v & 0xFF)) * kFnvPrime;
                sound = (sound ^ (v >> 8)) * kFnvPrime;
            }
        };
        const int status = run.run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        for (const auto& frame : run.captured())
            found["tick-" + std::to_string(frame.tick)] = hex(digestOf(frame.rgb()));
        found["sound"] = hex(sound);
        found["retraces"] = std::to_string(run.retraces());
        found["audio-frames"] = std::to_string(run.audioFrames());
        for (const auto& [key, value] : found)
            std::printf("%s %s\n", key.c_str(), value.c_str());
        std::printf("seconds %.3f\n", seconds);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show-digests: %s\n", e.what());
        return 1;
    }
}
