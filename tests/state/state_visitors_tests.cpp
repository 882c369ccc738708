// The state visitors: whatever a class lists is saved, restored, compared and counted, with no
// line of state/ knowing the class; and every member each device and component lists comes
// back from a save byte for byte.
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"
#include "show/show.h"
#include "state/state_visitors.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

namespace show {
namespace {

// Gives every member a state list names a value from a seeded generator, whatever its kind.
class Scribbler {
public:
    // The same seed over the same list gives the same values and lengths, which the tests that
    // scribble over two objects and compare them rely on.
    explicit Scribbler(uint32_t seed) : random(seed) {}

    // What a class's visitState calls for each member it lists; the name plays no part in the
    // value.
    template <class T>
    void operator()(const char*, T& member)
    {
        visit(member);
    }

    // Picks the first branch that fits, so the order counts: a class with a list of its own is
    // walked member by member before anything treats it as bytes, and bool comes before the plain
    // types.
    template <class T>
    void visit(T& value)
    {
        if constexpr (VisitsState<T, Scribbler>) {
            T::visitState(value, *this);
        } else if constexpr (std::is_same_v<T, bool>) {
            // Only 0 or 1: a random byte written over a bool would be no valid value of it.
            value = random() & 1;
        } else if constexpr (detail::AtomicOf<T>::value) {
            // The atomic's inner value cannot be reached by reference, so a plain one is scribbled
            // and then stored.
            typename T::value_type v{};
            visit(v);
            value.store(v);
        } else if constexpr (detail::SharedOf<T>::value) {
            typename detail::SharedOf<T>::Value v{};
            visit(v);
            value.set(v);
        } else if constexpr (PlainState<T>) {
            auto* bytes = reinterpret_cast<uint8_t*>(&value);
            for (std::size_t i = 0; i < sizeof value; ++i)
                bytes[i] = static_cast<uint8_t>(random() | 1); // never all zeros
        } else if constexpr (detail::ArrayOf<T>::value) {
            for (auto& e : value)
                visit(e);
        } else if constexpr (detail::SequenceOf<T>::value) {
            // Grows by 1 to 5 elements, so an empty string or vector never stays empty; the
            // comparer's test needs that to change name[0].
            value.resize(value.size() + 1 + random() % 5); // the length is state too
            for (auto& e : value)
                visit(e);
        } else {
            // A member of a kind none of the branches knows stops the build here instead of being
            // skipped in silence.
            static_assert(detail::MapOf<T>::value);
            // Up to three entries: a key drawn twice overwrites the earlier one, but at least one
            // entry is left.
            for (int n = 0; n < 3; ++n) {
                typename T::key_type key{};
                typename T::mapped_type mapped{};
                visit(key);
                visit(mapped);
                value[key] = mapped;
            }
        }
    }

private:
    std::mt19937 random;
};

// A member that lists its own: it has padding, so it cannot be saved as its bytes.
struct Part {
    uint8_t a = 0;
    uint32_t b = 0;
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("a", self.a);
        v("b", self.b);
    }
};

// A device model as a newcomer writes one: one member of every kind, listed once. The second
// kind has one member more, which nothing in state/ has heard of.
template <bool WithAddedMember>
class TestDevice {
public:
    // Self is deduced, so this one list can serve a const object as well as one being written. The
    // added member comes last: both kinds of device then agree in everything before it, and differ
    // only by what follows.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("reg", self.reg);
        v("counter", self.counter);
        v("shared", self.shared);
        v("memory", self.memory);
        v("samples", self.samples);
        v("name", self.name);
        v("table", self.table);
        v("part", self.part);
        v("parts", self.parts);
        if constexpr (WithAddedMember)
            v("added", self.added);
    }
    // Rebuilds what the list leaves out from what it holds; without this call a restored device
    // would keep its old derived value.
    void stateRestored() { derived = reg * 2; }

    uint8_t reg = 0;
    std::atomic<uint32_t> counter{0};
    Shared<int32_t> shared{0};
    // Three whole chunks, large enough to be counted and shared as a block while the other members
    // are not.
    std::array<uint8_t, 3 * SharedBytes::kChunkBytes> memory{};
    std::vector<int16_t> samples;
    std::string name;
    std::map<std::string, int> table;
    Part part;
    std::array<Part, 4> parts{};
    uint32_t added = 0;
    int derived = 0; // follows from reg: not saved
};

