/*
 * Trades detail for longer runs of equal pixels without changing the image's size. simplifyImage
 * picks the layout by kind: two 4-bit pixels a byte in rows of 160 or 80, or one byte a pixel in
 * rows of 320. Both routines unpack a row into ints, let mergeShortRuns work on it and pack it
 * back. A step selects a table entry applied to the image passed in, so steps do not build on each
 * other's result.
 */
#include "content/simplify.h"

#include <algorithm>
#include <array>

namespace show::tools {

namespace {

using pictures::ImageKind;

// Each run shorter than `shortest` in a row takes the value of the run before it.
void mergeShortRuns(std::vector<int>& row, int shortest)
{
    // The first run is kept however short, having none before it. previous stays the last kept
    // value, so short runs in a row all take it: with shortest 4, 5 5 5 5 7 7 9 9 9 becomes nine
    // 5s. The row must not be empty.
    std::size_t start = 0;
    int previous = row.front();
    while (start < row.size()) {
        std::size_t end = start;
        while (end < row.size() && row[end] == row[start])
            ++end;
        if (static_cast<int>(end - start) < shortest && start > 0)
            std::fill(row.begin() + static_cast<std::ptrdiff_t>(start),
                      row.begin() + static_cast<std::ptrdiff_t>(end), previous);
        else
            previous = row[start];
        start = end;
    }
}

std::vector<uint8_t> simplifyNibbles(const std::vector<uint8_t>& image, int width, int step)
{
    const int height = static_cast<int>(image.size() * 2 / width);
    // Per step: levels kept (as a mask), whether pairs share one value, shortest run kept.
    struct Rule {
        // Mask 14 leaves 8 levels, 12 leaves 4, 8 leaves 2 and 0 one flat value.
        int levelMask;
        bool pairs;
        int shortest;
    };
    constexpr std::array<Rule, kSimplifySteps> Rules = {{{15, true, 1},
                                                         {14, true, 1},
                                                         {14, true, 4},
                                                         {12, true, 4},
                                                         {12, true, 6},
                                                         {12, true, 10},
                                                         {8, true, 10},
                                                         {8, true, 20},
                                                         {8, true, 40},
                                                         {0, true, 1}}};
    const Rule rule = Rules[static_cast<std::size_t>(step - 1)];
    std::vector<uint8_t> out(image.size());
    std::vector<int> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t b = image[static_cast<std::size_t>(y * width + x) / 2];
            int v = (x % 2 == 0) ? b >> 4 : b & 15;
            // The left pixel is already masked. At step 2, byte 0x7A becomes 0x66. Runs thus start
            // on even columns, and merging keeps both halves of a byte equal.
            if (rule.pairs && x % 2 == 1)
                v = row[static_cast<std::size_t>(x - 1)];
            else
                v &= rule.levelMask;
            row[static_cast<std::size_t>(x)] = v;
        }
        if (rule.shortest > 1)
            mergeShortRuns(row, rule.shortest);
        for (int x = 0; x < width; x += 2)
            out[static_cast<std::size_t>(y * width + x) / 2] = static_cast<uint8_t>(
                row[static_cast<std::size_t>(x)] << 4 | row[static_cast<std::size_t>(x + 1)]);
    }
    return out;
}

std::vector<uint8_t> simplifyBytes(const std::vector<uint8_t>& image, std::size_t start, int step)
{
    // 0 stands for the flat last step, where each pixel takes the value at start.
    constexpr std::array<int, kSimplifySteps> Shortest = {2, 3, 4, 6, 8, 12, 16, 24, 48, 0};
    // The copy carries over the bytes before start and an incomplete last row.
    std::vector<uint8_t> out = image;
    const int shortest = Shortest[static_cast<std::size_t>(step - 1)];
    std::vector<int> row(320);
    for (std::size_t rowStart = start; rowStart + 320 <= out.size(); rowStart += 320) {
        for (std::size_t x = 0; x < 320; ++x)
            row[x] = shortest == 0 ? out[start] : out[rowStart + x];
        if (shortest > 1)
            mergeShortRuns(row, shortest);
        for (std::size_t x = 0; x < 320; ++x)
            out[rowStart + x] = static_cast<uint8_t>(row[x]);
    }
    return out;
}

} // namespace

std::vector<uint8_t> simplifyImage(ImageKind kind, const std::vector<uint8_t>& image, int step)
{
    if (step <= 0)
        return image;
    step = std::min(step, kSimplifySteps);
    switch (kind) {
    case ImageKind::HalfResFrame:
        return simplifyNibbles(image, 160, step);
    case ImageKind::QuarterResFrame:
        return simplifyNibbles(image, 80, step);
    case ImageKind::ScreenImage:
        return simplifyBytes(image, 0, step);
    case ImageKind::PalettedPicture:
        // 778 is the header and palette ahead of the pixels: 77578 bytes less 76800.
        return simplifyBytes(image, 778, step);
    }
    return image;
}

} // namespace show::tools
