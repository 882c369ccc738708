#include "state/snapshot_bytes.h"

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

namespace show {

namespace {

using platform::SharedBytes;

// "SHS1": a block that starts otherwise is no snapshot of this kind.
constexpr uint32_t kMagic = 0x31534853;
constexpr std::size_t kChunk = SharedBytes::kChunkBytes;

enum ChunkTag : uint8_t { Zero = 0, AsBase = 1, Literal = 2 };

class Writer {
public:
    explicit Writer(bool literal) : allLiteral(literal) {}

    template <typename T>
    void operator()(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof value);
    }
    void operator()(const std::string& text)
    {
        (*this)(static_cast<uint64_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    void operator()(const std::vector<uint8_t>& bytes)
    {
        (*this)(static_cast<uint64_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    void operator()(const std::map<std::string, std::string>& names)
    {
        (*this)(static_cast<uint64_t>(names.size()));
        for (const auto& [key, value] : names) {
            (*this)(key);
            (*this)(value);
        }
    }
    void count(const std::vector<SharedBytes>& blocks)
    {
        (*this)(static_cast<uint64_t>(blocks.size()));
    }
    void bytes(const SharedBytes& own, const SharedBytes* base)
    {
        (*this)(static_cast<uint64_t>(own.size()));
        const bool sameShape = base && base->size() == own.size();
        for (std::size_t i = 0; i < own.chunkCount(); ++i) {
            const auto mine = own.chunk(i);
            const std::size_t n = std::min(kChunk, own.size() - i * kChunk);
            if (!allLiteral && mine.empty()) {
                out.push_back(Zero);
                continue;
            }
            if (!allLiteral && sameShape) {
                const auto theirs = base->chunk(i);
                if (own.sharesChunk(*base, i) ||
                    (!theirs.empty() && std::memcmp(mine.data(), theirs.data(), n) == 0)) {
                    out.push_back(AsBase);
                    continue;
                }
            }
            out.push_back(Literal);
            if (mine.empty())
                out.insert(out.end(), n, 0);
            else
                out.insert(out.end(), mine.begin(), mine.begin() + n);
        }
    }

    std::vector<uint8_t> out;
    static constexpr bool ok = true;

private:
    bool allLiteral;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : rest(in) {}

    template <typename T>
    void operator()(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        take(reinterpret_cast<uint8_t*>(&value), sizeof value);
    }
    // A damaged block's byte is no bool: only 0 and 1 are taken.
    void operator()(bool& value)
    {
        uint8_t b = 0;
        take(&b, 1);
        ok = ok && b <= 1;
        value = b == 1;
    }
    void operator()(std::string& text)
    {
        const uint64_t n = length();
        text.assign(n, '\0');
        take(reinterpret_cast<uint8_t*>(text.data()), n);
    }
    void operator()(std::vector<uint8_t>& bytes)
    {
        bytes.assign(length(), 0);
        take(bytes.data(), bytes.size());
    }
    void operator()(std::map<std::string, std::string>& names)
    {
        names.clear();
        for (uint64_t n = length(); n > 0 && ok; --n) {
            std::string key, value;
            (*this)(key);
            (*this)(value);
            names.emplace(std::move(key), std::move(value));
        }
    }
    // Every block takes eight bytes at least: a damaged count never asks for more than that.
    void count(std::vector<SharedBytes>& blocks)
    {
        const uint64_t n = length();
        if (n > rest.size() / sizeof n)
            ok = false;
        blocks.resize(ok ? n : 0);
    }
    void bytes(SharedBytes& own, const SharedBytes* base)
    {
        uint64_t size = 0;
        (*this)(size);
        // Every chunk takes a byte at least: a damaged size never asks for more than that.
        if (!ok || size / kChunk >= rest.size()) {
            ok = false;
            return;
        }
        const bool sameShape = base && base->size() == size;
        // A memory all of whose chunks are the base's (the pictures file, the samples) is the
        // base's copy, chunks shared: it is put together only where a chunk differs.
        std::vector<uint8_t> mine;
        bool together = false;
        for (std::size_t i = 0; i * kChunk < size && ok; ++i) {
            const std::size_t n = std::min<std::size_t>(kChunk, size - i * kChunk);
            uint8_t tag = 0;
            (*this)(tag);
            const bool asBase =
                sameShape && (tag == AsBase || (tag == Zero && base->chunk(i).empty()));
            if (asBase && !together)
                continue;
            if (!together) {
                mine.assign(size, 0);
                if (sameShape)
                    base->restore(mine);
                together = true;
            }
            if (tag == Literal)
                take(mine.data() + i * kChunk, n);
            else if (tag == Zero)
                std::memset(mine.data() + i * kChunk, 0, n);
            else if (tag == AsBase && sameShape)
                std::memcpy(mine.data() + i * kChunk, base->chunk(i).data(), n);
            else
                ok = false;
        }
        if (!ok)
            return;
        if (together)
            own = SharedBytes(mine, base);
        else if (sameShape)
            own = *base;
        else
            own = SharedBytes(); // no chunk at all
    }

    bool ok = true;
    std::span<const uint8_t> rest;

private:
    // A length can be no longer than what is left: a damaged block never asks for more.
    uint64_t length()
    {
        uint64_t n = 0;
        (*this)(n);
        if (n > rest.size())
            ok = false;
        return ok ? n : 0;
    }
    void take(uint8_t* to, std::size_t n)
    {
        if (!ok || n > rest.size()) {
            ok = false;
            return;
        }
        if (n > 0)
            std::memcpy(to, rest.data(), n);
        rest = rest.subspan(n);
    }
};

// FNV-1a over the memories of a snapshot, which fields() hands it (plain values are skipped):
// what tells one show's base from another's.
class Fingerprint {
public:
    template <typename T>
    void operator()(const T&)
    {
    }
    void count(const std::vector<SharedBytes>& blocks) { mix(blocks.size()); }
    void bytes(const SharedBytes& own, const SharedBytes*)
    {
        mix(own.size());
        for (std::size_t i = 0; i < own.chunkCount(); ++i)
            for (uint8_t b : own.chunk(i))
                mix(b);
    }
    uint64_t value = 0xcbf29ce484222325u;
    static constexpr bool ok = true;

private:
    void mix(uint64_t v)
    {
        value ^= v;
        value *= 0x100000001b3u;
    }
};

const SharedBytes* blockOf(const SavedState* base, std::size_t i)
{
    return base && i < base->blocks.size() ? &base->blocks[i] : nullptr;
}

// One saved state: its small members, then its blocks, each against the base's at its place.
template <typename Io>
void savedState(Io& io, SavedState& s, const SavedState* base)
{
    io.bytes(s.small, base ? &base->small : nullptr);
    io.count(s.blocks);
    for (std::size_t i = 0; i < s.blocks.size() && io.ok; ++i)
        io.bytes(s.blocks[i], blockOf(base, i));
}

template <typename Io>
void optionalState(Io& io, std::optional<SavedState>& s, const std::optional<SavedState>& base)
{
    bool has = s.has_value();
    io(has);
    if (!has)
        return;
    if (!s)
        s.emplace();
    savedState(io, *s, base ? &*base : nullptr);
}

// Every part of a snapshot, in one order for writing and reading; what each part holds comes
// from the state lists (core/state_visiting.h), so nothing here names a member.
template <typename Io>
void fields(Io& io, ShowSnapshot& s, const ShowSnapshot& base)
{
    io(s.tick);
    savedState(io, s.machine, &base.machine);
    optionalState(io, s.card, base.card);
    optionalState(io, s.clock, base.clock);
    savedState(io, s.show, &base.show);
}

std::vector<uint8_t> encode(const ShowSnapshot& snapshot, const ShowSnapshot& base,
                            uint64_t fingerprint, bool literal)
{
    Writer writer(literal);
    writer(kMagic);
    writer(fingerprint);
    fields(writer, const_cast<ShowSnapshot&>(snapshot), base);
    return std::move(writer.out);
}

} // namespace

SnapshotCodec::SnapshotCodec(ShowSnapshot base) : baseSnapshot(std::move(base))
{
    Fingerprint f;
    fields(f, baseSnapshot, baseSnapshot);
    fingerprint = f.value;
}

std::vector<uint8_t> SnapshotCodec::encode(const ShowSnapshot& snapshot) const
{
    return show::encode(snapshot, baseSnapshot, fingerprint, false);
}

std::optional<ShowSnapshot> SnapshotCodec::decode(std::span<const uint8_t> bytes) const
{
    Reader reader(bytes);
    uint32_t magic = 0;
    uint64_t theirs = 0;
    reader(magic);
    reader(theirs);
    if (!reader.ok || magic != kMagic || theirs != fingerprint)
        return std::nullopt;
    ShowSnapshot snapshot;
    fields(reader, snapshot, baseSnapshot);
    if (!reader.ok)
        return std::nullopt;
    return snapshot;
}

std::size_t SnapshotCodec::maxEncodedSize(std::size_t textBytes) const
{
    // The base with every chunk written out; only its strings' lengths can grow.
    return show::encode(baseSnapshot, baseSnapshot, fingerprint, true).size() + textBytes;
}

} // namespace show
