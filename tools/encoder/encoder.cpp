#include "encoder/encoder.h"

#include "pictures/frame_decoder.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace show::tools {

namespace {

using pictures::commandByte;
using pictures::CommandKind;
using pictures::kBlockPaletteSize;
using pictures::kKeepPalette;
using pictures::packedIndexWidth;

constexpr unsigned kMaxLength = pictures::kMaxCommandLength;
constexpr unsigned kMaxPaletteLength = 127;
constexpr uint8_t kNoIndex = 0xFF;
constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();

// Chains kept per position, each with a different palette.
constexpr unsigned kLabels = 3;
// Look-ahead palettes rank the values of this many bytes from the block's start.
constexpr std::size_t kWindow = 1024;
// A value seen fewer times than this in the window is not worth a palette entry.
constexpr uint32_t kMinUses = 2;
// The ranking is redone every this many positions; loads between use the last one.
constexpr std::size_t kRankStride = 8;
// Literal lengths that chains other than the cheapest try, besides the longest.
constexpr std::array<unsigned, 11> kBridgeLengths = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48};
// Loads settle at most one command later, and no command covers more than 126 bytes.
constexpr std::size_t kRing = 128;

enum class Step : uint8_t { None, ByteRun, WordRun, Literal, PackedKeep, SpanLoad, WindowLoad };

// The narrowest index width that reaches entry maxIndex (0..127).
unsigned widthFor(unsigned maxIndex)
{
    return packedIndexWidth(std::min(maxIndex + 1, kMaxPaletteLength));
}

unsigned indexBytes(unsigned n, unsigned width)
{
    return (n * width + 7) / 8;
}

// The distinct values of a span in order of first appearance.
std::vector<uint8_t> distinctValues(std::span<const uint8_t> span)
{
    std::array<bool, 256> seen{};
    std::vector<uint8_t> values;
    for (const uint8_t v : span)
        if (!seen[v]) {
            seen[v] = true;
            values.push_back(v);
        }
    return values;
}

// The values worth a palette entry in a window, most used first (then by value), at most 127.
struct Ranking {
    std::array<uint8_t, kMaxPaletteLength> values{};
    unsigned size = 0;
};

Ranking rankWindow(const std::array<uint32_t, 256>& uses)
{
    // A counting sort on the uses (capped, so the busiest values tie and go by value).
    constexpr uint32_t kCap = 255;
    std::array<uint16_t, kCap + 2> start{};
    for (unsigned v = 0; v < 256; ++v)
        if (uses[v] >= kMinUses)
            ++start[kCap - std::min(uses[v], kCap)];
    unsigned total = 0;
    for (auto& slot : start) {
        const unsigned count = slot;
        slot = static_cast<uint16_t>(total);
        total += count;
    }
    std::array<uint8_t, 256> order{};
    for (unsigned v = 0; v < 256; ++v)
        if (uses[v] >= kMinUses)
            order[start[kCap - std::min(uses[v], kCap)]++] = static_cast<uint8_t>(v);
    Ranking ranking;
    ranking.size = std::min(total, kMaxPaletteLength);
    std::copy_n(order.begin(), ranking.size, ranking.values.begin());
    return ranking;
}

// The decoder's BlockPalette as one chain leaves it, with the lowest known entry of each value.
struct PaletteState {
    std::array<uint8_t, kBlockPaletteSize> entries{};
    std::array<uint8_t, 256> indexOf{};
    unsigned known = 0;

    void reindex()
    {
        indexOf.fill(kNoIndex);
        for (unsigned i = known; i-- > 0;)
            indexOf[entries[i]] = static_cast<uint8_t>(i);
    }
    void load(std::span<const uint8_t> values)
    {
        std::copy(values.begin(), values.end(), entries.begin());
        known = std::max(known, static_cast<unsigned>(values.size()));
        reindex();
    }
};

