/*
 * Builds the show's content from nothing: each image is drawn, simplified until its compressed
 * form fits the slot's room, and compressed without reference to other images. That independence
 * lets forEachSlot spread the work over threads. The results are then laid out in one data file,
 * decoded again as a check, and written beside the composed module. compressImages enters halfway,
 * for images that are already decoded and may not be simplified.
 */
#include "content/content.h"

#include "content/animations.h"
#include "content/data_layout.h"
#include "content/data_tool.h"
#include "content/pictures.h"
#include "content/simplify.h"
#include "content/song.h"
#include "encoder/encoder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace show::tools {

namespace {

FittedImage fitImage(const ImageSlot& slot)
{
    // Each step simplifies the original drawing again, not the previous step's result, and the
    // first step that fits is kept. Step 0 is tried first, and the step used is recorded in the
    // result.
    const std::vector<uint8_t> drawn = drawImage(slot.resource, slot.frame);
    for (int step = 0; step <= kSimplifySteps; ++step) {
        std::vector<uint8_t> image = simplifyImage(slot.kind, drawn, step);
        std::vector<uint8_t> compressed = encodeSelfContained(image, slot.room);
        if (!compressed.empty())
            return {std::move(image), std::move(compressed), step};
    }
    throw std::length_error(slotName(slot) + " does not fit its room of " +
                            std::to_string(slot.room) + " bytes even when flat");
}

// Runs work(0..count-1) on all cores. Every image is self-contained, so they can be made in any
// order and still give the same bytes. The failure of the lowest index is rethrown.
void forEachSlot(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    // Starts at count, so it serves as the loop's end as well: without a failure, workers stop
    // when the indices run out.
    std::atomic<std::size_t> failedAt{count}; // later indices are not worth doing
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&] {
        for (std::size_t i = next++; i < failedAt; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                // Indices are handed out in rising order, so when i fails, every lower index has
                // already been taken and still runs. If one of those fails later it replaces this
                // failure, which makes the reported error independent of thread timing.
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; the clamp then leaves one
    // worker.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(worker);
    // The calling thread works too, which is why the loop above starts counting at 1.
    worker();
    // All threads must be joined before the rethrow, because they use this function's local
    // variables.
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

std::vector<uint8_t> drawImage(int resource, int frame)
{
    switch (pictures::resourceKind(resource)) {
    case pictures::ImageKind::PalettedPicture:
        return drawPalettedPicture();
    case pictures::ImageKind::ScreenImage:
        return drawScreenImage(resource);
    default:
        return drawAnimationFrame(resource, frame);
    }
}

std::vector<uint8_t> encodeSelfContained(const std::vector<uint8_t>& image, std::size_t room)
{
    EncoderState state;
    // With no palette entries taken as known, the encoding can't lean on an image encoded earlier,
    // so the result decodes in any order.
    state.knownEntries = 0;
    return room == 0 ? encodeImage(image, state) : encodeImageWithin(image, state, room);
}

std::vector<FittedImage> generateImages()
{
    const auto slots = imageSlots();
    std::vector<FittedImage> images(slots.size());
    // The vector has its full size beforehand and each job writes only its own element, so no lock
    // is needed.
    forEachSlot(slots.size(), [&](std::size_t i) { images[i] = fitImage(slots[i]); });
    return images;
}

std::vector<std::vector<uint8_t>> compressImages(const std::vector<std::vector<uint8_t>>& decoded)
{
    const auto slots = imageSlots();
    if (decoded.size() != slots.size())
        throw std::invalid_argument("expected " + std::to_string(slots.size()) + " images, got " +
                                    std::to_string(decoded.size()));
    std::vector<std::vector<uint8_t>> compressed(slots.size());
    forEachSlot(slots.size(), [&](std::size_t i) {
        // An empty result means that the image did not fit. Unlike fitImage, this does not try a
        // simpler version, because the caller's pixels must be kept.
        compressed[i] = encodeSelfContained(decoded[i], slots[i].room);
        if (compressed[i].empty())
            throw std::length_error(slotName(slots[i]) + " does not fit its room of " +
                                    std::to_string(slots[i].room) + " bytes when compressed");
    });
    return compressed;
}

GeneratedContent generateContent()
{
    const std::vector<FittedImage> images = generateImages();
    std::vector<std::vector<uint8_t>> compressed;
    for (const auto& image : images)
        compressed.push_back(image.compressed);
    GeneratedContent content{assembleData(compressed), writeModule(composeSong())};
    // The file must give back every image both as the show decodes them, one decoder in the
    // Timeline's order, and each on its own.
    const auto slots = imageSlots();
    // If the file is unsound, all these vectors are empty, and the comparison below then fails as
    // well.
    const auto inOrder = decodeInShowOrder(content.data);
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (inOrder[i] != images[i].decoded ||
            decodeAlone(content.data, slots[i]) != images[i].decoded)
            throw std::logic_error(slotName(slots[i]) + " does not decode back to what was drawn");
    return content;
}

void writeContent(const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw std::runtime_error(dir + ": cannot create the directory (" + error.message() + ")");
    // Everything is generated and checked before the first file is opened, so a failure there
    // leaves existing files untouched.
    const GeneratedContent content = generateContent();
    writeFile((std::filesystem::path(dir) / "data").string(), content.data);
    writeFile((std::filesystem::path(dir) / "eek2.mod").string(), content.module);
}

} // namespace show::tools
