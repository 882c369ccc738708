/*
 * Reads the caption texts and works out when each one shows. parseCaptions turns the file into one
 * text a page; ShowClock relates the show's timer ticks to the display's retraces and both to
 * nanoseconds. timedCaptions joins the two with the table of caption ticks, and captionAtFrame
 * looks up its result. A ShowClock is taken from a machine whose show has started, which
 * offlineShowClock arranges on a machine of its own.
 */
#include "captions/captions.h"

#include "captions/caption_font.h"

#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/pit.h"
#include "platform/wavetable_card.h"
#include "show/show.h"
#include "state/offline_show.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace show::captions {

namespace {

constexpr std::string_view PageMarker = "= page ";

// Dropping '\r' as well lets a file with CRLF line ends parse the same.
std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Pages must run from 0 without a hole up to kCaptionCount - 1, each with some text. On an error
// the texts read so far stay in the result, so callers check `error` first.
ParsedCaptions parseCaptions(std::string_view file)
{
    ParsedCaptions parsed;
    int page = -1; // the page whose lines are being read
    int lineNumber = 0;
    bool gap = false; // a blank line since the caption's last line
    auto fail = [&](const std::string& what) {
        parsed.error = "line " + std::to_string(lineNumber) + ": " + what;
        return parsed;
    };
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        const std::string_view line = trimRight(file.substr(0, end));
        file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
        // Counted before comments and blank lines are skipped, so an error names the line as an
        // editor shows it.
        ++lineNumber;
        if (!line.empty() && line[0] == '#')
            continue;
        if (line.empty()) {
            gap = true;
            continue;
        }
        if (line.substr(0, PageMarker.size()) == PageMarker) {
            const std::string_view number = line.substr(PageMarker.size());
            int n = -1;
            const auto [last, ec] =
                std::from_chars(number.data(), number.data() + number.size(), n);
            // The number must fill the rest of the line: "3x" stops early and is refused, as is a
            // number too large for an int.
            if (ec != std::errc() || last != number.data() + number.size())
                return fail("\"= page\" needs a page number");
            if (n != page + 1)
                return fail("page " + std::to_string(n) + " where page " +
                            std::to_string(page + 1) + " comes next");
            if (n >= kCaptionCount)
                return fail("there are only " + std::to_string(kCaptionCount) + " pages");
            // A page can only be known to be empty when the next one starts; the last page gets
            // the same check after the loop.
            if (page >= 0 && parsed.texts[page].empty())
                return fail("page " + std::to_string(page) + " has no caption");
            page = n;
            gap = false;
            continue;
        }
        if (page < 0)
            return fail("a caption line before the first \"= page\"");
        // Bytes of UTF-8 text beyond ASCII fail whether char is signed (below 0x20) or not (above
        // 0x7E). A tab inside a line fails too.
        for (char c : line)
            if (c < 0x20 || c > 0x7E)
                return fail("only printable ASCII can be shown");
        std::string& text = parsed.texts[page];
        // Lines A, B, a blank one and C give "A\nB\n\nC", the form in which wrapCaption sees a new
        // group. Blank lines before a page's first text add nothing.
        if (!text.empty())
            text += gap ? "\n\n" : "\n";
        text += line;
        gap = false;
    }
    if (page != kCaptionCount - 1)
        return fail("the captions end after page " + std::to_string(page) + " of " +
                    std::to_string(kCaptionCount));
    if (parsed.texts[page].empty())
        return fail("page " + std::to_string(page) + " has no caption");
    return parsed;
}

CaptionTexts englishCaptions()
{
    ParsedCaptions parsed = parseCaptions(englishCaptionFile());
    if (!parsed.error.empty())
        throw std::logic_error("the embedded captions file: " + parsed.error);
    // A member of a local is not moved by a plain return, so without std::move the texts would be
    // copied.
    return std::move(parsed.texts);
}

uint64_t ShowClock::tickNs(uint32_t tick) const
{
    return tick == 0 ? sceneClockStartNs
                     : platform::Pit::tickTimeNs(sceneClockStartNs, timerDivisor, tick);
}

uint64_t ShowClock::retraceNs(uint64_t frame) const
{
    return modeEpochNs + display.retraceStartNs(frame);
}