// Palettes shared by the chains that hold them, recycled when the last one lets go.
class PalettePool {
public:
    uint32_t acquire(const PaletteState& palette)
    {
        uint32_t id;
        if (freeIds.empty()) {
            id = static_cast<uint32_t>(slots.size());
            slots.push_back({palette, 1});
        } else {
            id = freeIds.back();
            freeIds.pop_back();
            slots[id] = {palette, 1};
        }
        return id;
    }
    void retain(uint32_t id) { ++slots[id].refs; }
    void release(uint32_t id)
    {
        if (--slots[id].refs == 0)
            freeIds.push_back(id);
    }
    const PaletteState& operator[](uint32_t id) const { return slots[id].palette; }

private:
    struct Slot {
        PaletteState palette;
        uint32_t refs = 0;
    };
    std::vector<Slot> slots;
    std::vector<uint32_t> freeIds;
};

// One chain reaching a position: its size so far, its commands, the last step (which began at
// `from`, continuing chain `fromLabel` there) and the palette it leaves. A load's palette is
// built only when its position is reached; until then `palette` is the one it loads over.
struct Label {
    uint32_t cost = kUnreached;
    uint32_t commands = 0;
    uint32_t from = 0;
    uint32_t identity = 0; // the load that made its palette; one chain per identity per position
    uint32_t palette = 0;
    uint8_t fromLabel = 0;
    uint8_t loadSize = 0; // entries a load writes
    uint8_t credit = 0;   // what the palette cost to load, when it is an investment
    Step step = Step::None;
    bool pending = false;

    bool beats(const Label& other) const
    {
        return cost < other.cost || (cost == other.cost && commands < other.commands);
    }
    // Investments are weighed as if their palette had been free: what they paid for it is
    // what they stand to win back, so a big palette is not pushed out by cheap small ones.
    bool promisesMore(const Label& other) const
    {
        const int64_t mine = int64_t{cost} - credit;
        const int64_t theirs = int64_t{other.cost} - other.credit;
        return mine < theirs || (mine == theirs && beats(other));
    }
};

using Slots = std::array<Label, kLabels>;

struct Encoding {
    std::vector<uint8_t> bytes;
    PaletteState palette;
};

std::string tooManyCommands(std::size_t commands)
{
    return "image needs at least " + std::to_string(commands) +
           " commands, more than a CompressedImage holds";
}

void putIndices(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, unsigned width)
{
    const std::size_t start = out.size();
    out.resize(start + indexBytes(static_cast<unsigned>(indices.size()), width), 0);
    std::size_t bit = 0;
    for (const uint8_t index : indices) {
        // LSB-first stream: an index may straddle two bytes.
        const unsigned shifted = unsigned{index} << (bit % 8);
        uint8_t* at = &out[start + bit / 8];
        at[0] = static_cast<uint8_t>(at[0] | shifted);
        if (shifted > 0xFF)
            at[1] = static_cast<uint8_t>(at[1] | shifted >> 8);
        bit += width;
    }
}

// A shortest path over positions. Each position keeps up to kLabels chains with different
// palettes, so a load that costs more now can survive until its "keep" blocks pay for it.
class Parser {
public:
    Parser(std::span<const uint8_t> input, const EncoderState& state) : in(input)
    {
        start.entries = state.blockPalette;
        start.known = static_cast<unsigned>(std::clamp(state.knownEntries, 0, 128));
        start.reindex();
    }

    // The smallest encoding, or nothing once it is sure to be longer than maxBytes.
    std::optional<Encoding> encode(std::size_t maxBytes = std::numeric_limits<std::size_t>::max())
    {
        const std::size_t size = in.size();
        if (size == 0) // one command is always carried out: a literal of length 0 writes nothing
            return Encoding{{0, 0, commandByte(CommandKind::Literal, 0)}, start};
        // No command covers more than 126 bytes (a word run of 63 pairs).
        if ((size + 2 * kMaxLength - 1) / (2 * kMaxLength) > kMaxEncodedCommands)
            throw std::length_error(
                tooManyCommands((size + 2 * kMaxLength - 1) / (2 * kMaxLength)));
        measureRuns();
        labels.assign(size + 1, Slots{});
        Label& first = labels[0][0];
        first.cost = 0;
        first.identity = kUnreached;
        first.credit = static_cast<uint8_t>(std::min(start.known, kMaxPaletteLength));
        first.palette = pool.acquire(start);
        uses.fill(0);
        for (std::size_t j = 0; j < std::min(size, kWindow); ++j)
            ++uses[in[j]];
        for (std::size_t i = 0; i < size; ++i) {
            if (i % kRankStride == 0) {
                ranked = rankWindow(uses);
                rankOf.fill(kNoIndex);
                for (unsigned r = 0; r < ranked.size; ++r)
                    rankOf[ranked.values[r]] = static_cast<uint8_t>(r);
            }
            rankings[i % kRing] = ranked;
            advanceFrom(i);
            --uses[in[i]];
            if (i + kWindow < size)
                ++uses[in[i + kWindow]];
            if (i % kRing == kRing - 1 && 2 + lowerBound(i) > maxBytes)
                return std::nullopt;
        }
        arriveByLiteral(size);
        const Label& last = labels[size][bestLabel(labels[size])];
        if (last.commands > kMaxEncodedCommands)
            throw std::length_error(tooManyCommands(last.commands));
        return emit();
    }

private:
    // Every chain to the end has a node among any 126 consecutive positions, and a chain
    // only grows, so the least cost settled there bounds the final size from below.
    uint32_t lowerBound(std::size_t i) const
    {
        uint32_t least = kUnreached;
        for (std::size_t j = i + 1 - std::min(i + 1, std::size_t{2 * kMaxLength}); j <= i; ++j)
            least = std::min(least, labels[j][0].cost);
        return least;
    }

