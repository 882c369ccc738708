/*
 * Turns the show's resource index into a flat list of slots and uses it to place, check and decode
 * the images of a data file. imageSlots and slotIndex must count frames in the same order, since
 * slot numbers index every list of images here. Decoding goes through decodeSlot, whose caller
 * supplies the decoder: one shared decoder follows the show's order, a fresh one decodes an image
 * alone.
 */
#include "content/data_layout.h"

#include "pictures/frame_decoder.h"
#include "show/scene_table.h"
#include "show/timeline.h"

#include <stdexcept>

namespace show::tools {

namespace {

using pictures::ImageKind;

bool isAnimation(int resource)
{
    return pictures::frameTable(resource).size() > 1;
}

// The bytes may be filled in even when a problem is set, so callers test the problem first.
struct DecodedImage {
    std::vector<uint8_t> bytes;
    std::optional<std::string> problem;
};

DecodedImage decodeSlot(pictures::FrameDecoder& decoder, std::span<const uint8_t> data,
                        const ImageSlot& slot)
{
    DecodedImage out;
    const std::size_t expected = pictures::decodedSize(slot.kind);
    const std::string where = slotName(slot) + " (offset " + std::to_string(slot.offset) + ")";
    // At least two bytes must exist at the offset before the decoder is started.
    if (slot.offset + 2 > data.size()) {
        out.problem = where + ": starts past the end of the file";
        return out;
    }
    // Room for more than the kind needs, so that an image that decodes long is seen as such.
    std::vector<uint8_t> target(96000);
    const auto result = decoder.decodeFrame(data, slot.offset, target);
    const std::size_t used = result.sourceEnd - slot.offset;
    // The tests run from cause to effect: an image cut short would usually have the wrong size
    // too, so that is reported first. The room is judged only once the size is right.
    if (!result.complete)
        out.problem = where + ": cut short after " + std::to_string(result.written) +
                      " bytes (damaged or truncated)";
    else if (result.written != expected)
        out.problem = where + ": decodes to " + std::to_string(result.written) +
                      " bytes, its kind needs " + std::to_string(expected);
    else if (slot.room != 0 && used > slot.room)
        out.problem = where + ": takes " + std::to_string(used) + " bytes, its room is " +
                      std::to_string(slot.room);
    target.resize(result.written);
    out.bytes = std::move(target);
    return out;
}

} // namespace

std::vector<ImageSlot> imageSlots()
{
    std::vector<ImageSlot> slots;
    for (int r = 0; r < pictures::kResourceCount; ++r) {
        // Slots are listed by resource, then by frame. Offsets are the resource's start plus the
        // frame's own offset, and the room stays 0 until the loop below.
        const auto frames = pictures::frameTable(r);
        for (std::size_t f = 0; f < frames.size(); ++f)
            slots.push_back({r, static_cast<int>(f), pictures::resourceKind(r),
                             pictures::ResourceTable[static_cast<std::size_t>(r)] + frames[f], 0});
    }
    // A slot's room is the distance to the next slot, so offsets must rise through the list.
    // Neighbours at 1000 and 1600 give the first one 600 bytes. The last slot keeps 0, meaning no
    // limit.
    for (std::size_t i = 0; i + 1 < slots.size(); ++i)
        slots[i].room = slots[i + 1].offset - slots[i].offset;
    return slots;
}

std::size_t slotIndex(int resource, int frame)
{
    // Adds up the frames of all lower resources. The frame number is not checked against the
    // table.
    std::size_t index = 0;
    for (int r = 0; r < resource; ++r)
        index += pictures::frameTable(r).size();
    return index + static_cast<std::size_t>(frame);
}

std::vector<std::size_t> showOrder()
{
    // This order matters to a shared decoder, because the palette left by one image is the
    // starting point of the next.
    std::vector<std::size_t> order{slotIndex(1, 0)};
    auto allFrames = [&](int resource) {
        for (std::size_t f = 0; f < pictures::frameTable(resource).size(); ++f)
            order.push_back(slotIndex(resource, static_cast<int>(f)));
    };
    for (const auto& run : TimelineRuns) {
        const Scene& scene = SceneTable[run.scene];
        switch (scene.kind) {
        case SceneKind::HalfResAnimation:
        case SceneKind::SmoothedAnimation:
            allFrames(scene.resource);
            break;
        case SceneKind::Overlay:
            // An overlay scene adds two images, in this order; the second is the picture that also
            // opens the list.
            order.push_back(slotIndex(0, 61));
            order.push_back(slotIndex(1, 0));
            break;
        case SceneKind::PictureText:
            order.push_back(slotIndex(1, 0));
            break;
        case SceneKind::ImageText:
        case SceneKind::StillImage:
            order.push_back(slotIndex(scene.resource, 0));
            break;
        // Scenes of the other kinds add no image to the order.
        default:
            break;
        }
    }
    return order;
}

std::vector<uint8_t> assembleData(const std::vector<std::vector<uint8_t>>& compressed)
{
    const auto slots = imageSlots();
    if (compressed.size() != slots.size())
        throw std::invalid_argument("expected " + std::to_string(slots.size()) + " images, got " +
                                    std::to_string(compressed.size()));
    // The buffer ends with the last image and starts as zeros, so the gaps after shorter images
    // need no filling.
    std::vector<uint8_t> data(slots.back().offset + compressed.back().size(), 0);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Checked before copying, since an image longer than its room would run into the next
        // slot.
        if (slots[i].room != 0 && compressed[i].size() > slots[i].room)
            throw std::length_error(
                slotName(slots[i]) + " takes " + std::to_string(compressed[i].size()) +
                " bytes compressed, its room is " + std::to_string(slots[i].room));
        std::copy(compressed[i].begin(), compressed[i].end(),
                  data.begin() + static_cast<std::ptrdiff_t>(slots[i].offset));
    }
    return data;
}

std::optional<std::string> checkData(std::span<const uint8_t> data)
{
    if (auto problem = pictures::checkDataSize(data.size()))
        return problem;
    const auto slots = imageSlots();
    pictures::FrameDecoder decoder;
    // An image shown several times is decoded each time, as the palette it starts from may differ.
    for (const std::size_t i : showOrder())
        if (auto image = decodeSlot(decoder, data, slots[i]); image.problem)
            return image.problem;
    return std::nullopt;
}

std::vector<std::vector<uint8_t>> decodeInShowOrder(std::span<const uint8_t> data)
{
    const auto slots = imageSlots();
    std::vector<std::vector<uint8_t>> images(slots.size());
    // Even on failure the result has one element per slot, so callers can index it without
    // checking its length.
    if (pictures::checkDataSize(data.size()))
        return images;
    pictures::FrameDecoder decoder;
    for (const std::size_t i : showOrder()) {
        auto image = decodeSlot(decoder, data, slots[i]);
        if (image.problem)
            return std::vector<std::vector<uint8_t>>(slots.size());
        // For an image shown more than once, the last decoding is kept.
        images[i] = std::move(image.bytes);
    }
    return images;
}

std::vector<uint8_t> decodeAlone(std::span<const uint8_t> data, const ImageSlot& slot)
{
    pictures::FrameDecoder decoder;
    auto image = decodeSlot(decoder, data, slot);
    return image.problem ? std::vector<uint8_t>{} : std::move(image.bytes);
}

std::string slotName(const ImageSlot& slot)
{
    std::string name = "resource " + std::to_string(slot.resource);
    if (isAnimation(slot.resource))
        name += " frame " + std::to_string(slot.frame);
    return name;
}

} // namespace show::tools
