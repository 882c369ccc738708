// tools/content/data_layout.h - where every picture and frame sits in a "data" file, the order
// in which the show decodes them, and the file's checks.
// Owns nothing: the slots come from the show's resource index. The content generator places
// its images with it; show-data reads, checks and rebuilds files with it.
#pragma once

#include "pictures/data_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace show::tools {

struct ImageSlot {
    int resource;
    int frame;
    pictures::ImageKind kind;
    uint32_t offset; // in the file
    uint32_t room;   // bytes up to the next image; 0 for the last, which may run to the file's end
};

// Every image of the index in file order (681 slots).
std::vector<ImageSlot> imageSlots();
// Which slot holds frame `frame` of `resource`.
std::size_t slotIndex(int resource, int frame);
// Slot indices in the order the Timeline shows them, start-up's picture first; an image that
// several scenes show appears once per showing.
std::vector<std::size_t> showOrder();

// Lays compressed images (one per slot, in slot order) at their offsets with zeros between;
// the file ends right after the last one. Throws std::length_error naming an image that
// overruns its room.
std::vector<uint8_t> assembleData(const std::vector<std::vector<uint8_t>>& compressed);

// Decodes every image in show order with one decoder, as the show does, and returns the first
// problem in one line: a file too short, an image cut short, of the wrong size for its kind or
// running past its room. Nothing when the file is sound.
std::optional<std::string> checkData(std::span<const uint8_t> data);

// Every image decoded in show order (index = slot); empty vectors if the file is unsound.
std::vector<std::vector<uint8_t>> decodeInShowOrder(std::span<const uint8_t> data);
// One image decoded alone, from a zero BlockPalette; empty if it does not decode whole.
std::vector<uint8_t> decodeAlone(std::span<const uint8_t> data, const ImageSlot& slot);

// "resource 13 frame 7", or "resource 2" for a still.
std::string slotName(const ImageSlot& slot);

} // namespace show::tools