    void measureRuns()
    {
        const std::size_t size = in.size();
        runLength.assign(size + 1, 0);
        patternLength.assign(size + 2, 0);
        for (std::size_t j = size; j-- > 0;) {
            runLength[j] = j + 1 < size && in[j + 1] == in[j] ? runLength[j + 1] + 1 : 1;
            // a, b, a, b, ...: in[j + 2] repeats in[j], and so on.
            if (j + 2 <= size)
                patternLength[j] = j + 2 < size && in[j + 2] == in[j]
                                       ? std::max<uint32_t>(patternLength[j + 1], 2) + 1
                                       : 2;
        }
    }

    static unsigned bestLabel(const Slots& slots)
    {
        unsigned best = 0;
        for (unsigned k = 1; k < kLabels; ++k)
            if (slots[k].beats(slots[best]))
                best = k;
        return best;
    }

    std::vector<uint8_t> loadedValues(const Label& label, std::size_t end) const
    {
        if (label.step == Step::SpanLoad)
            return distinctValues(in.subspan(label.from, end - label.from));
        const Ranking& ranking = rankings[label.from % kRing];
        return {ranking.values.begin(), ranking.values.begin() + label.loadSize};
    }

    void settle(Label& label, std::size_t i)
    {
        PaletteState palette = pool[label.palette];
        palette.load(loadedValues(label, i));
        pool.release(label.palette);
        label.palette = pool.acquire(palette);
        label.pending = false;
    }

    // Slot 0 holds the cheapest chain of any kind; slots 1.. the most promising others whose
    // palette is an investment (a window load or the palette the image starts with), one per
    // identity. Chains that loaded just their own span are greedy by nature and kept only
    // while cheapest: in the other slots they would crowd out the investments.
    static bool isInvestment(uint32_t identity) { return (identity & 0x80) != 0; }

    void relax(std::size_t j, const Label& candidate)
    {
        Slots& slots = labels[j];
        Label& best = slots[0];
        if (candidate.beats(best)) {
            const Label previous = best;
            best = candidate;
            pool.retain(candidate.palette);
            for (unsigned k = 1; k < kLabels; ++k)
                if (slots[k].cost != kUnreached && slots[k].identity == candidate.identity)
                    drop(slots[k]);
            if (previous.cost == kUnreached)
                return;
            if (isInvestment(previous.identity) && previous.identity != candidate.identity)
                offerInvestment(slots, previous, true);
            else
                pool.release(previous.palette);
            return;
        }
        // Loading any palette costs at most this much more than keeping one, so a chain this
        // far behind the cheapest can never catch up.
        constexpr uint32_t kHopeless = 2 + kMaxPaletteLength;
        if (isInvestment(candidate.identity) && candidate.identity != best.identity &&
            candidate.cost <= best.cost + kHopeless)
            offerInvestment(slots, candidate, false);
    }

