// music/module_loader.h - reads a module file into a Song and its samples into card memory.
// Owns nothing but references. The pattern player's initPlayer calls loadModule once; the
// loader writes the card only through the player's card operations.
//
// The format: a 1,084-byte header with 31 sample records and a signature naming the channel
// count, or, without a known signature, a 600-byte header with 15 records; then the patterns
// (64 rows of 4-byte cells) and the 8-bit signed sample data in sample order. 16-bit fields are
// big-endian. Whatever the file holds, no read or write leaves its buffer.
#pragma once

#include "music/song.h"

#include <cstdint>
#include <span>
#include <string>

namespace show::platform {
class Machine;
}

namespace show::music {

class CardOperations;

// Whether `file` is a module at all: a known signature, or a 15-sample header whose song
// length, order entries and sample volumes are in range and whose patterns the file holds.
// The loader takes any bytes; this is for saying so to a viewer who picked another kind of file.
bool looksLikeModule(std::span<const uint8_t> file);

// How the player will read `file`: as the module it is; as a 15-sample module although it has a
// signature, one the player does not know (M!K!, 4CHN, FLT8: as designed); or as no module.
enum class ModuleReading { AsIntended, UnknownSignature, NoModule };
ModuleReading readingOf(std::span<const uint8_t> file);

// What a viewer is told of `file` before the show plays it: empty for a module read as
// intended; else one sentence ("is empty; ...", "is not a module the player can read (...)",
// "its signature "M!K!" is not one the player knows (...)").
std::string moduleWarning(std::span<const uint8_t> file);

class ModuleLoader {
public:
    // Reading stops here: the largest module the format allows is well below it.
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    ModuleLoader(platform::Machine& machine, CardOperations& card);

    // 0 when loaded, 1 when the file cannot be opened (the song is then left empty).
    int loadModule(const std::string& dosName, Song& song);
    // The same from the file's bytes; a short file reads as if padded with zeros.
    void loadModuleImage(std::span<const uint8_t> file, Song& song);

private:
    platform::Machine& machine;
    CardOperations& card;
};

} // namespace show::music
