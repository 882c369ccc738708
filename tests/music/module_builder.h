// Builds small module files in the tests, byte by byte in the format's layout, and a machine
// with the card on which the music plays them.
#pragma once

#include "music/music.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace show::music::test {

// ModuleBuilder::cell packs these fields into four bytes and keeps only the low 12 bits of period
// and the low 4 bits of effect.
struct Cell {
    uint8_t sample = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Sample {
    uint16_t words = 0;
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loopStart = 0;  // words (bytes in a 15-sample module)
    uint16_t loopLength = 1; // words
    uint8_t fill = 0;        // every data byte, unless data is given
    std::vector<uint8_t> data{};
};

class ModuleBuilder {
public:
    // The signature picks the header's shape and channels sets the size of a pattern. Neither is
    // derived from the other, so "8CHN" needs an explicit 8. The text "none" asks for the
    // 15-sample header; any other text needs at least four characters, because bytes() copies
    // four.
    explicit ModuleBuilder(std::string signature = "M.K.", int channels = 4)
        : signature(std::move(signature)), channels(channels)
    {
        order.fill(0);
    }

    ModuleBuilder& length(uint8_t songLength, uint8_t restart = 127)
    {
        this->songLength = songLength;
        restartPosition = restart;
        return *this;
    }
    ModuleBuilder& position(int index, uint8_t pattern)
    {
        order[static_cast<std::size_t>(index)] = pattern;
        return *this;
    }
    ModuleBuilder& cell(int pattern, int row, int channel, Cell c)
    {
        // The buffer has to grow before the pointer is taken, since a resize can move the storage.
        patternBytes(pattern);
        uint8_t* p = patterns.data() + patternOffset(pattern, row, channel);
        // The sample number is split between bytes 0 and 2. Sample 0x1F, period 0xABC, effect 0xD
        // and parameter 0xEF become 1A BC FD EF.
        p[0] = static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
        p[1] = static_cast<uint8_t>(c.period);
        p[2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | (c.effect & 0x0F));
        p[3] = c.parameter;
        return *this;
    }
    ModuleBuilder& sample(int number, Sample s)
    {
        // Numbers run from 1 to 31; with the 15-sample header, bytes() leaves out those above 15.
        samples[static_cast<std::size_t>(number - 1)] = std::move(s);
        return *this;
    }

    bool longHeader() const { return signature != "none"; }

    std::vector<uint8_t> bytes() const
    {
        const int sampleCount = longHeader() ? 31 : 15;
        // The long header is 20 + 31 * 30 + 2 + 128 + 4 = 1,084 bytes; the short one is 20 + 15 *
        // 30 + 2 + 128 = 600 and has no signature.
        std::vector<uint8_t> out(longHeader() ? 1084 : 600, 0);
        for (int i = 0; i < sampleCount; ++i) {
            const Sample& s = samples[static_cast<std::size_t>(i)];
            uint8_t* r = out.data() + 20 + 30 * i;
            r[22] = static_cast<uint8_t>(s.words >> 8);
            r[23] = static_cast<uint8_t>(s.words);
            r[24] = s.finetune;
            r[25] = s.volume;
            r[26] = static_cast<uint8_t>(s.loopStart >> 8);
            r[27] = static_cast<uint8_t>(s.loopStart);
            r[28] = static_cast<uint8_t>(s.loopLength >> 8);
            r[29] = static_cast<uint8_t>(s.loopLength);
        }
        const std::size_t lengthAt = longHeader() ? 950 : 470;
        out[lengthAt] = songLength;
        out[lengthAt + 1] = restartPosition;
        uint8_t highest = 0;
        // Entries past the song length count towards the highest pattern too.
        for (std::size_t i = 0; i < 128; ++i) {
            out[lengthAt + 2 + i] = order[i];
            highest = std::max(highest, order[i]);
        }
        if (longHeader())
            for (std::size_t i = 0; i < 4; ++i)
                out[1080 + i] = static_cast<uint8_t>(signature[i]);
        std::vector<uint8_t> body = patterns;
        // The order table decides how many patterns are written: a pattern without cells is filled
        // with zeros, and cells above the highest entry are dropped.
        body.resize(static_cast<std::size_t>(highest + 1) * patternSize(), 0);
        out.insert(out.end(), body.begin(), body.end());
        for (int i = 0; i < sampleCount; ++i) {
            const Sample& s = samples[static_cast<std::size_t>(i)];
            // Such a sample keeps its header entry, length included, but adds no data to the file.
            if (s.words <= 2)
                continue;
            std::vector<uint8_t> data = s.data;
            // Given data is cut, or padded with fill, to exactly two bytes per word.
            data.resize(s.words * 2u, s.fill);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }

    // 64 rows of 4-byte cells take 256 bytes per channel, so 1,024 for four channels.
    std::size_t patternSize() const { return static_cast<std::size_t>(channels) * 256; }

private:
    std::size_t patternOffset(int pattern, int row, int channel) const
    {
        return static_cast<std::size_t>(pattern) * patternSize() +
               static_cast<std::size_t>(row * channels + channel) * 4;
    }
    void patternBytes(int pattern)
    {
        const std::size_t needed = static_cast<std::size_t>(pattern + 1) * patternSize();
        if (patterns.size() < needed)
            patterns.resize(needed, 0);
    }

    std::string signature;
    int channels;
    uint8_t songLength = 1;
    uint8_t restartPosition = 127;
    std::array<uint8_t, 128> order{};
    std::vector<uint8_t> patterns;
    std::array<Sample, 31> samples{};
};

inline std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Test cases run as parallel processes: each writes its own files.
    const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The stream closes as the function returns, so the bytes are written out before the caller
    // uses the path.
    return path;
}

// A machine with the card fitted and the music on it.
struct MusicRig {
    MusicRig()
    {
        machine.attachCard(&card, &card);
        machine.cpu.enableInterrupts();
    }
    // Maps the module file and runs the player's start-up as the glue would.
    void initPlayer(const std::vector<uint8_t>& module, const std::string& tempName = "module.mod")
    {
        // The mapping has to be in place first, because initPlayer opens the module under this
        // name.
        machine.dos.mapName(PatternPlayer::ModuleFileName, writeTempFile(tempName, module));
        music.player.initPlayer();
    }

    // Members are built in this order and destroyed in reverse: the machine is given the host, and
    // the card and the music are given the machine.
    platform::OfflineHost host;
    platform::Machine machine{host};
    platform::WavetableCard card{machine};
    Music music{machine};
};

} // namespace show::music::test