    // `owned`: the label already holds its palette reference (it moves down from slot 0).
    void offerInvestment(Slots& slots, const Label& candidate, bool owned)
    {
        Label* target = nullptr;
        for (unsigned k = 1; k < kLabels && !target; ++k)
            if (slots[k].cost != kUnreached && slots[k].identity == candidate.identity)
                target = &slots[k];
        if (!target) {
            target = &slots[1];
            for (unsigned k = 2; k < kLabels; ++k)
                if (target->promisesMore(slots[k]))
                    target = &slots[k];
        }
        if (target->cost != kUnreached && !candidate.promisesMore(*target)) {
            if (owned)
                pool.release(candidate.palette);
            return;
        }
        if (target->cost != kUnreached)
            pool.release(target->palette);
        *target = candidate;
        if (!owned)
            pool.retain(candidate.palette);
    }

    void drop(Label& label)
    {
        pool.release(label.palette);
        label = Label{};
    }

    void advanceFrom(std::size_t i)
    {
        Slots& slots = labels[i];
        arriveByLiteral(i);
        for (auto& label : slots)
            if (label.cost != kUnreached && label.pending)
                settle(label, i);
        for (unsigned k = 0; k < kLabels; ++k)
            if (slots[k].cost != kUnreached)
                continueLabel(i, k, k == 0);
        if (slots[0].cost != kUnreached)
            addLiteralStart(i);
        for (auto& label : slots)
            if (label.cost != kUnreached)
                pool.release(label.palette);
    }

    // A literal from the cheapest chain at s to i costs cost(s) + 1 + (i - s): the best start
    // for i is the one of the last 63 with the least cost(s) - s, kept in a monotone queue
    // instead of trying every pair.
    void arriveByLiteral(std::size_t i)
    {
        while (!literalStarts.empty() && literalStarts.front().position + kMaxLength < i) {
            pool.release(labels[literalStarts.front().position][0].palette);
            literalStarts.pop_front();
        }
        if (literalStarts.empty())
            return;
        const std::size_t s = literalStarts.front().position;
        const Label& from = labels[s][0];
        Label candidate = from;
        candidate.cost = from.cost + 1 + static_cast<uint32_t>(i - s);
        candidate.commands = from.commands + 1;
        candidate.from = static_cast<uint32_t>(s);
        candidate.fromLabel = 0;
        candidate.step = Step::Literal;
        candidate.pending = false;
        relax(i, candidate);
    }

    void addLiteralStart(std::size_t i)
    {
        const Label& label = labels[i][0];
        const int64_t key = int64_t{label.cost} - static_cast<int64_t>(i);
        while (!literalStarts.empty()) {
            const auto& last = literalStarts.back();
            const Label& other = labels[last.position][0];
            const int64_t otherKey = int64_t{other.cost} - static_cast<int64_t>(last.position);
            if (otherKey < key || (otherKey == key && other.commands <= label.commands))
                break;
            pool.release(other.palette);
            literalStarts.pop_back();
        }
        pool.retain(label.palette);
        literalStarts.push_back({i});
    }

