/*
 * Judges whether a byte buffer is a module, and unpacks one into a Song and the card's sample
 * memory. The checks and the loader share FileImage, whose zero-padded reads spare them a length
 * test at each field, and the Signatures table, which settles channel count and header layout.
 * readingOf tries the known signatures, then an unknown one, then the 15-sample test, and
 * moduleWarning turns its answer into text. Loading does not consult these checks: loadModule
 * passes whatever bytes it got to loadModuleImage, which falls back to the 15-sample layout.
 */
#include "music/module_loader.h"

#include "music/card_operations.h"
#include "music/player_tables.h"
#include "platform/machine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace show::music {

namespace {

// 20 bytes, 31 records of 30 (950), song length and restart position (952), 128 order entries
// (1080) and the 4-byte signature make 1084. With 15 records and no signature the same sum runs
// 470, 472, 600.
constexpr std::size_t kLongHeaderBytes = 1084;
constexpr std::size_t kShortHeaderBytes = 600;
constexpr std::size_t kSignatureOffset = 1080;
constexpr std::size_t kFirstSampleRecord = 20;
constexpr std::size_t kSampleRecordBytes = 30;
constexpr std::size_t kLongSongLengthOffset = 950;
constexpr std::size_t kShortSongLengthOffset = 470;

struct Signature {
    char text[5];
    int channels;
};
// The channel count scales the pattern bytes copied into PatternArea, which is sized for
// kMaxChannels, so an entry above 8 channels could overrun it.
constexpr std::array<Signature, 5> Signatures = {{
    {"M.K.", 4},
    {"FLT4", 4},
    {"6CHN", 6},
    {"8CHN", 8},
    {"OCTA", 8},
}};
static_assert(Signatures[0].channels == 4 && Signatures[4].channels == 8);

// The file's bytes; beyond its end it reads zeros, as a read that delivered nothing.
class FileImage {
public:
    // Keeps a view, not a copy: the caller's buffer must outlive this object.
    explicit FileImage(std::span<const uint8_t> bytes) : bytes(bytes) {}
    uint8_t at(std::size_t offset) const { return offset < bytes.size() ? bytes[offset] : 0; }
    uint16_t word(std::size_t offset) const
    {
        return static_cast<uint16_t>(at(offset) << 8 | at(offset + 1));
    }
    void copy(std::size_t offset, uint8_t* out, std::size_t count) const
    {
        // Testing the offset first keeps the unsigned subtraction from wrapping. With 100 bytes,
        // offset 90 and count 20, 10 bytes are copied and 10 zeroed.
        const std::size_t available =
            offset < bytes.size() ? std::min(count, bytes.size() - offset) : 0;
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (available)
            std::memcpy(out, bytes.data() + offset, available);
        std::memset(out + available, 0, count - available);
    }

private:
    std::span<const uint8_t> bytes;
};

bool hasSignature(const FileImage& file, const Signature& signature)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (file.at(kSignatureOffset + i) != static_cast<uint8_t>(signature.text[i]))
            return false;
    return true;
}

// Four letters, digits or marks where the signature stands: a signature, if not one the player
// knows. A 15-sample module has a pattern cell there, whose first byte (a sample number's high
// bit and a period's high nibble) is below 0x20.
bool hasSomeSignature(const FileImage& file)
{
    bool letterOrDigit = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const uint8_t c = file.at(kSignatureOffset + i);
        if (c < 0x21 || c > 0x7E)
            return false;
        // Four marks alone, such as "....", do not count as a signature.
        letterOrDigit = letterOrDigit || std::isalnum(c);
    }
    return letterOrDigit;
}

} // namespace

ModuleReading readingOf(std::span<const uint8_t> bytes)
{
    const FileImage file(bytes);
    for (const Signature& signature : Signatures)
        if (hasSignature(file, signature))
            return ModuleReading::AsIntended;
    // The known signatures must be ruled out first, as they pass this test too. The size condition
    // also guarantees that moduleWarning can slice bytes 1080..1083 out of the span.
    if (bytes.size() >= kLongHeaderBytes && hasSomeSignature(file))
        return ModuleReading::UnknownSignature;
    return looksLikeModule(bytes) ? ModuleReading::AsIntended : ModuleReading::NoModule;
}

