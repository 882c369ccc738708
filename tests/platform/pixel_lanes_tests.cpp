// The pixel loops in every width the processor has, against the one-pixel rules they stand for.
#include "platform/pixel_lanes.h"
#include "random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace show::platform {
namespace {

std::vector<PixelLanes> lanesHere()
{
    std::vector<PixelLanes> lanes = {PixelLanes::Portable};
    if (widestPixelLanes() == PixelLanes::Vbmi)
        lanes.push_back(PixelLanes::Vbmi);
    return lanes;
}

const char* nameOf(PixelLanes lanes)
{
    return lanes == PixelLanes::Vbmi ? "vbmi" : "portable";
}

// Around each block's edge (64 pixels) and at a whole picture's size.
constexpr std::size_t Counts[] = {0, 1, 2, 63, 64, 65, 127, 128, 129, 200, 19200, 76800};
constexpr std::size_t Guard = 64; // bytes past the end that must stay untouched
constexpr uint8_t Untouched = 0xA5;

TEST(PixelLanes, PlanesAndPackedPixelsTakeEachIndexThroughItsTable)
{
    ComponentTables tables;
    const auto t = randomBytes(3 * 256, 1);
    for (int c = 0; c < 3; ++c)
        std::copy_n(t.begin() + 256 * c, 256, tables[c].begin());
    for (const PixelLanes lanes : lanesHere())
        for (const std::size_t count : Counts) {
            SCOPED_TRACE(testing::Message() << nameOf(lanes) << ", " << count << " pixels");
            // Every index occurs, the ones with bit 7 set among them.
            auto indices = randomBytes(count, static_cast<uint32_t>(count));
            for (std::size_t i = 0; i < count && i < 256; ++i)
                indices[i] = static_cast<uint8_t>(255 - i);
            std::vector<uint8_t> planes(3 * (count + Guard), Untouched);
            uint8_t* plane[3];
            for (int c = 0; c < 3; ++c)
                plane[c] = planes.data() + c * (count + Guard);
            lookUpPlanes(indices.data(), count, tables, {plane[0], plane[1], plane[2]}, lanes);
            std::vector<uint8_t> packed(3 * count + Guard, Untouched);
            lookUpPacked(indices.data(), count, tables, packed.data(), lanes);
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(plane[c][i], tables[c][indices[i]]) << "plane " << c << " at " << i;
                    ASSERT_EQ(packed[3 * i + c], tables[c][indices[i]])
                        << "component " << c << " of pixel " << i;
                }
            for (std::size_t g = 0; g < Guard; ++g) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(plane[c][count + g], Untouched) << "past plane " << c;
                ASSERT_EQ(packed[3 * count + g], Untouched) << "past the packed pixels";
            }
        }
}

TEST(PixelLanes, PlanesSplitAndJoinUnchainedPixels)
{
    for (const PixelLanes lanes : lanesHere())
        for (const std::size_t count : Counts) {
            SCOPED_TRACE(testing::Message() << nameOf(lanes) << ", " << count << " groups");
            // Exactly as long as the last byte read, so that a read past it is seen by ASan.
            const auto pixels = randomBytes(count == 0 ? 0 : 4 * (count - 1) + 1, 7);
            std::vector<uint8_t> plane(count + Guard, Untouched);
            gatherEveryFourth(pixels.data(), count, plane.data(), lanes);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(plane[i], pixels[4 * i]) << i;
            for (std::size_t g = 0; g < Guard; ++g)
                ASSERT_EQ(plane[count + g], Untouched);

            std::vector<std::vector<uint8_t>> planes;
            for (uint32_t p = 0; p < 4; ++p)
                planes.push_back(randomBytes(count, 10 + p));
            std::vector<uint8_t> joined(4 * count + Guard, Untouched);
            interleaveFour({planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()},
                           count, joined.data(), lanes);
            for (std::size_t x = 0; x < 4 * count; ++x)
                ASSERT_EQ(joined[x], planes[x % 4][x / 4]) << "pixel " << x;
            for (std::size_t g = 0; g < Guard; ++g)
                ASSERT_EQ(joined[4 * count + g], Untouched);
        }
}

} // namespace
} // namespace show::platform

namespace show::platform {
namespace {

// sameBytes is memcmp's answer wherever the runs differ: in a whole block, in the tail past the
// last whole block, in the last byte, or not at all.
TEST(PixelLanes, SameBytesFindsADifferenceAnywhere)
{
    for (const std::size_t n : {0u, 1u, 63u, 64u, 65u, 200u, 19200u}) {
        const std::vector<uint8_t> a = randomBytes(n, 7);
        EXPECT_TRUE(sameBytes(a.data(), a.data(), n)) << n;
        std::vector<uint8_t> copy = a;
        EXPECT_TRUE(sameBytes(a.data(), copy.data(), n)) << n;
        for (const std::size_t at : {std::size_t{0}, n / 2, n - n % 64, n - 1}) {
            if (at >= n)
                continue;
            std::vector<uint8_t> b = a;
            b[at] ^= 0x10;
            EXPECT_FALSE(sameBytes(a.data(), b.data(), n)) << n << " bytes, byte " << at;
        }
    }
}

} // namespace
} // namespace show::platform
