/*
 * Turns the text of run options into start ticks and display rates, refusing malformed or
 * out-of-range input with an empty optional. Start times pass through whole milliseconds and are
 * then converted at the show's timer rate, while scene names are looked up in the timeline.
 * Integer arithmetic is used throughout, so no value depends on floating-point rounding.
 */
#include "state/run_options.h"

#include "platform/pit.h"
#include "show/scene_clock.h"
#include "show/timeline.h"

#include <charconv>

namespace show {

bool parseNumber(const std::string& text, uint32_t& value)
{
    // The end check refuses trailing characters such as "12x", though value may already have been
    // changed when this returns false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

namespace {

// "90", "90.5" or "02" for seconds, as a count of milliseconds; at most three decimals.
std::optional<uint64_t> parseSeconds(const std::string& text)
{
    const std::size_t dot = text.find('.');
    uint32_t whole = 0;
    if (!parseNumber(text.substr(0, dot), whole))
        return std::nullopt;
    uint32_t ms = 0;
    if (dot != std::string::npos) {
        std::string decimals = text.substr(dot + 1);
        if (decimals.empty() || decimals.size() > 3 || !parseNumber(decimals, ms))
            return std::nullopt;
        // Scales by the number of digits: "5" becomes 500 ms and "05" becomes 50 ms.
        for (std::size_t n = decimals.size(); n < 3; ++n)
            ms *= 10;
    }
    return uint64_t(whole) * 1000 + ms;
}

// "1:02.5" (minutes and seconds) or "1:00:05" (hours too), in milliseconds.
std::optional<uint64_t> parseClockTime(const std::string& text)
{
    uint64_t total = 0;
    std::size_t pos = 0;
    int fields = 0;
    for (std::size_t colon; (colon = text.find(':', pos)) != std::string::npos; pos = colon + 1) {
        uint32_t n = 0;
        // Only the leading field may reach 60, so "75:00" parses but "1:75:00" does not.
        if (!parseNumber(text.substr(pos, colon - pos), n) || (fields > 0 && n >= 60))
            return std::nullopt;
        total = total * 60 + n;
        ++fields;
    }
    const std::string last = text.substr(pos);
    const std::optional<uint64_t> seconds = parseSeconds(last);
    const std::size_t dot = last.find('.');
    // The last field needs exactly two digits before any point and must stay under a minute, so
    // "1:2" is refused. For "1:02.5", total is 1 and seconds 2500, giving 62500 ms.
    if (fields == 0 || fields > 2 || !seconds || *seconds >= 60000 ||
        (dot == std::string::npos ? last.size() : dot) != 2)
        return std::nullopt;
    return total * 60000 + *seconds;
}

} // namespace

uint32_t tickAtTime(uint64_t ms)
{
    // The first tick at or after that moment, at the timer's rate: its time, rounded down to
    // the tenth as the show prints times, reads as the moment asked for.
    const uint64_t rateNumerator = platform::Pit::InputClockHz;
    // Adding the denominator less one rounds the division up: 1000 ms is 61.91 ticks and gives 62.
    const uint64_t rateDenominator = uint64_t(kShowTimerDivisor) * 1000;
    return static_cast<uint32_t>((ms * rateNumerator + rateDenominator - 1) / rateDenominator);
}

std::optional<uint32_t> parseStart(const std::string& text)
{
    uint32_t value = 0;
    // A leading "s" picks a scene's first run, so "s9" gives tick 1854 although scene 9 returns
    // many times later.
    if (!text.empty() && text[0] == 's') {
        if (!parseNumber(text.substr(1), value) || value >= kSceneCount)
            return std::nullopt;
        for (const auto& run : TimelineRuns)
            if (run.scene == value)
                return run.firstTick;
        return std::nullopt;
    }
    // A bare number is a tick and a trailing "s" makes it seconds: "90" is tick 90, but "90s" is
    // tick 5572. Text that fits no form leaves ms empty and is refused below.
    std::optional<uint64_t> ms;
    if (text.find(':') != std::string::npos)
        ms = parseClockTime(text);
    else if (text.size() > 1 && text.back() == 's')
        ms = parseSeconds(text.substr(0, text.size() - 1));
    else if (parseNumber(text, value) && value <= kLastShowTick)
        return value;
    // The one-hour limit comes before the conversion because tickAtTime narrows to 32 bits, where
    // a huge time could wrap to a valid tick.
    if (!ms || *ms > 3600000)
        return std::nullopt;
    const uint32_t tick = tickAtTime(*ms);
    if (tick > kLastShowTick)
        return std::nullopt;
    return tick;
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
        // A single decimal means tenths: "59.7" gives 5970, while "59.07" gives 5907.
        if (decimals.size() == 1)
            hundredths *= 10;
    }
    // Bounding whole first keeps the multiplication by 100 from wrapping; the next check still
    // refuses "500.5" and rates under 10 Hz.
    if (whole > 500)
        return std::nullopt;
    const uint32_t centiHz = whole * 100 + hundredths;
    if (centiHz < 1000 || centiHz > 50000)
        return std::nullopt;
    return DisplayRate{DisplayRate::Kind::Fixed, centiHz};
}

uint32_t Options::startTick() const
{
    // Text that parseStart refuses starts at tick 0, just as an empty option does.
    return start.empty() ? 0 : parseStart(start).value_or(0);
}

} // namespace show