std::string moduleWarning(std::span<const uint8_t> bytes)
{
    switch (readingOf(bytes)) {
    case ModuleReading::AsIntended:
        return "";
    case ModuleReading::UnknownSignature: {
        std::string known;
        for (const Signature& signature : Signatures)
            known += (known.empty() ? "" : ", ") + std::string(signature.text);
        return "its signature \"" +
               std::string(bytes.begin() + kSignatureOffset, bytes.begin() + kSignatureOffset + 4) +
               "\" is not one the player knows (" + known +
               "); it plays the file as a 15-sample module";
    }
    case ModuleReading::NoModule:
        break;
    }
    // An empty file gets here because its song length reads as zero, which looksLikeModule
    // refuses.
    if (bytes.empty())
        return "is empty; the show plays without music";
    return "is not a module the player can read (" + std::to_string(bytes.size()) +
           " bytes, no signature it knows and no 15-sample header); the show plays on";
}

bool looksLikeModule(std::span<const uint8_t> bytes)
{
    const FileImage file(bytes);
    for (const Signature& signature : Signatures)
        if (hasSignature(file, signature))
            return true;
    const uint8_t songLength = file.at(kShortSongLengthOffset);
    if (songLength == 0 || songLength > kOrderEntries)
        return false;
    uint8_t highest = 0;
    for (std::size_t i = 0; i < kOrderEntries; ++i) {
        const uint8_t entry = file.at(kShortSongLengthOffset + 2 + i);
        if (entry >= kOrderEntries)
            return false;
        highest = std::max(highest, entry);
    }
    constexpr int kShortSampleCount = 15;
    constexpr uint16_t kMostVolume = 64;
    // The word at 24 spans the finetune byte and the volume byte, so a nonzero finetune fails as
    // well: finetune 1 with volume 0 reads as 256.
    for (int i = 0; i < kShortSampleCount; ++i)
        if (file.word(kFirstSampleRecord + kSampleRecordBytes * static_cast<std::size_t>(i) + 24) >
            kMostVolume)
            return false;
    // If order entries name only pattern 0, this is 1 x 4 x 64 x 4 = 1024, so the file needs at
    // least 1624 bytes.
    const std::size_t patternBytes = (highest + 1u) * 4u * kRowsPerPattern * kCellBytes;
    return bytes.size() >= kShortHeaderBytes + patternBytes;
}

ModuleLoader::ModuleLoader(platform::Machine& m, CardOperations& c) : machine(m), card(c) {}

int ModuleLoader::loadModule(const std::string& dosName, Song& song)
{
    auto& dos = machine.dos;
    const auto handle = dos.openFile(dosName);
    if (!handle)
        return 1;
    std::vector<uint8_t> bytes;
    dos.seekStart(*handle);
    const uint32_t size = dos.getFileSize(*handle).value_or(0);
    bytes.assign(std::min<std::size_t>(size, kMaxFileBytes), 0);
    // A failed read counts as zero bytes; the image is then loaded as all zeros and the result is
    // still 0.
    const std::size_t got = dos.readFile(*handle, bytes).value_or(0);
    bytes.resize(got);
    dos.closeFile(*handle);
    loadModuleImage(bytes, song);
    return 0;
}

