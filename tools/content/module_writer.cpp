/*
 * Builds the byte image of a Module from front to back: a zero-filled 1084-byte header written by
 * offset, then the pattern cells and the sample bytes appended behind it. The first value that
 * does not fit throws std::invalid_argument, so a caller gets the whole file or none of it. The
 * small helpers write only inside the header and leave its remaining zeros as padding.
 */
#include "content/module_writer.h"

#include <algorithm>
#include <stdexcept>

namespace show::tools {

namespace {

void putText(std::vector<uint8_t>& out, std::size_t at, const std::string& text, std::size_t size)
{
    // A text of exactly size characters is accepted and then has no zero behind it; a shorter one
    // is padded by the zeros already there.
    if (text.size() > size)
        throw std::invalid_argument("name \"" + text + "\" is longer than " + std::to_string(size));
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void putWord(std::vector<uint8_t>& out, std::size_t at, uint32_t words)
{
    // High byte first. The largest sample, 131070 bytes, is 65535 words and just fits.
    out[at] = static_cast<uint8_t>(words >> 8);
    out[at + 1] = static_cast<uint8_t>(words);
}

} // namespace

std::vector<uint8_t> writeModule(const Module& module)
{
    if (module.orders.empty() || module.orders.size() > 128)
        throw std::invalid_argument("a module has 1 to 128 order positions");
    // max_element needs the non-empty table checked above. Orders {0, 2, 1} need 3 patterns.
    const std::size_t patternCount =
        *std::max_element(module.orders.begin(), module.orders.end()) + 1u;
    // The loader reads as many patterns as the highest order entry names; one more or fewer
    // would shift every sample.
    if (patternCount != module.patterns.size())
        throw std::invalid_argument("the order table names " + std::to_string(patternCount) +
                                    " patterns, the module has " +
                                    std::to_string(module.patterns.size()));

    std::vector<uint8_t> out(kModuleHeaderSize, 0);
    putText(out, 0, module.title, 20);
    for (int i = 0; i < kModuleSamples; ++i) {
        const ModuleSample& s = module.samples[static_cast<std::size_t>(i)];
        // The title takes 20 bytes and each sample record 30, so the last record ends at 950.
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(i);
        if (s.data.size() % 2 != 0 || s.data.size() > 131070 || s.loopStart % 2 != 0 ||
            s.loopLength % 2 != 0 || s.loopStart + s.loopLength > s.data.size() || s.volume > 64 ||
            s.finetune > 15 || s.data.size() == 2 || s.data.size() == 4)
            throw std::invalid_argument("sample " + std::to_string(i + 1) + " (" + s.name +
                                        ") does not fit the format");
        putText(out, at, s.name, 22);
        putWord(out, at + 22, static_cast<uint32_t>(s.data.size() / 2));
        out[at + 24] = s.finetune;
        out[at + 25] = s.volume;
        // Offsets and lengths are stored in words: a loop at byte 100 of 40 bytes becomes 50 and
        // 20.
        putWord(out, at + 26, s.loopLength > 2 ? s.loopStart / 2 : 0);
        putWord(out, at + 28, s.loopLength > 2 ? s.loopLength / 2 : 1); // 1 word: no loop
    }
    out[950] = static_cast<uint8_t>(module.orders.size());
    out[951] = module.restartPosition;
    std::copy(module.orders.begin(), module.orders.end(), out.begin() + 952);
    const char signature[] = "M.K.";
    std::copy(signature, signature + 4, out.begin() + 1080);

    for (const ModulePattern& pattern : module.patterns)
        for (const auto& row : pattern)
            for (const ModuleCell& cell : row) {
                if (cell.period > 0xFFF || cell.sample > 31 || cell.effect > 15)
                    throw std::invalid_argument("a pattern cell does not fit the format");
                // The sample number is split around the period. Sample 31, period 0x1AC, effect 12
                // give 0x11, 0xAC, 0xFC, then the parameter.
                out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | cell.period >> 8));
                out.push_back(static_cast<uint8_t>(cell.period));
                out.push_back(static_cast<uint8_t>((cell.sample & 0x0F) << 4 | cell.effect));
                out.push_back(cell.param);
            }
    // Nothing separates the samples; only the header lengths tell where one ends, so the order
    // must match the records.
    for (const ModuleSample& s : module.samples)
        for (const int8_t v : s.data)
            out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace show::tools