uint64_t ShowClock::firstFrameReading(uint32_t tick) const
{
    // HW: a timer interrupt due at the very moment a retrace starts is taken first.
    const uint64_t ns = tickNs(tick);
    // The display counts from the moment its mode was set. A tick before that is held at 0, as the
    // unsigned difference would wrap to a huge time.
    return display.frameAtOrAfter(ns > modeEpochNs ? ns - modeEpochNs : 0);
}

// `frame` must not come before `fromFrame`: the difference is unsigned. The same holds for
// videoMs.
double ShowClock::videoSeconds(uint64_t fromFrame, uint64_t frame) const
{
    const auto rate = display.frameRate();
    return static_cast<double>(frame - fromFrame) * rate.den / rate.num;
}

uint64_t ShowClock::videoMs(uint64_t fromFrame, uint64_t frame) const
{
    // Frame i of the video starts at i frame periods of the display clock exactly.
    const auto rate = display.frameRate();
    // The product is taken in 128 bits so that it cannot overflow before the division. Dividing
    // last, and rounding down once, keeps errors from adding up: at 70 frames a second frame 4 is
    // at 57 ms, not 4 * 14 = 56.
    const unsigned __int128 frames = static_cast<unsigned __int128>(frame - fromFrame);
    return static_cast<uint64_t>(frames * rate.den * 1000u / rate.num);
}

ShowClock ShowClock::of(const platform::Machine& machine, uint32_t showTick)
{
    ShowClock clock;
    clock.modeEpochNs = machine.modeEpochNs();
    clock.timerDivisor = machine.pit.divisor();
    clock.display = machine.vga.geometry();
    // The next interrupt is the one that makes showTick showTick + 1, counted from tick 0.
    const uint64_t next = machine.pit.nextTickNs();
    const uint64_t sinceStart = platform::Pit::tickTimeNs(0, clock.timerDivisor, showTick + 1);
    // Works back to tick 0: with showTick at 5 the next interrupt is the sixth, so six ticks' time
    // is taken off it. This holds only if the divisor has been the same since tick 0.
    clock.sceneClockStartNs = next - sinceStart;
    return clock;
}

ShowClock offlineShowClock(const Options& options)
{
    // The host is declared before the machine that refers to it, and so outlives it.
    platform::OfflineHost host;
    platform::Machine machine(host);
    platform::WavetableCard card(machine);
    machine.attachCard(&card, &card);
    configureMachine(machine, options);
    host.setMixing(false);
    Show theShow(machine);
    theShow.startUp();
    return ShowClock::of(machine, theShow.state.clock.showTick.get());
}

std::vector<Caption> timedCaptions(const ShowClock& clock, const CaptionTexts& texts)
{
    std::vector<Caption> out;
    for (const CaptionTicks& cue : captionTicks()) {
        Caption c;
        c.page = cue.page;
        c.text = texts[cue.page];
        c.firstTick = cue.firstTick;
        c.endTick = cue.endTick;
        c.firstFrame = clock.firstFrameShowing(cue.firstTick);
        c.endFrame = clock.firstFrameShowing(cue.endTick);
        // Times come from the frames, not the ticks, so a caption starts and ends exactly on a
        // retrace.
        c.firstNs = clock.retraceNs(c.firstFrame);
        c.endNs = clock.retraceNs(c.endFrame);
        out.push_back(std::move(c));
    }
    return out;
}

const Caption* captionAtFrame(std::span<const Caption> captions, uint64_t frame)
{
    // The end frame is not included: a caption from 100 to 170 shows on frames 100 to 169. Where
    // captions overlap, the first in the span wins.
    for (const Caption& c : captions)
        if (frame >= c.firstFrame && frame < c.endFrame)
            return &c;
    return nullptr;
}

VideoFrames renderedFrames(const ShowClock& clock, uint32_t startTick, uint32_t endTick)
{
    // The render writes the retrace at which it sees its end tick and stops; at the end of the
    // Timeline the show loop leaves after the retrace at which showTick passes it.
    const uint32_t last = endTick < kLastShowTick ? endTick : kTicksAfterShow;
    // `end` is one past the last frame, hence the + 1: if the end tick is first read at frame 80,
    // frame 80 is still written and `end` is 81.
    return {.first = clock.firstFrameReading(startTick), .end = clock.firstFrameReading(last) + 1};
}

} // namespace show::captions
