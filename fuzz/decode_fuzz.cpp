// The frame decoder on any bytes: the first byte picks the target's size, the second where the
// image starts; the rest is the data. Two decodes in a row share the block palette, as in the
// show. Every write must stay in the target and every read in the data.
#include "pictures/frame_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size)
{
    if (size < 2)
        return 0;
    // The sizes that the show decodes into, and a few that cut images short.
    constexpr std::size_t TargetSizes[] = {0, 1, 63, 2400, 9600, 76800, 77578, 96000};
    const std::size_t targetSize = TargetSizes[bytes[0] % std::size(TargetSizes)];
    const std::size_t source = bytes[1];
    // An exact-size copy, so that a read one past the end is caught.
    const std::vector<uint8_t> data(bytes + 2, bytes + size);
    std::vector<uint8_t> target(targetSize);

    show::pictures::FrameDecoder decoder;
    for (int pass = 0; pass < 2; ++pass) {
        const auto result = decoder.decodeFrame(data, source, target);
        if (result.written > target.size() || result.sourceEnd > data.size())
            std::abort();
        if (result.complete && source + 2 > data.size())
            std::abort();
    }
    return 0;
}
