/*
 * Checks the index that locates pictures inside the data file: a table of resource starts, a table
 * of frame offsets for each resource, and the lookup that adds the two. The first test compares
 * the tables with an independent list of counts and kinds and checks their ordering. The others
 * cover the lookup's clamping, the rejection of unknown resource numbers and the smallest file
 * size that can hold the last frame.
 */
#include "pictures/data_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace show::pictures {
namespace {

// Frame counts and kinds of the 21 resources, as the show's index states them.
struct ResourceRow {
    int frames;
    ImageKind kind;
};
constexpr ResourceRow Expected[kResourceCount] = {
    {62, ImageKind::HalfResFrame},     {1, ImageKind::PalettedPicture},
    {1, ImageKind::ScreenImage},       {1, ImageKind::ScreenImage},
    {1, ImageKind::ScreenImage},       {1, ImageKind::ScreenImage},
    {1, ImageKind::ScreenImage},       {1, ImageKind::ScreenImage},
    {1, ImageKind::ScreenImage},       {1, ImageKind::ScreenImage},
    {1, ImageKind::ScreenImage},       {10, ImageKind::HalfResFrame},
    {14, ImageKind::HalfResFrame},     {52, ImageKind::HalfResFrame},
    {58, ImageKind::HalfResFrame},     {82, ImageKind::HalfResFrame},
    {57, ImageKind::QuarterResFrame},  {158, ImageKind::QuarterResFrame},
    {34, ImageKind::HalfResFrame},     {44, ImageKind::HalfResFrame},
    {100, ImageKind::QuarterResFrame},
};

TEST(DataFileIndex, TablesHaveTheirCountsAndStayInsideTheirResource)
{
    EXPECT_EQ(ResourceTable[0], 0u);
    for (int r = 0; r < kResourceCount; ++r) {
        SCOPED_TRACE("resource " + std::to_string(r));
        const auto table = frameTable(r);
        EXPECT_EQ(static_cast<int>(table.size()), Expected[r].frames);
        EXPECT_EQ(resourceKind(r), Expected[r].kind);
        // Must stop the test here, since front() and back() on an empty table are undefined.
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.front(), 0u);
        // Strictly increasing offsets rule out duplicates, which would make two frame numbers show
        // the same picture.
        for (std::size_t k = 1; k < table.size(); ++k)
            EXPECT_LT(table[k - 1], table[k]) << "frame " << k;
        // A frame needs at least a count and a command byte before the next resource.
        if (r + 1 < kResourceCount) {
            EXPECT_LT(ResourceTable[r], ResourceTable[r + 1]);
            EXPECT_LE(ResourceTable[r] + table.back() + 3, ResourceTable[r + 1]);
        }
    }
    // The last resource has no successor to bound it, so its end is pinned by number: 3133223 +
    // 110130 = 3243353, the start of the file's last frame.
    EXPECT_EQ(ResourceTable[20] + frameTable(20).back(), 3133223u + 110130u);
    EXPECT_EQ(kLastFrameStart, 3243353u);
}

TEST(DataFileIndex, FrameOffsetAddsAndHoldsAtTheLastFrame)
{
    struct Case {
        const char* name;
        int resource;
        uint32_t frame;
        uint32_t expected;
    };
    // Clamping works within one resource: a huge frame number on resource 0 gives that resource's
    // own last frame, not the file's, and frame 5 of a still picture gives its only frame. A
    // middle frame is a plain sum, 1448678 + 5615 = 1454293.
    const Case cases[] = {
        {"first frame is the resource start", 14, 0, 1448678},
        {"a middle frame", 14, 1, 1448678 + 5615},
        {"the last frame of the file", 20, 99, kLastFrameStart},
        {"past the end holds the last frame", 20, 100, kLastFrameStart},
        {"far past the end", 0, 0xFFFFFFFFu, 373923},
        {"a still picture has one frame", 3, 5, 424504},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameOffset(c.resource, c.frame), c.expected);
    }
}

TEST(DataFileIndex, UnknownResourcesAreRejected)
{
    // kResourceCount itself is the first invalid number, the one an off-by-one check would let
    // through.
    for (const int r : {-1, kResourceCount, 1000}) {
        SCOPED_TRACE(r);
        EXPECT_THROW(frameTable(r), std::out_of_range);
        EXPECT_THROW(resourceKind(r), std::out_of_range);
        EXPECT_THROW(frameOffset(r, 0), std::out_of_range);
    }
}

// The last frame starts at 3243353 and needs its 2-byte count and one command byte.
TEST(DataFileIndex, CheckDataSizeWantsRoomForTheLastFrame)
{
    // That is 3243356; the case of 3243355 bytes is one short.
    constexpr std::size_t minimum = 3243353 + 3;
    struct Case {
        const char* name;
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"empty", 0, false},
        {"ends where the last frame starts", 3243353, false},
        {"only the count of the last frame", 3243355, false},
        {"count and one command byte", minimum, true},
        {"a full-sized file", 3300000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = checkDataSize(c.size);
        // An empty optional means the size is accepted; otherwise it carries the message, which
        // has to name both the actual size and the size needed.
        EXPECT_EQ(problem.has_value(), !c.accepted);
        if (problem) {
            EXPECT_NE(problem->find("too short"), std::string::npos) << *problem;
            EXPECT_NE(problem->find(std::to_string(c.size) + " bytes"), std::string::npos);
            EXPECT_NE(problem->find(std::to_string(minimum)), std::string::npos);
        }
    }
}

} // namespace
} // namespace show::pictures
