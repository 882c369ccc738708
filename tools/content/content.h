// tools/content/content.h - the show's content as the kit generates it: the "data" file of
// compressed pictures and frames, and the module "eek2.mod".
// Owns nothing between calls; the same bytes come out of every call. show-data's generate
// command, the tests and the golden renders call it.
#pragma once

#include "pictures/data_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace show::tools {

struct GeneratedContent {
    std::vector<uint8_t> data;
    std::vector<uint8_t> module;
};

// One picture or frame as it went into the file.
struct FittedImage {
    std::vector<uint8_t> decoded;    // what it decodes to
    std::vector<uint8_t> compressed; // its CompressedImage, self-contained
    int simplifySteps = 0;           // how far it was simplified to fit its room
};

// The drawn image of a slot before any simplification.
std::vector<uint8_t> drawImage(int resource, int frame);

// Encodes an image on its own (from an unknown BlockPalette) within `room` bytes (0: any
// size); empty when it does not fit.
std::vector<uint8_t> encodeSelfContained(const std::vector<uint8_t>& image, std::size_t room);

// Every image of the index in slot order, drawn, simplified where needed and compressed.
std::vector<FittedImage> generateImages();

// Compresses one decoded image per slot, each self-contained and within its room; throws
// std::length_error naming the first image that does not fit.
std::vector<std::vector<uint8_t>> compressImages(const std::vector<std::vector<uint8_t>>& decoded);

GeneratedContent generateContent();
// Writes DIR/data and DIR/eek2.mod; throws std::runtime_error when a file cannot be written.
void writeContent(const std::string& dir);

} // namespace show::tools