void ModuleLoader::loadModuleImage(std::span<const uint8_t> bytes, Song& song)
{
    const FileImage file(bytes);
    song.channelCount = 4;
    song.sampleCount = 15;
    std::size_t headerBytes = kShortHeaderBytes;
    std::size_t songLengthOffset = kShortSongLengthOffset;
    for (const Signature& signature : Signatures) {
        if (hasSignature(file, signature)) {
            song.channelCount = signature.channels;
            song.sampleCount = 31;
            headerBytes = kLongHeaderBytes;
            songLengthOffset = kLongSongLengthOffset;
            break;
        }
    }

    // Positions past 128 have no order entry: a longer song is taken as 128 positions.
    song.songLength = std::min<uint8_t>(file.at(songLengthOffset), kOrderEntries);
    song.restartPosition = file.at(songLengthOffset + 1);
    uint8_t highest = 0;
    for (std::size_t i = 0; i < kOrderEntries; ++i) {
        song.OrderTable[i] = file.at(songLengthOffset + 2 + i);
        highest = std::max(highest, song.OrderTable[i]);
    }
    // Every order entry counts, not only the first songLength.
    song.patternCount = highest + 1;
    // At most 256 patterns x 8 channels x 64 rows x 4 bytes = 524,288, exactly the size of
    // PatternArea, so the copy below fits.
    const std::size_t patternBytes = static_cast<std::size_t>(song.patternCount) *
                                     static_cast<std::size_t>(song.channelCount) * kRowsPerPattern *
                                     kCellBytes;
    // Clears what an earlier, larger module may have left beyond the new patterns.
    std::fill(song.PatternArea.begin(), song.PatternArea.end(), 0);
    file.copy(headerBytes, song.PatternArea.data(), patternBytes);

    std::size_t dataOffset = headerBytes + patternBytes;
    std::vector<uint8_t> data;
    song.slots = {};
    song.nextSampleAddress = 0;
    for (int i = 0; i < song.sampleCount; ++i) {
        const std::size_t record =
            kFirstSampleRecord + kSampleRecordBytes * static_cast<std::size_t>(i);
        SampleSlot& slot = song.slots[static_cast<std::size_t>(i)];
        const uint32_t words = file.word(record + 22);
        if (words > 2) {
            const uint32_t fileBytes = words * 2;
            // A slot holds 16 bits of length, and the card 1 MiB: a longer sample keeps what
            // fits (with its repeated last byte), and the next sample's data is still read
            // from where the file has it.
            uint32_t length = std::min<uint32_t>(fileBytes, 0xFFFF);
            const uint32_t room = kCardMemoryBytes - song.nextSampleAddress;
            // One byte of room is held back for the repeated last byte. The next address therefore
            // never passes the end of card memory, and the subtraction above cannot wrap.
            length = room < 2 ? 0 : std::min(length, room - 1);
            if (length > 0) {
                data.resize(length);
                file.copy(dataOffset, data.data(), length);
                slot.start = song.nextSampleAddress;
                slot.length = static_cast<uint16_t>(length);
                for (uint32_t b = 0; b < length; ++b)
                    card.pokeSampleByte(slot.start + b, data[b]);
                card.pokeSampleByte(slot.start + length, data[length - 1]);
                song.nextSampleAddress += length + 1;
            }
            // Advances by the file's length, not the stored one: a sample of 40,000 words stores
            // 65,535 bytes but moves on 80,000.
            dataOffset += fileBytes;
        }
        // The mask keeps the value within PeriodTable's 16 rows.
        slot.finetune = file.at(record + 24) & 0x0F;
        slot.volume = file.at(record + 25);
        uint32_t loopStart = file.word(record + 26);
        uint32_t loopLength = file.word(record + 28);
        if (song.sampleCount == 31) {
            loopStart *= 2;
            loopLength *= 2;
        }
        // A loop that starts at or past the sample's end is no loop.
        if (loopStart >= slot.length)
            loopLength = 0;
        else if (loopStart + loopLength > slot.length)
            loopLength = slot.length - loopStart;
        // A doubled start can reach 131,070. Capping it loses nothing, since a start that high
        // lies past any 16-bit length and its loop is already off.
        slot.loopStart = static_cast<uint16_t>(std::min<uint32_t>(loopStart, 0xFFFF));
        // Fits 16 bits, being clipped to the sample: length 1000, start 800 and loop 400 leave
        // 200. An empty slot always gets 0.
        slot.loopLength = static_cast<uint16_t>(loopLength);
    }

    // The pan write names no voice, so each voice is selected just before it.
    for (int voice = 0; voice < song.channelCount; ++voice) {
        card.selectVoice(static_cast<uint8_t>(voice));
        card.writeRegister8(CardRegister::Pan, PanTable::of(song.channelCount, voice));
    }
    song.loaded = true;
}

} // namespace show::music
