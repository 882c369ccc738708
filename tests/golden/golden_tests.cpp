// Golden renders: chosen frames of the whole show, rendered offline from the generated
// content, against the digests stored beside this file. A change here is a change in what the
// show looks like: review the pictures, then regenerate (see README.md in this folder).
#include "export/offline_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace show {
namespace {

// FNV-1a, 64 bits, over the RGB bytes of a picture.
uint64_t digestOf(const std::vector<uint8_t>& bytes)
{
    // An empty picture skips the loop and gives this start value itself, which hex() prints as
    // cbf29ce484222325.
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        // XOR comes before the multiply; swapping them would change the stored digests. The
        // product wraps modulo 2^64, which is well defined for unsigned values.
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

std::string hex(uint64_t v)
{
    // Sixteen hex digits and the terminating zero.
    char text[17];
    // Leading zeros are kept because digests are compared as text: 255 becomes 00000000000000ff.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The ticks keep the order of the file, while a tick listed twice keeps only its last digest and
// note in the maps.
struct Golden {
    std::vector<uint32_t> ticks;
    std::map<uint32_t, std::string> digests; // tick -> digest
    std::map<uint32_t, std::string> notes;   // tick -> what it shows
};

// frames.txt: "tick digest what it shows", '#' starts a comment line.
Golden readGolden(const std::string& path)
{
    Golden g;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        uint32_t tick = 0;
        std::string digest;
        fields >> tick >> digest;
        std::string note;
        // The note keeps the space that follows the digest: "120 ab12 title" gives " title".
        // Regenerating relies on it.
        std::getline(fields, note);
        g.ticks.push_back(tick);
        g.digests[tick] = digest;
        g.notes[tick] = note;
    }
    return g;
}

TEST(GoldenRenders, ChosenFramesOfTheWholeShow)
{
    const std::string folder = std::string(SHOW_SOURCE_DIR) + "/tests/golden";
    const Golden golden = readGolden(folder + "/frames.txt");
    // A file that can't be opened also ends up here, as no line is read from it.
    ASSERT_FALSE(golden.ticks.empty()) << "no golden frames in " << folder << "/frames.txt";
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    options.framesDir = ::testing::TempDir();
    options.atTicks = golden.ticks;
    exporting::OfflineRun run(options);
    ASSERT_EQ(run.run(), 0);
    // Being set is what counts: even a value of 0 regenerates.
    const bool regenerate = std::getenv("SHOW_GOLDEN_REGENERATE") != nullptr;
    std::ofstream out;
    if (regenerate) {
        // Opening empties the file, so this has to follow readGolden(), whose notes are written
        // back from memory. A failed run has already stopped the test and leaves the old file
        // whole.
        out.open(folder + "/frames.txt");
        out << "# tick, FNV-1a 64 digest of the RGB picture on screen at that tick, what it "
               "shows.\n"
            << "# Made by tests/golden/regenerate.sh from the generated content.\n";
    }
    for (const auto& frame : run.captured()) {
        const std::string digest = hex(digestOf(frame.rgb()));
        if (regenerate) {
            // No space is written before the note, since it brings its own.
            out << frame.tick << ' ' << digest << golden.notes.at(frame.tick) << '\n';
            char name[64];
            // Padded to five digits: tick 1234 goes to /png/tick-01234.png.
            std::snprintf(name, sizeof name, "/png/tick-%05u.png", frame.tick);
            std::string error;
            EXPECT_TRUE(exporting::writePng(folder + name, frame.rgb(), 320, 240, error)) << error;
            continue;
        }
        EXPECT_EQ(digest, golden.digests.at(frame.tick))
            << "tick " << frame.tick << " (" << golden.notes.at(frame.tick)
            << ") differs from tests/golden/png/tick-" << frame.tick << ".png";
    }
}

// The whole show with its sound: digests of every 250th retrace's picture and of the audio.
TEST(GoldenRenders, WholeShowPicturesAndSound)
{
    const std::string folder = std::string(SHOW_SOURCE_DIR) + "/tests/golden";
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    exporting::OfflineRun run(options);
    std::map<uint64_t, std::string> pictures;
    run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        // Retrace 0 counts too: 0, 250, 500 and so on.
        if (retrace % 250 != 0)
            return;
        std::vector<uint8_t> rgb;
        // The digest is taken after the palette is applied, so a change of colours alone shows up
        // as well.
        platform::indicesToRgb(indices, 320, 240, colours, 1, rgb);
        pictures[retrace] = hex(digestOf(rgb));
    };
    // The hash runs on from call to call, so the size of the audio blocks doesn't affect it.
    uint64_t sound = 14695981039346656037ull;
    uint64_t peak = 0;
    uint64_t values = 0;
    uint64_t fullScale = 0;
    run.onAudio = [&](const int16_t* stereo, std::size_t frames) {
        values += frames * 2;
        for (std::size_t i = 0; i < frames * 2; ++i) {
            fullScale += stereo[i] >= 32767 || stereo[i] <= -32767;
            // Unsigned, so that the shift below yields the plain high byte: -2 is 0xFFFE, hashed
            // as FE, then FF, whatever the machine's byte order.
            const auto v = static_cast<uint16_t>(stereo[i]);
            sound = (sound ^ (v & 0xFF)) * 1099511628211ull;
            sound = (sound ^ (v >> 8)) * 1099511628211ull;
            // Widened to int first, where the magnitude of -32768 fits.
            peak = std::max<uint64_t>(peak, static_cast<uint64_t>(std::abs(int(stereo[i]))));
        }
    };
    ASSERT_EQ(run.run(), 0);
    EXPECT_GT(peak, 1000u) << "the show's sound is not silent";
    // The division rounds down: 1,000,000 values allow 100 at full scale, fewer than 10,000 allow
    // none.
    EXPECT_LE(fullScale, values / 10000) << "at most 0.01% of the show's sound at full scale";
    // Sorted as text, so retrace-1000 is written before retrace-250.
    std::map<std::string, std::string> found;
    for (const auto& [retrace, digest] : pictures)
        found["retrace-" + std::to_string(retrace)] = digest;
    found["sound"] = hex(sound);
    found["retraces"] = std::to_string(run.retraces());
    found["audio-frames"] = std::to_string(run.audioFrames());
    const std::string path = folder + "/show.txt";
    if (std::getenv("SHOW_GOLDEN_REGENERATE")) {
        std::ofstream out(path);
        out << "# The whole show rendered offline from the generated content, with sound.\n"
            << "# Made by tests/golden/regenerate.sh.\n";
        for (const auto& [key, value] : found)
            out << key << ' ' << value << '\n';
        return;
    }
    std::map<std::string, std::string> stored;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key) {
        if (key[0] == '#') {
            // Drops the rest of the comment line; value is read afresh before it is stored.
            std::getline(in, value);
            continue;
        }
        in >> value;
        stored[key] = value;
    }
    // Catches stored entries this run no longer produces, which the loop below doesn't visit. It
    // must come first, because stored[k] adds an empty entry for a missing key.
    EXPECT_EQ(found.size(), stored.size());
    for (const auto& [k, v] : found)
        EXPECT_EQ(v, stored[k]) << k << " differs from tests/golden/show.txt";
}

} // namespace
} // namespace show
