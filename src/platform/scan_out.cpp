/*
 * Turns palette indices into RGB bytes, enlarged or reduced, and tells whether the visible page
 * has changed. The conversions depend on their arguments alone and size the caller's vector
 * themselves, so one vector can be reused from frame to frame. HeldPicture instead carries state
 * from call to call: it compares the planes and the DAC with its copy and replaces the copy when
 * they differ.
 */
#include "platform/scan_out.h"

#include "platform/pixel_lanes.h"

#include <algorithm>
#include <cstring>

namespace show::platform {

RgbPalette dacColours(const Vga& vga)
{
    RgbPalette out{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            out[i][c] = Vga::dacTo8Bit(vga.dac()[i][c]);
    return out;
}

void indicesToRgb(std::span<const uint8_t> indices, int width, int height,
                  const RgbPalette& palette, int scale, std::vector<uint8_t>& rgb)
{
    const std::size_t outWidth = static_cast<std::size_t>(width) * scale;
    rgb.resize(outWidth * height * scale * 3);
    // The palette is stored colour by colour, while lookUpPacked wants one table per component, so
    // it is transposed.
    ComponentTables tables;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            tables[c][i] = palette[i][c];
    const PixelLanes lanes = widestPixelLanes();
    if (scale == 1) {
        // The smaller of the two sizes keeps the lookup within a span shorter than the picture.
        lookUpPacked(indices.data(),
                     std::min(indices.size(), static_cast<std::size_t>(width) * height), tables,
                     rgb.data(), lanes);
        return;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * scale * outWidth * 3;
        uint8_t* out = row;
        for (int x = 0; x < width; ++x) {
            const auto& c = palette[indices[static_cast<std::size_t>(y) * width + x]];
            for (int s = 0; s < scale; ++s) {
                *out++ = c[0];
                *out++ = c[1];
                *out++ = c[2];
            }
        }
        // Only the first of the scale rows is computed; the others are copies of it.
        for (int s = 1; s < scale; ++s)
            std::memcpy(row + s * outWidth * 3, row, outWidth * 3);
    }
}

void indicesToReducedRgb(std::span<const uint8_t> indices, int width, int height,
                         const RgbPalette& palette, int factor, std::vector<uint8_t>& rgb)
{
    factor = std::max(factor, 1);
    // Whole blocks only: a width of 10 with factor 3 gives 3 pixels, and the last source column is
    // dropped.
    const int outWidth = width / factor, outHeight = height / factor;
    const unsigned area = static_cast<unsigned>(factor * factor);
    rgb.assign(static_cast<std::size_t>(outWidth) * outHeight * 3, 0);
    uint8_t* out = rgb.data();
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const std::size_t row = static_cast<std::size_t>(y * factor + dy) * width;
                for (int dx = 0; dx < factor; ++dx) {
                    const auto& c = palette[indices[row + x * factor + dx]];
                    sum[0] += c[0], sum[1] += c[1], sum[2] += c[2];
                }
            }
            // Adding half the area rounds to nearest: for factor 2, a sum of 10 gives (10 + 2) / 4
            // = 3.
            for (unsigned component : sum)
                *out++ = static_cast<uint8_t>((component + area / 2) / area);
        }
}

bool HeldPicture::held(const Vga& vga)
{
    const VgaGeometry& g = vga.geometry();
    const uint32_t groups = static_cast<uint32_t>(g.width / 4);
    const uint32_t at = vga.latchedStartAddress();
    const std::size_t bytes = static_cast<std::size_t>(groups) * g.height;
    // The comparison below treats the page as one run per plane, such as 80 * 240 = 19200 bytes
    // for 320x240, so rows must be adjacent and the run must end within the plane.
    if (g.width % 4 != 0 || static_cast<uint32_t>(g.bytesPerRow) != groups ||
        at + bytes > Vga::PlaneSize) {
        // Drops the old copy, so the next page that qualifies counts as new.
        valid = false;
        return false;
    }
    // The page may sit elsewhere (the other of two pages): what is shown is its bytes.
    bool same = valid && g.width == width && g.height == height && vga.dac() == dac;
    // Equal width and height make page[p].size() equal to bytes, so the bounds check above covers
    // these reads too.
    for (int p = 0; p < 4 && same; ++p)
        same = sameBytes(page[p].data(), vga.planeBytes(p).data() + at, page[p].size());
    if (same)
        return true;
    for (int p = 0; p < 4; ++p)
        page[p].assign(vga.planeBytes(p).begin() + at, vga.planeBytes(p).begin() + at + bytes);
    dac = vga.dac();
    width = g.width;
    height = g.height;
    valid = true;
    return false;
}

} // namespace show::platform
