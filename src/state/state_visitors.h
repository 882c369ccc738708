// state/state_visitors.h - saving, restoring, comparing and sizing whatever lists its state.
// Owns: SavedState, a saved copy of one object (its small members' bytes in the order of its
// list, its large ones in shared chunks), and the four visitors that walk a state list
// (core/state_visiting.h): StateWriter, StateReader, StateComparer and StateSizer, and
// StateChecker, which tells whether a state read from outside would restore. Snapshots of
// a whole show (state/snapshot.h) are made of SavedStates; tests save and restore single devices
// with them. Nothing here knows any class: a member added to a list is saved, restored, compared
// and counted with no change here.
#pragma once

#include "core/show_state.h"
#include "core/state_visiting.h"
#include "state/shared_bytes.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace show {

using platform::SharedBytes;

// A member of this many bytes or more is held in chunks of its own, shared by copies saved against
// one another while it does not change; the smaller ones share chunks with each other. (With a
// block a chunk or more, keyframes held 4% more: tables of a few hundred bytes that stand
// still for a whole scene then shared chunks with counters that move every tick.)
constexpr std::size_t kBlockBytes = 512;

struct SavedState {
    // The small members one after another, in chunks too: most of them stand still from one
    // copy to the next.
    SharedBytes small;
    std::vector<SharedBytes> blocks; // the large ones, in the order of the list
    bool operator==(const SavedState&) const = default;
    // Bytes held that are not in seen yet (which then has them): what a set of copies really
    // takes, counted one copy after another.
    std::size_t bytesHeld(std::unordered_set<const void*>& seen) const;
};

struct StateSize {
    std::size_t bytes = 0; // of the small members, length words included
    std::size_t blocks = 0;
    std::size_t blockBytes = 0;
};

namespace detail {

template <class T>
struct AtomicOf : std::false_type {
};
template <class T>
struct AtomicOf<std::atomic<T>> : std::true_type {
};
template <class T>
struct SharedOf : std::false_type {
};
template <class T>
struct SharedOf<Shared<T>> : std::true_type {
    using Value = T;
};
template <class T>
struct ArrayOf : std::false_type {
};
template <class E, std::size_t N>
struct ArrayOf<std::array<E, N>> : std::true_type {
};
template <class T>
struct SequenceOf : std::false_type {
};
template <class E, class A>
struct SequenceOf<std::vector<E, A>> : std::true_type {
};
template <class C, class Tr, class A>
struct SequenceOf<std::basic_string<C, Tr, A>> : std::true_type {
};
template <class T>
struct MapOf : std::false_type {
};
template <class K, class M, class C, class A>
struct MapOf<std::map<K, M, C, A>> : std::true_type {
};

template <class T>
constexpr bool kUnsupported = false;

} // namespace detail

// Plain data, saved as its bytes: every byte belongs to a value, so that equal values are equal
// bytes (a struct with padding lists its members instead). Atomics count as plain data to the
// compiler; the visitors take them through load and store first.
template <class T>
concept PlainState = std::is_trivially_copyable_v<T> &&
    (std::has_unique_object_representations_v<T> || std::is_arithmetic_v<T> || std::is_enum_v<T>);

// The visitors that read an object (writer, comparer, sizer): each takes the bytes of every plain
// member, one member at a time, through raw(), and the lengths of vectors, strings and maps
// through length(); the comparer follows the names too (enter, enterElement, leave).
template <class Derived>
class StateOut {
public:
    template <class T>
    void operator()(const char* name, const T& member)
    {
        self().enter(name);
        visit(member);
        self().leave();
    }

    template <class T>
    void visit(const T& value)
    {
        using detail::kUnsupported;
        if constexpr (VisitsState<const T, Derived>) {
            T::visitState(value, self());
        } else if constexpr (detail::AtomicOf<T>::value) {
            const auto v = value.load(std::memory_order_relaxed);
            visit(v);
        } else if constexpr (detail::SharedOf<T>::value) {
            const auto v = value.get();
            visit(v);
        } else if constexpr (PlainState<T>) {
            self().raw(&value, sizeof value);
        } else if constexpr (detail::ArrayOf<T>::value) {
            for (std::size_t i = 0; i < value.size(); ++i)
                element(i, value[i]);
        } else if constexpr (detail::SequenceOf<T>::value) {
            self().length(value.size());
            if constexpr (PlainState<typename T::value_type>)
                self().raw(value.data(), value.size() * sizeof(typename T::value_type));
            else
                for (std::size_t i = 0; i < value.size(); ++i)
                    element(i, value[i]);
        } else if constexpr (detail::MapOf<T>::value) {
            self().length(value.size());
            for (const auto& [key, mapped] : value) {
                visit(key);
                visit(mapped);
            }
        } else {
            static_assert(kUnsupported<T>, "a member of a state list must be plain data without "
                                           "padding, or list its own members (visitState)");
        }
    }