    void continueLabel(std::size_t i, unsigned k, bool best)
    {
        const Label& label = labels[i][k];
        const PaletteState& palette = pool[label.palette];
        const std::size_t size = in.size();
        const unsigned reach = static_cast<unsigned>(std::min<std::size_t>(kMaxLength, size - i));
        Label next;
        next.commands = label.commands + 1;
        next.from = static_cast<uint32_t>(i);
        next.fromLabel = static_cast<uint8_t>(k);
        next.identity = label.identity;
        next.palette = label.palette;
        next.credit = label.credit;
        auto step = [&](std::size_t j, uint32_t cost, Step kind) {
            next.cost = label.cost + cost;
            next.step = kind;
            relax(j, next);
        };
        const uint32_t pairs = std::min<uint32_t>(kMaxLength, patternLength[i] / 2);
        // Deep inside a run, or a repeating pair, the longest run beats any command that stays
        // inside it, and the positions it lands on carry on from there.
        if (runLength[i] > kMaxLength) {
            step(i + kMaxLength, 2, Step::ByteRun);
            step(i + 2 * pairs, 3, Step::WordRun);
            return;
        }
        if (patternLength[i] > 2 * kMaxLength) {
            step(i + 2 * pairs, 3, Step::WordRun);
            return;
        }
        // Cheaper-to-decode kinds first: at equal size and command count the first one stays.
        for (unsigned n = 1; n <= runLength[i]; ++n)
            step(i + n, 2, Step::ByteRun);
        for (unsigned n = 1; n <= pairs; ++n)
            step(i + 2 * n, 3, Step::WordRun);
        // The cheapest chain's literals arrive through the queue of arriveByLiteral. The others
        // take literals only to bridge to their next "keep" block, and a few lengths do that
        // nearly as well as every one.
        if (!best) {
            for (const unsigned n : kBridgeLengths)
                if (n < reach)
                    step(i + n, 1 + n, Step::Literal);
            step(i + reach, 1 + reach, Step::Literal);
        }
        // The other chains try only the longest "keep" block of each size: a shorter one of
        // the same size rarely leads anywhere better.
        unsigned maxIndex = 0;
        unsigned n = 0;
        while (n < reach) {
            const uint8_t index = palette.indexOf[in[i + n]];
            if (index == kNoIndex)
                break;
            ++n;
            maxIndex = std::max<unsigned>(maxIndex, index);
            const uint32_t cost = 2 + indexBytes(n, widthFor(maxIndex));
            if (best || n == reach || cost != 2 + indexBytes(n + 1, widthFor(maxIndex)) ||
                palette.indexOf[in[i + n]] > maxIndex)
                step(i + n, cost, Step::PackedKeep);
        }
        if (!best)
            return;

        // Loads over the cheapest chain only: over another one they differ just in the
        // entries they leave alone.
        next.pending = true;
        const uint32_t identityBase = static_cast<uint32_t>(i) * 256;
        const uint32_t stamp = static_cast<uint32_t>(i + 1);
        unsigned distinct = 0;
        for (unsigned n = 1; n <= reach; ++n) {
            const uint8_t v = in[i + n - 1];
            if (seenAt[v] != stamp) {
                seenAt[v] = stamp;
                if (++distinct > kMaxPaletteLength)
                    break;
            }
            // Only the longest block of each size: the next byte would make it dearer.
            const uint32_t cost = 2 + distinct + indexBytes(n, packedIndexWidth(distinct));
            if (n < reach) {
                const unsigned grown = distinct + (seenAt[in[i + n]] == stamp ? 0 : 1);
                if (grown <= kMaxPaletteLength &&
                    cost == 2 + grown + indexBytes(n + 1, packedIndexWidth(grown)))
                    continue;
            }
            next.identity = identityBase + distinct;
            next.loadSize = static_cast<uint8_t>(distinct);
            next.credit = 0;
            step(i + n, cost, Step::SpanLoad);
        }

        // Loads of the values the window uses most, in palettes of 2, 4, ... 127 entries, from
        // the positions where the ranking is redone (a load a few bytes later is about as good).
        if (i % kRankStride != 0)
            return;
        const Ranking& ranking = rankings[i % kRing];
        unsigned previous = 0;
        for (unsigned width = 1; width <= 7; ++width) {
            const unsigned entries = std::min({1u << width, ranking.size, kMaxPaletteLength});
            if (entries <= previous)
                break;
            previous = entries;
            next.identity = identityBase + 128 + width;
            next.loadSize = static_cast<uint8_t>(entries);
            next.credit = static_cast<uint8_t>(entries);
            const unsigned w = packedIndexWidth(entries);
            // The load is what counts here, the block's length matters less: its keep blocks
            // follow. So short lengths, every fourth, and the longest.
            unsigned n = 0;
            while (n < reach && rankOf[in[i + n]] < entries)
                ++n;
            for (unsigned m = 1; m <= n; ++m)
                if (m <= 8 || m % 4 == 0 || m == n)
                    step(i + m, 2 + entries + indexBytes(m, w), Step::WindowLoad);
        }
    }

    Ranking rankingAt(std::size_t s) const
    {
        const std::size_t anchor = s - s % kRankStride;
        std::array<uint32_t, 256> counts{};
        for (std::size_t j = anchor; j < std::min(in.size(), anchor + kWindow); ++j)
            ++counts[in[j]];
        return rankWindow(counts);
    }

