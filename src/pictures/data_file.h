// pictures/data_file.h - the index of the "data" file: where each resource and frame begins.
// Owns: ResourceTable, the eleven FrameTables and what each resource decodes to (constant).
// The scene kinds look frames up here; start-up checks that a loaded file covers the index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace show::pictures {

constexpr int kResourceCount = 21;

enum class ImageKind : uint8_t { HalfResFrame, PalettedPicture, ScreenImage, QuarterResFrame };

constexpr std::size_t decodedSize(ImageKind kind)
{
    switch (kind) {
    case ImageKind::HalfResFrame:
        return 9600;
    case ImageKind::PalettedPicture:
        return 77578;
    case ImageKind::ScreenImage:
        return 76800;
    case ImageKind::QuarterResFrame:
        return 2400;
    }
    return 0;
}

// Byte offsets of the 21 resources in DataImage.
inline constexpr std::array<uint32_t, kResourceCount> ResourceTable = {
    0,      377590,  386425,  424504,  486047,  551855,  617822,  677416,  727714,  797369,  870018,
    937969, 1019967, 1127451, 1448678, 1773375, 2202288, 2289359, 2601109, 2810634, 3133223,
};
static_assert(ResourceTable.front() == 0 && ResourceTable[1] == 377590 &&
              ResourceTable.back() == 3133223);

// Resources are numbered 0..20; any other number throws std::out_of_range (the scene table is
// constant, so that is a fault of the program, not of the file).
ImageKind resourceKind(int resource);
// The frame offsets of a resource, relative to its start ({0} for a still picture).
std::span<const uint32_t> frameTable(int resource);
// Offset in DataImage of frame `frame` of `resource`; a frame past the table's end is taken
// as its last frame, so a stale index never reads outside the table.
uint32_t frameOffset(int resource, uint32_t frame);

// Where the last frame of resource 20 begins; a file must be longer than this.
constexpr uint32_t kLastFrameStart = 3243353;
// The shortest CompressedImage is its 2-byte command count and one command byte (the first
// command is always carried out; a literal of length 0 has no operand), so a file shorter than
// this cannot hold the last frame at all.
constexpr std::size_t kMinimumDataSize = kLastFrameStart + 3;

// Nothing when a file of that size covers the index, or what is wrong with it.
std::optional<std::string> checkDataSize(std::size_t size);

} // namespace show::pictures