    // The defaults of the hooks a visitor may hide.
    void enter(const char*) {}
    void enterElement(std::size_t) {}
    void leave() {}
    void length(uint64_t n) { self().raw(&n, sizeof n); }

private:
    template <class E>
    void element(std::size_t i, const E& e)
    {
        self().enterElement(i);
        visit(e);
        self().leave();
    }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Saves into a SavedState, sharing every chunk of base's whose bytes did not change.
class StateWriter : public StateOut<StateWriter> {
public:
    StateWriter(SavedState& out, const SavedState* base, const StateSize& size);
    void raw(const void* data, std::size_t n);
    // Puts the small members into out.
    void finish();

private:
    SavedState& out;
    const SavedState* base;
    std::vector<uint8_t> bytes;
};

// Counts what a StateWriter would hold.
class StateSizer : public StateOut<StateSizer> {
public:
    void raw(const void*, std::size_t n)
    {
        if (n >= kBlockBytes) {
            ++size.blocks;
            size.blockBytes += n;
        } else {
            size.bytes += n;
        }
    }
    StateSize size;
};

// Compares an object with a saved state of its kind, member by member: the names (a.b[3].c) of
// the members that differ. A length that differs ends the comparison (what follows would be
// compared with the wrong bytes).
class StateComparer : public StateOut<StateComparer> {
public:
    StateComparer(const SavedState& saved, std::string root);
    void raw(const void* data, std::size_t n);
    void length(uint64_t n);
    void enter(const char* name);
    void enterElement(std::size_t i);
    void leave() { path.pop_back(); }
    // The differences found, with a last line when the saved state holds more than the object.
    std::vector<std::string> finish();

private:
    void note(const char* why = "");
    const SavedState& saved;
    const std::vector<uint8_t> bytes; // saved.small's
    std::vector<std::string> path;
    std::vector<std::string> found;
    std::size_t at = 0;
    std::size_t block = 0;
    bool lost = false;
};

// Restores a SavedState into an object of the kind it was saved from; a state of another shape
// (a member too short, too long or missing) throws std::logic_error.
class StateReader {
public:
    explicit StateReader(const SavedState& in);

    template <class T>
    void operator()(const char*, T& member)
    {
        visit(member);
    }

    template <class T>
    void visit(T& value)
    {
        using detail::kUnsupported;
        if constexpr (VisitsState<T, StateReader>) {
            T::visitState(value, *this);
            if constexpr (DerivesRestoredState<T>)
                value.stateRestored();
        } else if constexpr (std::is_same_v<T, bool>) {
            value = readBool(); // a byte other than 0 or 1 is no bool
        } else if constexpr (detail::AtomicOf<T>::value) {
            typename T::value_type v{};
            visit(v);
            value.store(v, std::memory_order_relaxed);
        } else if constexpr (detail::SharedOf<T>::value) {
            typename detail::SharedOf<T>::Value v{};
            visit(v);
            value.set(v);
        } else if constexpr (PlainState<T>) {
            raw(&value, sizeof value);
        } else if constexpr (detail::ArrayOf<T>::value) {
            for (auto& e : value)
                visit(e);
        } else if constexpr (detail::SequenceOf<T>::value) {
            value.resize(length());
            if constexpr (PlainState<typename T::value_type>)
                raw(value.data(), value.size() * sizeof(typename T::value_type));
            else
                for (auto& e : value)
                    visit(e);
        } else if constexpr (detail::MapOf<T>::value) {
            value.clear();
            for (uint64_t n = length(); n > 0; --n) {
                typename T::key_type key{};
                typename T::mapped_type mapped{};
                visit(key);
                visit(mapped);
                value.emplace(std::move(key), std::move(mapped));
            }
        } else {
            static_assert(kUnsupported<T>, "a member of a state list must be plain data without "
                                           "padding, or list its own members (visitState)");
        }
    }