TEST(StateVisitors, AMemberAddedToAListIsSavedRestoredComparedAndCounted)
{
    TestDevice<true> device;
    Scribbler(1).visit(device);
    // A known value in place of the scribbled one, so that the check after the restore can name
    // it.
    device.added = 0xC0FFEE;
    const SavedState saved = saveState(device);

    TestDevice<true> fresh;
    // The fresh device must differ first, or the equality after the restore would prove nothing.
    EXPECT_FALSE(stateDifferences(saved, fresh, "").empty());
    restoreState(saved, fresh);
    EXPECT_EQ(fresh.added, 0xC0FFEEu);
    EXPECT_EQ(fresh.derived, device.reg * 2) << "stateRestored runs after the list is read";
    EXPECT_EQ(stateDifferences(saved, fresh, ""), std::vector<std::string>{});
    EXPECT_TRUE(saveState(fresh) == saved);

    fresh.added ^= 1;
    // The prefix is joined to the member's name by a dot; the calls with an empty prefix report
    // bare names.
    EXPECT_EQ(stateDifferences(saved, fresh, "device"), std::vector<std::string>{"device.added"});
    const StateSize with = sizeState(device);
    TestDevice<false> without;
    // The same seed gives the vector, string and map the same lengths in both devices, because the
    // added member is drawn last. The sizes can then differ only by its four bytes.
    Scribbler(1).visit(without);
    EXPECT_EQ(with.bytes, sizeState(without).bytes + sizeof device.added);
    EXPECT_EQ(with.blocks, 1u);
    EXPECT_EQ(with.blockBytes, device.memory.size());
}

TEST(StateVisitors, TheComparerNamesTheMemberThatDiffers)
{
    struct Case {
        const char* name;
        std::function<void(TestDevice<false>&)> change;
        std::vector<std::string> differences;
    };
    // Flipping the lowest bit changes a value whatever the scribbler put there. Members are
    // reported in list order and a block by its name alone, without the byte's place.
    const Case cases[] = {
        {"a register", [](auto& d) { d.reg ^= 1; }, {"reg"}},
        {"an atomic", [](auto& d) { d.counter.fetch_add(1); }, {"counter"}},
        {"a value shared with an interrupt",
         [](auto& d) { d.shared.set(d.shared.get() + 1); },
         {"shared"}},
        {"a byte of a block",
         [](auto& d) { d.memory[2 * SharedBytes::kChunkBytes + 5] ^= 1; },
         {"memory"}},
        {"a member of an element", [](auto& d) { d.parts[2].b ^= 1; }, {"parts[2].b"}},
        {"a nested member", [](auto& d) { d.part.a ^= 1; }, {"part.a"}},
        {"a character", [](auto& d) { d.name[0] ^= 1; }, {"name"}},
        {"a length, which ends the comparison",
         [](auto& d) {
             d.samples.push_back(1);
             // This change must go unreported: parts come after samples in the list, and the
             // comparison has ended by then.
             d.parts[3].a ^= 1;
         },
         {"samples (its length; nothing after it compared)"}},
        {"two members",
         [](auto& d) {
             d.reg ^= 1;
             d.parts[0].a ^= 1;
         },
         {"reg", "parts[0].a"}},
        {"an entry of a map", [](auto& d) { d.table.begin()->second ^= 1; }, {"table"}},
    };
    TestDevice<false> device;
    // Scribbled rather than left fresh, since the cases need a first character in name and an
    // entry in table.
    Scribbler(2).visit(device);
    const SavedState saved = saveState(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice<false> changed;
        // Each case changes its own copy of the saved state, so no change carries over into the
        // next.
        restoreState(saved, changed);
        c.change(changed);
        EXPECT_EQ(stateDifferences(saved, changed, ""), c.differences);
    }
}

// Part's bytes with a bool where Part has its first byte.
struct Flagged {
    // Part's saved state fits this one although the member names differ: what must agree is the
    // form of the bytes, and here also that the first is a valid bool.
    bool on = false;
    uint32_t b = 0;
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("on", self.on);
        v("b", self.b);
    }
};

TEST(StateVisitors, AStateOfAnotherShapeIsRefused)
{
    TestDevice<true> longer;
    TestDevice<false> shorter;
    // With one seed the two agree up to the added member, so only the length is wrong: one way the
    // saved state has four bytes left over, the other way it runs out four bytes early.
    Scribbler(4).visit(longer);
    Scribbler(4).visit(shorter);
    EXPECT_TRUE(stateFits(saveState(longer), longer));
    EXPECT_TRUE(stateFits(saveState(shorter), shorter));
    EXPECT_FALSE(stateFits(saveState(longer), shorter));
    EXPECT_FALSE(stateFits(saveState(shorter), longer));
    EXPECT_THROW(restoreState(saveState(longer), shorter), std::logic_error);
    EXPECT_THROW(restoreState(saveState(shorter), longer), std::logic_error);
    EXPECT_EQ(stateDifferences(saveState(longer), shorter, ""),
              std::vector<std::string>{"(the saved state holds more than the object)"});

    // A byte that is no bool: the checker refuses it as the reader does.
    Flagged flagged;
    // 0 and 1 are the two bytes a bool may hold; 2 and 0xff are the nearest and the farthest that
    // it may not.
    for (uint8_t a : {0, 1, 2, 0xff}) {
        SCOPED_TRACE(static_cast<int>(a));
        Part part;
        part.a = a;
        const SavedState saved = saveState(part);
        EXPECT_EQ(stateFits(saved, flagged), a <= 1);
        if (a <= 1)
            EXPECT_NO_THROW(restoreState(saved, flagged));
        else
            EXPECT_THROW(restoreState(saved, flagged), std::logic_error);
    }
}

