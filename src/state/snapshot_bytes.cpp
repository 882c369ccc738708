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
    void bytes(const SharedBytes& own, const SharedBytes*)
    {
        mix(own.size());
        for (std::size_t i = 0; i < own.chunkCount(); ++i)
            for (uint8_t b : own.chunk(i))
                mix(b);
    }
    uint64_t value = 0xcbf29ce484222325u;

private:
    void mix(uint64_t v)
    {
        value ^= v;
        value *= 0x100000001b3u;
    }
};

// Every field of a snapshot, in one order for writing and reading. A field added to ShowSnapshot
// and not here fails the round-trip tests (tests/state/snapshot_bytes_tests.cpp).
template <typename Io>
void fields(Io& io, ShowSnapshot& s, const ShowSnapshot& base)
{
    platform::MachineState& m = s.machine;
    io(m.interruptFlag);
    io(m.pic);
    io(m.pit.controlByte);
    io(m.pit.lowBytePending);
    io(m.pit.lowByte);
    io(m.pit.divisor);
    io(m.pit.epochNs);
    io(m.pit.ticksSinceEpoch);
    io(m.pit.totalTicks);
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
        // Field by field: the voice's padding would make equal states unequal blocks.
        for (auto& voice : c.voices) {
            io(voice.control);
            io(voice.rampControl);
            io(voice.frequency);
            io(voice.loopStart9);
            io(voice.end9);
            io(voice.position32);
            io(voice.volume12);
            io(voice.rampRate);
            io(voice.rampLow);
            io(voice.rampHigh);
            io(voice.pan);
            io(voice.rampFrames);
            io(voice.rampPhase);
            io(voice.step32);
            io(voice.gainLeft);
            io(voice.gainRight);
        }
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
    ShowSnapshot::Glue& g = s.glue;
    io(g.cardPort);
    io(g.cardIrq);
    io(g.cardTimerCount);
    io(g.musicVolume);
    io(g.secondaryAcknowledge);
    io(g.running);
    io(g.lineHooked);
    io(g.operationsPort);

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