    // Throws unless every byte and block was read.
    void finish() const;

private:
    void raw(void* data, std::size_t n);
    std::size_t length();
    bool readBool();

    const SavedState& in;
    const std::vector<uint8_t> bytes; // in.small's
    std::size_t at = 0;
    std::size_t block = 0;
};

// Whether a SavedState would restore into an object of its kind, found without changing the
// object: every member the object lists finds bytes of its kind in the order of the list (a
// bool's byte 0 or 1, a block of the member's size, a length no longer than what is left), and
// nothing is left over. A StateReader given such a state does not throw.
class StateChecker {
public:
    explicit StateChecker(const SavedState& in);

    template <class T>
    void operator()(const char*, const T& member)
    {
        visit(member);
    }

    template <class T>
    void visit(const T& value)
    {
        using detail::kUnsupported;
        if (!ok)
            return;
        if constexpr (VisitsState<const T, StateChecker>) {
            T::visitState(value, *this);
        } else if constexpr (std::is_same_v<T, bool>) {
            ok = at < bytes.size() && bytes[at] <= 1;
            ++at;
        } else if constexpr (detail::AtomicOf<T>::value) {
            visit(typename T::value_type{});
        } else if constexpr (detail::SharedOf<T>::value) {
            visit(typename detail::SharedOf<T>::Value{});
        } else if constexpr (PlainState<T>) {
            raw(sizeof value);
        } else if constexpr (detail::ArrayOf<T>::value) {
            for (const auto& e : value)
                visit(e);
        } else if constexpr (detail::SequenceOf<T>::value) {
            // The elements are read into fresh ones: the saved length, not the object's, counts.
            const uint64_t n = length();
            if constexpr (PlainState<typename T::value_type>) {
                ok = ok && n <= SIZE_MAX / sizeof(typename T::value_type);
                raw(static_cast<std::size_t>(n) * sizeof(typename T::value_type));
            } else {
                for (uint64_t i = 0, most = elementsLeft(n); i < most && ok; ++i)
                    visit(typename T::value_type{});
            }
        } else if constexpr (detail::MapOf<T>::value) {
            for (uint64_t n = elementsLeft(length()); n > 0 && ok; --n) {
                visit(typename T::key_type{});
                visit(typename T::mapped_type{});
            }
        } else {
            static_assert(kUnsupported<T>, "a member of a state list must be plain data without "
                                           "padding, or list its own members (visitState)");
        }
    }

    // True when every byte and block was taken, each as its member needs.
    bool fits() const { return ok && at == bytes.size() && block == in.blocks.size(); }

private:
    void raw(std::size_t n);
    uint64_t length();
    // n, when n elements of their own lists can be left (each takes a byte or a block at
    // least); else 0, the state refused.
    uint64_t elementsLeft(uint64_t n);

    const SavedState& in;
    const std::vector<uint8_t> bytes; // in.small's
    std::size_t at = 0;
    std::size_t block = 0;
    bool ok = true;
};

template <class T>
bool stateFits(const SavedState& saved, const T& object)
{
    StateChecker checker(saved);
    checker.visit(object);
    return checker.fits();
}

template <class T>
StateSize sizeState(const T& object)
{
    StateSizer sizer;
    sizer.visit(object);
    return sizer.size;
}

// base: an earlier copy of the same object, whose unchanged chunks the new one shares.
template <class T>
SavedState saveState(const T& object, const SavedState* base = nullptr)
{
    SavedState saved;
    StateWriter writer(saved, base, sizeState(object));
    writer.visit(object);
    writer.finish();
    return saved;
}

template <class T>
void restoreState(const SavedState& saved, T& object)
{
    StateReader reader(saved);
    reader.visit(object);
    reader.finish();
}

// The members of object that differ from saved, each named from root (root.a.b[3].c); empty
// when the object stands exactly as saved.
template <class T>
std::vector<std::string> stateDifferences(const SavedState& saved, const T& object,
                                          std::string root)
{
    StateComparer comparer(saved, std::move(root));
    comparer.visit(object);
    return comparer.finish();
}

} // namespace show
