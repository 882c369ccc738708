/*
 * Turns the walk over an object's state list into one run of small bytes plus a list of large
 * blocks, and reads that form back to restore, compare or check it. Reader, comparer and checker
 * each unpack the small run and move two cursors, at and block, so they must visit members in the
 * order the writer did. On a mismatch the reader throws, the comparer notes a name and the checker
 * clears ok. The writer's finish must follow the visit, as the small run reaches the SavedState
 * only there.
 */
#include "state/state_visitors.h"

#include <algorithm>
#include <stdexcept>

namespace show {

namespace {
std::span<const uint8_t> bytesOf(const void* data, std::size_t n)
{
    return {static_cast<const uint8_t*>(data), n};
}

std::vector<uint8_t> unpack(const SharedBytes& small)
{
    std::vector<uint8_t> bytes(small.size());
    small.restore(bytes);
    return bytes;
}
} // namespace

std::size_t SavedState::bytesHeld(std::unordered_set<const void*>& seen) const
{
    // The vector's own storage belongs to this copy alone, so it is counted without asking seen.
    std::size_t total = blocks.capacity() * sizeof(SharedBytes);
    const auto count = [&](const void* chunk, std::size_t size) {
        // insert reports true only for a pointer not yet in the set, so a chunk shared by two
        // copies is counted for the first.
        if (seen.insert(chunk).second)
            total += size;
    };
    small.forEachChunk(count);
    for (const SharedBytes& b : blocks)
        b.forEachChunk(count);
    return total;
}

StateWriter::StateWriter(SavedState& out, const SavedState* base, const StateSize& size)
    : out(out), base(base)
{
    bytes.reserve(size.bytes);
    out.blocks.reserve(size.blocks);
}

void StateWriter::finish()
{
    out.small = SharedBytes(bytes, base ? &base->small : nullptr);
}

void StateWriter::raw(const void* data, std::size_t n)
{
    if (n < kBlockBytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return;
    }
    // Blocks pair with base's by position: the third large member is saved against base's third
    // block, or against nothing if base has fewer.
    const std::size_t i = out.blocks.size();
    out.blocks.emplace_back(bytesOf(data, n),
                            base && i < base->blocks.size() ? &base->blocks[i] : nullptr);
}

StateComparer::StateComparer(const SavedState& saved, std::string root)
    : saved(saved), bytes(unpack(saved.small)), path{std::move(root)}
{
}

void StateComparer::enter(const char* name)
{
    std::string part = ".";
    part += name;
    path.push_back(std::move(part));
}

void StateComparer::enterElement(std::size_t i)
{
    std::string part = "[";
    part += std::to_string(i);
    part += ']';
    path.push_back(std::move(part));
}

void StateComparer::note(const char* why)
{
    std::string name;
    for (const std::string& part : path)
        name += part;
    // With an empty root the parts ".a", ".b", "[3]" join to ".a.b[3]", and the leading dot goes.
    if (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    name += why;
    // A map's keys and values are visited under the map's own path, so several differences in a
    // row there leave one line.
    if (found.empty() || found.back() != name)
        found.push_back(std::move(name));
}

void StateComparer::raw(const void* data, std::size_t n)
{
    if (lost)
        return;
    if (n >= kBlockBytes) {
        if (block >= saved.blocks.size() || !saved.blocks[block].holds(bytesOf(data, n)))
            note();
        // Counted even after a difference, so that later large members still meet their own
        // blocks.
        ++block;
        return;
    }
    if (at + n > bytes.size()) {
        note(" (past the end of the saved state)");
        lost = true;
        return;
    }
    if (n > 0 && std::memcmp(bytes.data() + at, data, n) != 0) // data may be null when n is 0
        note();
    at += n;
}

void StateComparer::length(uint64_t n)
{
    if (lost)
        return;
    uint64_t was = 0;
    if (at + sizeof was <= bytes.size())
        std::memcpy(&was, bytes.data() + at, sizeof was);
    if (at + sizeof was > bytes.size() || was != n) {
        note(" (its length; nothing after it compared)");
        lost = true;
        return;
    }
    at += sizeof was;
}

std::vector<std::string> StateComparer::finish()
{
    // After lost the cursors stand where comparing stopped, so what remains says nothing about the
    // object's size.
    if (!lost && (at != bytes.size() || block != saved.blocks.size()))
        found.push_back("(the saved state holds more than the object)");
    // Moves the list out, so a second call would not give the same result.
    return std::move(found);
}

StateReader::StateReader(const SavedState& in) : in(in), bytes(unpack(in.small)) {}

void StateReader::raw(void* data, std::size_t n)
{
    if (n >= kBlockBytes) {
        if (block >= in.blocks.size() || in.blocks[block].size() != n)
            throw std::logic_error("a saved state restored into an object of another shape");
        in.blocks[block++].restore({static_cast<uint8_t*>(data), n});
        return;
    }
    if (at + n > bytes.size())
        throw std::logic_error("a saved state restored into an object of another shape");
    if (n > 0) // an empty vector's data may be null, which memcpy may not be given
        std::memcpy(data, bytes.data() + at, n);
    at += n;
}

std::size_t StateReader::length()
{
    uint64_t n = 0;
    raw(&n, sizeof n);
    return static_cast<std::size_t>(n);
}

bool StateReader::readBool()
{
    uint8_t b = 0;
    raw(&b, 1);
    // Tested as a byte first, because a bool object holding another value would be undefined
    // behaviour.
    if (b > 1)
        throw std::logic_error("a saved state holds a bool that is neither 0 nor 1");
    return b == 1;
}

void StateReader::finish() const
{
    if (at != bytes.size() || block != in.blocks.size())
        throw std::logic_error("a saved state restored into an object of another shape");
}

StateChecker::StateChecker(const SavedState& in) : in(in), bytes(unpack(in.small)) {}

void StateChecker::raw(std::size_t n)
{
    if (n >= kBlockBytes) {
        ok = ok && block < in.blocks.size() && in.blocks[block].size() == n;
        ++block;
        return;
    }
    // min keeps the subtraction from wrapping once at has passed the end: with at 12 and 10 bytes,
    // 10 - 10 leaves 0.
    ok = ok && n <= bytes.size() - std::min(at, bytes.size());
    at += n;
}

uint64_t StateChecker::length()
{
    uint64_t n = 0;
    if (at + sizeof n <= bytes.size())
        std::memcpy(&n, bytes.data() + at, sizeof n);
    // Takes the eight bytes whether or not they were there; if they were not, this clears ok and
    // the result is 0.
    raw(sizeof n);
    return ok ? n : 0;
}

uint64_t StateChecker::elementsLeft(uint64_t n)
{
    // The cursors are tested first so that neither subtraction wraps. With 20 bytes and 2 blocks
    // left, n may be 22 at most, which bounds the caller's loop.
    ok = ok && at <= bytes.size() && block <= in.blocks.size() &&
         n <= bytes.size() - at + (in.blocks.size() - block);
    return ok ? n : 0;
}

} // namespace show