    Encoding emit() const
    {
        struct Link {
            std::size_t end;
            const Label* label;
        };
        std::vector<Link> chain;
        std::size_t j = in.size();
        unsigned k = bestLabel(labels[j]);
        while (j > 0) {
            const Label& label = labels[j][k];
            chain.push_back({j, &label});
            j = label.from;
            k = label.fromLabel;
        }
        std::reverse(chain.begin(), chain.end());

        Encoding result{{}, start};
        std::vector<uint8_t>& out = result.bytes;
        const uint32_t count = static_cast<uint32_t>(chain.size() - 1);
        out.push_back(static_cast<uint8_t>(count));
        out.push_back(static_cast<uint8_t>(count >> 8));
        PaletteState& palette = result.palette;
        std::vector<uint8_t> indices;
        for (const auto& [end, label] : chain) {
            const std::span<const uint8_t> span = in.subspan(label->from, end - label->from);
            const auto n = static_cast<unsigned>(span.size());
            switch (label->step) {
            case Step::ByteRun:
                out.insert(out.end(), {commandByte(CommandKind::ByteRun, n), span[0]});
                break;
            case Step::WordRun:
                out.insert(out.end(), {commandByte(CommandKind::WordRun, n / 2), span[0], span[1]});
                break;
            case Step::Literal:
                out.push_back(commandByte(CommandKind::Literal, n));
                out.insert(out.end(), span.begin(), span.end());
                break;
            case Step::PackedKeep: {
                indices.clear();
                unsigned maxIndex = 0;
                for (const uint8_t v : span) {
                    indices.push_back(palette.indexOf[v]);
                    maxIndex = std::max<unsigned>(maxIndex, indices.back());
                }
                const unsigned width = widthFor(maxIndex);
                // Any length of that width will do; the palette itself stays as it is.
                const unsigned length = std::min(1u << width, kMaxPaletteLength);
                out.insert(out.end(), {commandByte(CommandKind::PackedBlock, n),
                                       static_cast<uint8_t>(kKeepPalette | length)});
                putIndices(out, indices, width);
                break;
            }
            case Step::SpanLoad:
            case Step::WindowLoad: {
                std::vector<uint8_t> values;
                if (label->step == Step::SpanLoad) {
                    values = distinctValues(span);
                } else {
                    const Ranking ranking = rankingAt(label->from);
                    values.assign(ranking.values.begin(), ranking.values.begin() + label->loadSize);
                }
                palette.load(values);
                const auto length = static_cast<unsigned>(values.size());
                out.insert(out.end(), {commandByte(CommandKind::PackedBlock, n),
                                       static_cast<uint8_t>(length)});
                out.insert(out.end(), values.begin(), values.end());
                indices.clear();
                for (const uint8_t v : span)
                    indices.push_back(palette.indexOf[v]);
                putIndices(out, indices, packedIndexWidth(length));
                break;
            }
            case Step::None:
                break;
            }
        }
        return result;
    }

    std::span<const uint8_t> in;
    PaletteState start;
    std::vector<uint32_t> runLength;     // equal bytes from each position
    std::vector<uint32_t> patternLength; // bytes of a, b, a, b, ... from each position
    std::vector<Slots> labels;
    PalettePool pool;
    std::array<uint32_t, 256> seenAt{}; // span loads: the position a value was last seen from
    std::array<uint32_t, 256> uses{};   // value counts of the window from the current position
    struct LiteralStart {
        std::size_t position;
    };
    std::deque<LiteralStart> literalStarts; // holds a palette reference of each start's chain
    std::array<Ranking, kRing> rankings{};  // the ranking in force at each recent position
    Ranking ranked;                         // the ranking in force now
    std::array<uint8_t, 256> rankOf{};      // each value's place in it, kNoIndex if none
};

void commit(const Encoding& encoding, EncoderState& state)
{
    state.blockPalette = encoding.palette.entries;
    state.knownEntries = static_cast<int>(encoding.palette.known);
}

} // namespace

std::vector<uint8_t> encodeImage(std::span<const uint8_t> bytes, EncoderState& state)
{
    Encoding encoding = *Parser(bytes, state).encode();
    commit(encoding, state);
    return std::move(encoding.bytes);
}

std::vector<uint8_t> encodeImageWithin(std::span<const uint8_t> bytes, EncoderState& state,
                                       std::size_t maxBytes)
{
    std::optional<Encoding> encoding = Parser(bytes, state).encode(maxBytes);
    if (!encoding || encoding->bytes.size() > maxBytes)
        return {};
    commit(*encoding, state);
    return std::move(encoding->bytes);
}

} // namespace show::tools
