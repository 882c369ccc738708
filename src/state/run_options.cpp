#include "state/run_options.h"

#include "show/timeline.h"

#include <charconv>

namespace show {

bool parseNumber(const std::string& text, uint32_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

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

std::optional<DisplayRate> parseDisplayRate(const std::string& text)
{
    if (text == "vga")
        return DisplayRate{DisplayRate::Kind::Registers, 0};
    if (text == "screen")
        return DisplayRate{DisplayRate::Kind::Screen, 0};
    // Whole hertz, then up to two decimals: the rate is kept exactly, as a live run reports it.
    const std::size_t dot = text.find('.');
    uint32_t whole = 0;
    if (!parseNumber(text.substr(0, dot), whole))
        return std::nullopt;
    uint32_t hundredths = 0;
    if (dot != std::string::npos) {
        const std::string decimals = text.substr(dot + 1);
        if (decimals.empty() || decimals.size() > 2 || !parseNumber(decimals, hundredths))
            return std::nullopt;
        if (decimals.size() == 1)
            hundredths *= 10;
    }
    if (whole > 500)
        return std::nullopt;
    const uint32_t centiHz = whole * 100 + hundredths;
    if (centiHz < 1000 || centiHz > 50000)
        return std::nullopt;
    return DisplayRate{DisplayRate::Kind::Fixed, centiHz};
}

uint32_t Options::startTick() const
{
    return start.empty() ? 0 : parseStart(start).value_or(0);
}

} // namespace show