TEST(StateVisitors, ALargeMemberIsSharedWithTheCopyItWasSavedAgainst)
{
    TestDevice<false> device;
    Scribbler(3).visit(device);
    const SavedState first = saveState(device);
    device.memory[0] ^= 1; // only the first of its three chunks
    device.reg ^= 1;
    const SavedState second = saveState(device, &first);
    std::unordered_set<const void*> seen;
    // Notes the blocks the first state holds, so that the next call counts only what the second
    // holds beyond them.
    first.bytesHeld(seen);
    const std::size_t more = second.bytesHeld(seen);
    // The changed chunk must be new, which gives the lower bound. The other two are shared, so
    // with the small members the sum stays under two chunks; a full copy would take three.
    EXPECT_GE(more, SharedBytes::kChunkBytes);
    EXPECT_LT(more, 2 * SharedBytes::kChunkBytes);
}

// Scribbles over everything an object lists, saves it, restores it into another made the same
// way, and returns what then differs (nothing, when every listed byte came back).
template <class T>
std::vector<std::string> roundTrip(const std::function<T&()>& make, uint32_t seed)
{
    // make returns a reference to an object its caller keeps alive; the source has to outlive the
    // second call of make.
    T& source = make();
    Scribbler(seed).visit(source);
    const SavedState saved = saveState(source);
    T& target = make();
    // Guards against a test that passes for nothing: if the scribbles left no trace, a restore
    // that did nothing would look right.
    if (stateDifferences(saved, target, "").empty())
        return {"(the scribbles changed nothing)"};
    restoreState(saved, target);
    std::vector<std::string> found = stateDifferences(saved, target, "");
    // Saves the target afresh too, so the result does not rest on the comparer alone.
    if (!(saveState(target) == saved))
        found.push_back("(saved again, it differs)");
    return found;
}

// Each device and component in turn, made fresh (as a fresh machine has it) twice.
TEST(StateVisitors, EveryListedByteOfEachDeviceAndComponentComesBack)
{
    // Hosts are declared before the machines built on them, and machines before cards and shows,
    // so that each is destroyed only after what was built on it.
    std::vector<std::unique_ptr<platform::OfflineHost>> hosts;
    std::vector<std::unique_ptr<platform::Machine>> machines;
    // Gives a new machine on a new host at each call. The vectors own them through pointers, so
    // references handed out earlier stay good when the vectors grow.
    const auto machine = [&]() -> platform::Machine& {
        hosts.push_back(std::make_unique<platform::OfflineHost>());
        machines.push_back(std::make_unique<platform::Machine>(*hosts.back()));
        return *machines.back();
    };
    std::vector<std::unique_ptr<platform::WavetableCard>> cards;
    std::vector<std::unique_ptr<Show>> shows;
    struct Case {
        const char* name;
        // Hides the type under test, so that components of different types fit in one table.
        std::function<std::vector<std::string>(uint32_t seed)> roundTrip;
    };
    const Case cases[] = {
        {"the processor",
         [&](uint32_t seed) {
             return roundTrip<platform::Cpu>(
                 [&]() -> auto& { return machine().cpu; }, seed);
         }},
        {"the interrupt controllers",
         [&](uint32_t seed) {
             return roundTrip<platform::Pic>(
                 [&]() -> auto& { return machine().pic; }, seed);
         }},
        {"the interval timer",
         [&](uint32_t seed) {
             return roundTrip<platform::Pit>(
                 [&]() -> auto& { return machine().pit; }, seed);
         }},
        {"the VGA",
         [&](uint32_t seed) {
             return roundTrip<platform::Vga>(
                 [&]() -> auto& { return machine().vga; }, seed);
         }},
        {"the keyboard controller",
         [&](uint32_t seed) {
             return roundTrip<platform::Keyboard>(
                 [&]() -> auto& { return machine().keyboard; }, seed);
         }},
        {"DOS",
         [&](uint32_t seed) {
             return roundTrip<platform::DosFiles>(
                 [&]() -> auto& { return machine().dos; }, seed);
         }},
        {"the whole machine",
         [&](uint32_t seed) { return roundTrip<platform::Machine>(machine, seed); }},
        {"the offline clock",
         [&](uint32_t seed) {
             return roundTrip<platform::OfflineHost>(
                 [&]() -> auto& { return *hosts.emplace_back(new platform::OfflineHost); }, seed);
         }},
        {"the wavetable card",
         [&](uint32_t seed) {
             return roundTrip<platform::WavetableCard>(
                 [&]() -> auto& {
                     // Each card gets a machine of its own, so source and target share nothing
                     // through it.
                     return *cards.emplace_back(new platform::WavetableCard(machine()));
                 },
                 seed);
         }},
        {"the show and its components",
         [&](uint32_t seed) {
             return roundTrip<Show>(
                 [&]() -> auto& { return *shows.emplace_back(new Show(machine())); }, seed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second seed, because a scribbled value can happen to equal the fresh one: a bool does
        // so about half the time, and its loss would then go unseen.
        for (const uint32_t seed : {11u, 12u})
            EXPECT_EQ(c.roundTrip(seed), std::vector<std::string>{});
    }
}

} // namespace
} // namespace show
