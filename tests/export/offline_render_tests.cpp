// The offline renderer's video: every frame is the picture on screen at its retrace, whether
// the picture is new or held from the retrace before.
#include "export/offline_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace show::exporting {
namespace {

// Renders short spans of the show twice over from one run and compares the two files byte for
// byte. The run writes its own video to one path, while its picture callback feeds a second writer
// that makes the reference. Both files are read back whole once the run and the writer are gone,
// then compared frame by frame. A digest of every picture guards against a span in which nothing
// moves, where a wrongly held frame would go unnoticed.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(OfflineRender, VideoFramesAreThePicturesOnScreen)
{
    struct Case {
        const char* name;
        const char* start;
        std::optional<uint32_t> end;
    };
    const Case cases[] = {
        {"a ribbon trail, new every retrace", "3700", 3760},
        {"scene 1's flicker", "480", 560},
        {"scenes 7, 9 and 8 with their palette loads", "2040", 2110},
        {"scene 46's last pictures, then 47's text", "9620", 9660},
        {"scene 47's text, then scene 48's picture", "10220", 10260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
        options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
        options.start = c.start;
        options.endTick = c.end;
        const std::string video = testing::TempDir() + "offline_render_video.y4m";
        const std::string expected = testing::TempDir() + "offline_render_expected.y4m";
        options.renderPath = video;
        std::set<uint64_t> distinct; // digests of the pictures shown
        std::size_t pictures = 0;
        {
            // The reference: every picture on screen written as a frame of its own.
            exporting::Y4mWriter reference(expected, 320, 240, 125875, 2108);
            // Declared after the reference writer, so it is destroyed first: the callback it holds
            // captures that writer by reference.
            OfflineRun run(options);
            run.onPicture = [&](uint64_t, std::span<const uint8_t> indices,
                                const platform::RgbPalette& colours) {
                reference.frame(indices, colours);
                // An FNV-1a hash over the indices and then the colours, so a palette change alone
                // counts as a different picture.
                uint64_t h = 14695981039346656037ull;
                for (const uint8_t b : indices)
                    h = (h ^ b) * 1099511628211ull;
                for (const auto& rgb : colours)
                    for (const uint8_t b : rgb)
                        h = (h ^ b) * 1099511628211ull;
                distinct.insert(h);
                ++pictures;
            };
            ASSERT_EQ(run.run(), 0);
            reference.finish();
        }
        const auto got = readFile(video);
        const auto want = readFile(expected);
        std::remove(video.c_str());
        std::remove(expected.c_str());
        ASSERT_GT(pictures, 30u);
        EXPECT_GT(distinct.size(), 1u) << "the pictures change";
        // Not an ASSERT: on a size mismatch the loop below still runs and names the first frame
        // that differs.
        EXPECT_EQ(got.size(), want.size());
        const std::size_t frameBytes = 6 + 3 * 320 * 240;
        // Whatever the frames leave over is the stream header. A frame is its 6-byte FRAME line
        // and three full planes, 230406 bytes, so frame 2 starts 460812 bytes after the header.
        const std::size_t header = want.size() - pictures * frameBytes;
        for (std::size_t f = 0; f < pictures; ++f) {
            const auto at = header + f * frameBytes;
            ASSERT_LE(at + frameBytes, got.size());
            ASSERT_TRUE(
                std::equal(got.begin() + at, got.begin() + at + frameBytes, want.begin() + at))
                << "frame " << f << " of " << pictures;
        }
    }
}

} // namespace
} // namespace show::exporting
