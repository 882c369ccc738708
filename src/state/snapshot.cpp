/*
 * Saves, checks, restores and compares a running show as up to four parts: machine, card, clock
 * and the show itself. Each part is saved against the same part of an earlier snapshot, when there
 * is one. Interrupt handlers are callables bound to live objects, so only the lines they sit on
 * are saved, and restoring binds them anew as its last step.
 */
#include "state/snapshot.h"

#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"
#include "show/show.h"

#include <stdexcept>

namespace show {

namespace {

// Must not exceed the 16 bits of the handlerLines mask.
constexpr int kIrqLines = 16;

// The show's part of a snapshot: the Show, and the lines on which its components had set
// interrupt handlers (routines of theirs, set again by restoreShow).
template <class S>
struct ShowPart {
    // S is const Show for saving, checking and comparing, and Show for restoring.
    S& show;
    uint16_t handlerLines = 0; // bit n: line n had a handler

    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("show", self.show);
        v("handlerLines", self.handlerLines);
    }
};

uint16_t handlerLinesOf(const platform::Machine& machine)
{
    uint16_t lines = 0;
    for (int line = 0; line < kIrqLines; ++line)
        if (machine.hasIrqHandler(line))
            lines |= static_cast<uint16_t>(1u << line);
    return lines;
}

// Runs after the show's state is back, since the music's line is read from the restored glue. The
// handlers keep references into show, which must therefore outlive them and stay where it is.
void setHandlers(Show& show, uint16_t lines)
{
    platform::Machine& machine = show.machine;
    for (int line = 0; line < kIrqLines; ++line) {
        if (!(lines & (1u << line)))
            continue;
        if (line == 0) {
            SceneClock& clock = show.sceneClock;
            machine.setIrqHandler(0, [&clock] { clock.timerTick(); });
        } else if (show.music.glue.hooked() && line == show.music.glue.effectiveLine()) {
            music::CardGlue& glue = show.music.glue;
            machine.setIrqHandler(line, [&glue] { glue.cardInterrupt(); });
        } else {
            throw std::logic_error("a snapshot names an interrupt handler no component owns");
        }
    }
}

template <class T>
const T* partOf(const ShowSnapshot* base, const T ShowSnapshot::*part)
{
    return base ? &(base->*part) : nullptr;
}

const SavedState* partOf(const ShowSnapshot* base,
                         const std::optional<SavedState> ShowSnapshot::*part)
{
    // Null without a base and also when the base was saved without this part; the new part then
    // has nothing to share with.
    return base && base->*part ? &*(base->*part) : nullptr;
}

void append(std::vector<std::string>& to, std::vector<std::string> more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

} // namespace

std::size_t ShowSnapshot::bytesHeld(std::unordered_set<const void*>& seen) const
{
    // The one seen set goes through every part, so memory they share is counted once.
    std::size_t total = sizeof *this + machine.bytesHeld(seen) + show.bytesHeld(seen);
    if (card)
        total += card->bytesHeld(seen);
    if (clock)
        total += clock->bytesHeld(seen);
    return total;
}

ShowSnapshot saveShow(const Show& show, const platform::WavetableCard* card,
                      const platform::OfflineHost* host, const ShowSnapshot* base)
{
    if (show.machine.dos.anyOpen())
        throw std::logic_error("a machine with open files cannot be saved");
    ShowSnapshot s;
    s.tick = show.state.clock.showTick.get();
    s.machine = saveState(show.machine, partOf(base, &ShowSnapshot::machine));
    if (card)
        s.card = saveState(*card, partOf(base, &ShowSnapshot::card));
    if (host)
        s.clock = saveState(*host, partOf(base, &ShowSnapshot::clock));
    // The mask is read from the machine, which knows the handlers, but travels with the show's
    // part.
    const ShowPart<const Show> part{show, handlerLinesOf(show.machine)};
    s.show = saveState(part, partOf(base, &ShowSnapshot::show));
    return s;
}

bool snapshotFits(const ShowSnapshot& s, const Show& show, const platform::WavetableCard* card,
                  const platform::OfflineHost* host)
{
    // A card or host present on one side only does not count against the fit; restoreShow leaves
    // such a part alone. The show's handler mask stays 0 here, as shape matters and not values.
    return stateFits(s.machine, show.machine) && (!s.card || !card || stateFits(*s.card, *card)) &&
           (!s.clock || !host || stateFits(*s.clock, *host)) &&
           stateFits(s.show, ShowPart<const Show>{show});
}

void restoreShow(const ShowSnapshot& s, Show& show, platform::WavetableCard* card,
                 platform::OfflineHost* host)
{
    if (!snapshotFits(s, show, card, host))
        throw std::logic_error("a snapshot of another shape than the show it is restored into");
    restoreState(s.machine, show.machine);
    if (s.card && card)
        restoreState(*s.card, *card);
    if (s.clock && host)
        restoreState(*s.clock, *host);
    // restoreState fills handlerLines from the snapshot, and setHandlers then works from it.
    ShowPart<Show> part{show};
    restoreState(s.show, part);
    setHandlers(show, part.handlerLines);
}

std::vector<std::string> stateDifferences(const ShowSnapshot& s, const Show& show,
                                          const platform::WavetableCard* card,
                                          const platform::OfflineHost* host)
{
    std::vector<std::string> found = stateDifferences(s.machine, show.machine, "machine");
    // Only a card that is given but was not saved is reported; a saved card with none given is
    // passed over. The host is treated alike.
    if (card && !s.card)
        found.push_back("card (saved without one)");
    else if (card)
        append(found, stateDifferences(*s.card, *card, "card"));
    if (host && !s.clock)
        found.push_back("clock (saved without one)");
    else if (host)
        append(found, stateDifferences(*s.clock, *host, "clock"));
    const ShowPart<const Show> part{show, handlerLinesOf(show.machine)};
    // The prefix is empty because ShowPart's own list already names its members "show" and
    // "handlerLines". The mask is taken afresh from the machine, so a handler added or removed
    // since the save shows up too.
    append(found, stateDifferences(s.show, part, ""));
    if (s.tick != show.state.clock.showTick.get())
        found.push_back("tick");
    return found;
}

} // namespace show
