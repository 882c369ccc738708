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
extern const std::array<uint32_t, kResourceCount> ResourceTable;

ImageKind resourceKind(int resource);
// The frame offsets of a resource, relative to its start ({0} for a still picture).
std::span<const uint32_t> frameTable(int resource);
// Offset in DataImage of frame `frame` of `resource`; a frame past the table's end is taken
// as its last frame, so a stale index never reads outside the table.
uint32_t frameOffset(int resource, uint32_t frame);

// Where the last frame of resource 20 begins; a file must be longer than this.
constexpr uint32_t kLastFrameStart = 3243353;

// Nothing when a file of that size covers the index, or what is wrong with it.
std::optional<std::string> checkDataSize(std::size_t size);

} // namespace show::pictures
