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

std::vector<uint8_t> flatten(const SharedBytes& bytes)
{
    std::vector<uint8_t> out(bytes.size());
    bytes.restore(out);
    return out;
}

bool allZero(const uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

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
    void bytes(const SharedBytes& own, const SharedBytes* base)
    {
        (*this)(static_cast<uint64_t>(own.size()));
        const std::vector<uint8_t> mine = flatten(own);
        const std::vector<uint8_t> theirs =
            base && base->size() == own.size() ? flatten(*base) : std::vector<uint8_t>{};
        for (std::size_t at = 0; at < mine.size(); at += kChunk) {
            const std::size_t n = std::min(kChunk, mine.size() - at);
            if (!allLiteral && allZero(mine.data() + at, n)) {
                out.push_back(Zero);
            } else if (!allLiteral && !theirs.empty() &&
                       std::memcmp(mine.data() + at, theirs.data() + at, n) == 0) {
                out.push_back(AsBase);
            } else {
                out.push_back(Literal);
                out.insert(out.end(), mine.begin() + at, mine.begin() + at + n);
            }
        }
    }

    std::vector<uint8_t> out;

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
    void bytes(SharedBytes& own, const SharedBytes* base)
    {
        const uint64_t size = length();
        if (!ok)
            return;
        const bool sameShape = base && base->size() == size;
        std::vector<uint8_t> mine = sameShape ? flatten(*base) : std::vector<uint8_t>(size);
        for (std::size_t at = 0; at < mine.size() && ok; at += kChunk) {
            const std::size_t n = std::min(kChunk, mine.size() - at);
            uint8_t tag = 0;
            (*this)(tag);
            if (tag == Zero)
                std::memset(mine.data() + at, 0, n);
            else if (tag == Literal)
                take(mine.data() + at, n);
            else if (tag != AsBase || !sameShape)
                ok = false;
        }
        if (ok)
            own = SharedBytes(mine, base);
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

template <typename T>
const T* memberOf(const std::optional<T>& value)
{
    return value ? &*value : nullptr;
}

// Every field of a snapshot, in one order for writing and reading. A field added to ShowSnapshot
// and not here fails the round-trip tests (tests/state/snapshot_bytes_tests.cpp).
template <typename Io>
void fields(Io& io, ShowSnapshot& s, const ShowSnapshot& base)
{
    platform::MachineState& m = s.machine;
    io(m.interruptFlag);
    io(m.pic);
    io(m.pit);
    platform::VgaState& v = m.vga;
    io.bytes(v.planes, &base.machine.vga.planes);
    io(v.seq);
    io(v.crtc);
    io(v.misc);
    io(v.seqIndex);
    io(v.crtcIndex);
    io(v.dac);
    io(v.dacWriteIndex);
    io(v.dacReadIndex);
    io(v.dacWriteComponent);
    io(v.dacReadComponent);
    io(v.latchedStart);
    io(v.inTextMode);
    io(m.scanCode);
    io(m.dos.names);
    io(m.dos.nextHandle);
    io(m.dos.lastError);
    io(m.dos.environment);
    io(m.handlerLines);
    io(m.modeEpoch);
    io(m.exited);
    io(m.exitCode);

    bool hasCard = s.card.has_value();
    io(hasCard);
    if (hasCard) {
        if (!s.card)
            s.card.emplace();
        platform::WavetableCard::State& c = *s.card;
        io.bytes(c.memory, base.card ? &base.card->memory : nullptr);
        io(c.voices);
        io(c.busyVoices);
        io(c.selectedVoice);
        io(c.selectedRegister);
        io(c.dataLowLatch);
        io(c.dramAddress);
        io(c.activeVoices);
        io(c.resetRegister);
        io(c.mixControl);
        io(c.irqLatch);
        io(c.timerControl);
        io(c.timerCommand);
        io(c.timer1Count);
        io(c.timer2Count);
        io(c.timer2Running);
        io(c.timer2Remaining);
        io(c.irqStatus);
        io(c.dmaControl);
        io(c.samplingControl);
        io(c.frames);
        io(c.clipped);
    }
    bool hasClock = s.clock.has_value();
    io(hasClock);
    if (hasClock) {
        if (!s.clock)
            s.clock.emplace();
        io(*s.clock);
    }

    io.bytes(s.frameBuffer, &base.frameBuffer);
    io.bytes(s.workBuffer, &base.workBuffer);
    io.bytes(s.dataImage, &base.dataImage);
    io(s.sceneClock);
    io(s.view);
    io(s.textColour);
    io(s.soundFlag);
    io(s.framesDrawn);
    io(s.backPage);
    io(s.blockPalette);
    io(s.overlayMask);
    io.bytes(s.shadeTable, &base.shadeTable);
    io.bytes(s.smoothGrid, &base.smoothGrid);
    io.bytes(s.objectTables, &base.objectTables);
    io(s.objectCounts);
    io.bytes(s.objectPoint, &base.objectPoint);
    io.bytes(s.objectFiller.tables, &base.objectFiller.tables);
    io(s.objectFiller.blendColour);
    io.bytes(s.ribbonPoints, &base.ribbonPoints);
    io.bytes(s.ribbonPoint, &base.ribbonPoint);
    io.bytes(s.ribbonFiller.tables, &base.ribbonFiller.tables);
    io(s.ribbonFiller.blendColour);
    io(s.glue);

    ShowSnapshot::Player& p = s.player;
    io(p.cardPort);
    io(p.songLoaded);
    io(p.channelCount);
    io(p.sampleCount);
    io(p.patternCount);
    io(p.songLength);
    io(p.restartPosition);
    io(p.orderTable);
    io.bytes(p.patternArea, &base.player.patternArea);
    io.bytes(p.slots, &base.player.slots);
    io(p.nextSampleAddress);
    io.bytes(p.channels, &base.player.channels);
    io.bytes(p.frequencyTable, &base.player.frequencyTable);
    io(p.counters);
}

std::vector<uint8_t> encode(const ShowSnapshot& snapshot, const ShowSnapshot& base, bool literal)
{
    Writer writer(literal);
    writer(kMagic);
    fields(writer, const_cast<ShowSnapshot&>(snapshot), base);
    return std::move(writer.out);
}

} // namespace

std::vector<uint8_t> encodeSnapshot(const ShowSnapshot& snapshot, const ShowSnapshot& base)
{
    return encode(snapshot, base, false);
}

std::optional<ShowSnapshot> decodeSnapshot(std::span<const uint8_t> bytes, const ShowSnapshot& base)
{
    Reader reader(bytes);
    uint32_t magic = 0;
    reader(magic);
    if (!reader.ok || magic != kMagic)
        return std::nullopt;
    ShowSnapshot snapshot;
    fields(reader, snapshot, base);
    if (!reader.ok)
        return std::nullopt;
    return snapshot;
}

std::size_t maxEncodedSize(const ShowSnapshot& base, std::size_t textBytes)
{
    // The base with every chunk written out; only its strings' lengths can grow.
    return encode(base, base, true).size() + textBytes;
}

} // namespace show
