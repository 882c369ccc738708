// The data file's index on any file size, resource and frame number: the size check accepts
// exactly the files that hold the last frame's shortest image, and every lookup of a valid
// resource lands inside such a file.
#include "pictures/data_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size)
{
    using namespace show::pictures;
    uint64_t fileSize = 0;
    int32_t resource = 0;
    uint32_t frame = 0;
    if (size < sizeof fileSize + sizeof resource + sizeof frame)
        return 0;
    std::memcpy(&fileSize, bytes, sizeof fileSize);
    std::memcpy(&resource, bytes + sizeof fileSize, sizeof resource);
    std::memcpy(&frame, bytes + sizeof fileSize + sizeof resource, sizeof frame);
    // Sizes near the limit matter most; fold most inputs onto them.
    if (bytes[0] & 1)
        fileSize = kLastFrameStart - 8 + fileSize % 16;

    const auto problem = checkDataSize(static_cast<std::size_t>(fileSize));
    if (problem.has_value() != (fileSize < kMinimumDataSize))
        std::abort();

    try {
        const uint32_t offset = frameOffset(resource, frame);
        if (resource < 0 || resource >= kResourceCount || offset > kLastFrameStart)
            std::abort();
    } catch (const std::out_of_range&) {
        if (resource >= 0 && resource < kResourceCount)
            std::abort();
    }
    return 0;
}
