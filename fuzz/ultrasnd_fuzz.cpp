// The ULTRASND reader on any environment block.
#include "music/card_glue.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto settings =
        show::music::CardGlue::parseUltrasnd(std::span<const uint8_t>(data, size));
    static_cast<void>(settings);
    return 0;
}
