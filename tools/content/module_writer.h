// tools/content/module_writer.h - writes a 4-channel, 31-sample "M.K." module.
// Owns nothing: Module is plain data that the composer fills; writeModule lays it out as the
// module loader reads it (big-endian words, the order table, 64-row patterns, the samples).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace show::tools {

constexpr int kModuleChannels = 4;
constexpr int kModuleSamples = 31;
constexpr int kPatternRows = 64;
constexpr std::size_t kModuleHeaderSize = 1084;
constexpr std::size_t kPatternBytes = kPatternRows * kModuleChannels * 4;

struct ModuleSample {
    std::string name; // up to 22 characters
    // An even number of bytes, none or 6 to 131070: players differ on samples of 1 or 2 words.
    std::vector<int8_t> data;
    uint8_t finetune = 0;    // 0..15
    uint8_t volume = 64;     // 0..64
    uint32_t loopStart = 0;  // bytes, even
    uint32_t loopLength = 0; // bytes, even; 0 plays the sample once
};

struct ModuleCell {
    uint16_t period = 0; // 0: no note
    uint8_t sample = 0;  // 1..31, 0: none
    uint8_t effect = 0;  // 0..15
    uint8_t param = 0;
};

using ModulePattern = std::array<std::array<ModuleCell, kModuleChannels>, kPatternRows>;

struct Module {
    std::string title; // up to 20 characters
    std::array<ModuleSample, kModuleSamples> samples;
    std::vector<uint8_t> orders; // 1..128 positions
    uint8_t restartPosition = 0;
    std::vector<ModulePattern> patterns; // the highest order entry names the last one
};

// Throws std::invalid_argument for a module the format cannot hold.
std::vector<uint8_t> writeModule(const Module& module);

} // namespace show::tools
