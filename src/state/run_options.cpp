#include "state/run_options.h"

#include "show/timeline.h"

#include <charconv>

namespace show {

namespace {

bool parseNumber(const std::string& text, uint32_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<uint32_t> parseStart(const std::string& text)
{
    uint32_t value = 0;
    if (!text.empty() && text[0] == 's') {
        if (!parseNumber(text.substr(1), value) || value >= kSceneCount)
            return std::nullopt;
        for (const auto& run : TimelineRuns)
            if (run.scene == value)
                return run.firstTick;
        return std::nullopt;
    }
    if (!parseNumber(text, value) || value > kLastShowTick)
        return std::nullopt;
    return value;
}

uint32_t Options::startTick() const
{
    return start.empty() ? 0 : parseStart(start).value_or(0);
}

} // namespace show
