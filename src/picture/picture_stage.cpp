/*
 * Turns a source picture into packed RGB at one fixed output size and works out what that size
 * should be. The Stage constructor compares source and output sizes once and settles on one step:
 * pixel repetition, block mean, linear filter or CRT tube. The render overloads then bring their
 * input to packed RGB in a shared buffer, and fromRgb runs the chosen step on it. Palette input at
 * a whole multiple skips that buffer. Tables are built only at construction, while the buffers are
 * overwritten by each picture, so a Stage serves one picture at a time.
 */
#include "picture/picture_stage.h"

#include <algorithm>
#include <cmath>

namespace show::picture {

// Compares with lookName, so the spellings live in one place; the match is exact, including case.
std::optional<Look> parseLook(std::string_view name)
{
    for (Look look : {Look::Sharp, Look::Smooth, Look::Crt})
        if (name == lookName(look))
            return look;
    return std::nullopt;
}

std::string_view lookName(Look look)
{
    switch (look) {
    case Look::Smooth:
        return "smooth";
    case Look::Crt:
        return "crt";
    // Sharp leaves the switch for the final return, which also gives a value outside the enum a
    // name.
    case Look::Sharp:
        break;
    }
    return "sharp";
}

Look nextLook(Look look)
{
    return look == Look::Sharp ? Look::Smooth : look == Look::Smooth ? Look::Crt : Look::Sharp;
}

Size fitPicture(Look look, bool wholeOnly, Size picture, Size room)
{
    // The tighter side decides. For 320x200 in 1000x700 this is min(3.125, 3.5) = 3.125; sharp
    // keeps 3, since 3 / 3.125 = 0.96, and gives 960x600. In 800x600 it is 2.5, and 2 / 2.5 = 0.8
    // is too small a share, so the result is 800x500.
    const double fits =
        std::min(room.width / double(picture.width), room.height / double(picture.height));
    // The small addend keeps a quotient that lands just under a whole number from losing a full
    // multiple.
    const int most = static_cast<int>(std::floor(fits + 1e-9));
    double factor = fits;
    if (most >= 1 && (wholeOnly || (look == Look::Sharp && most / fits >= kWholeShare - 1e-9)))
        factor = most;
    // A whole multiple is kept exact; any other factor fills the room's tighter side exactly.
    const bool byWidth = room.width / double(picture.width) <= room.height / double(picture.height);
    Size out{static_cast<int>(std::lround(picture.width * factor)),
             static_cast<int>(std::lround(picture.height * factor))};
    if (factor != most) {
        if (byWidth)
            out.width = room.width;
        else
            out.height = room.height;
    }
    // A very flat picture can round to a side of 0, and an empty room would give an upper bound
    // below 1; both end at 1.
    out.width = std::clamp(out.width, 1, std::max(1, room.width));
    out.height = std::clamp(out.height, 1, std::max(1, room.height));
    return out;
}

// The order of the tests matters: the crt fallback comes first, so a picture too small for the
// tube can still take the nearest, box or linear step. Source and output sides must be nonzero, as
// each serves as a divisor.
Stage::Stage(Look look, Size source, Size output, CrtOptions crt)
    : asked(look), shown(look), src(source), out(output)
{
    const bool wholeX = out.width % src.width == 0, wholeY = out.height % src.height == 0;
    const int kx = out.width / src.width, ky = out.height / src.height;
    if (shown == Look::Crt && std::min(kx, ky) < kCrtLeastScale)
        shown = Look::Smooth;
    if (shown == Look::Crt) {
        step = Step::Crt;
        tube.emplace(src.width, src.height, out.width, out.height, crt);
        return;
    }
    // Smooth lands here too: at an exact multiple its filter would have nothing to blend.
    if (wholeX && wholeY && kx == ky && kx >= 1) {
        step = Step::Nearest;
        whole = kx;
        return;
    }
    // Any other size is filled as smooth fills it, whatever the look asked.
    shown = Look::Smooth;
    if (src.width % out.width == 0 && src.height % out.height == 0 &&
        src.width / out.width == src.height / out.height) {
        // A whole reduction: the linear filter down is each block's mean.
        step = Step::Box;
        reduction = src.width / out.width;
        return;
    }
    step = Step::Linear;
    // The larger ratio rounded up, at least 1, shared by both axes: 320x200 to 800x500 gives 3.
    // The enlarged picture is thus never smaller than the output.
    const int multiple = std::max(
        {1, (out.width + src.width - 1) / src.width, (out.height + src.height - 1) / src.height});
    columns = linearTaps(src.width, out.width, multiple);
    rows = linearTaps(src.height, out.height, multiple);
}

// The nearest-neighbour picture `multiple` times the source, sampled linearly at the output's
// pixel centres: a and b are the source pixels under the two samples mixed, which differ only
// where the output pixel straddles two source pixels.
std::vector<Stage::Tap> Stage::linearTaps(int sourceLength, int outLength, int multiple)
{
    std::vector<Tap> taps(outLength);
    const int upLength = sourceLength * multiple;
    for (int x = 0; x < outLength; ++x) {
        // With 320 to 800 and multiple 3, column 2 gives u = 2.5 * 960 / 800 - 0.5 = 2.5. Samples
        // 2 and 3 belong to source pixels 0 and 1, so they mix with weight 128; column 0 has both
        // samples in pixel 0 and stays unmixed.
        const double u = (x + 0.5) * upLength / outLength - 0.5;
        const int i = static_cast<int>(std::floor(u));
        const double f = u - i;
        const int a = std::clamp(i, 0, upLength - 1) / multiple;
        const int b = std::clamp(i + 1, 0, upLength - 1) / multiple;
        taps[x] = {a, b, a == b ? 0 : static_cast<int>(std::lround(f * 256))};
    }
    return taps;
}

void Stage::render(std::span<const uint8_t> indices, const platform::RgbPalette& colours,
                   std::vector<uint8_t>& rgb)
{
    if (step == Step::Nearest) {
        platform::indicesToRgb(indices, src.width, src.height, colours, whole, rgb);
        return;
    }
    platform::indicesToRgb(indices, src.width, src.height, colours, 1, sourceRgb);
    fromRgb(rgb);
}

void Stage::render(std::span<const uint32_t> argb, std::vector<uint8_t>& rgb)
{
    // Bounds the reads by the span's length; pixels beyond the source size are ignored.
    const std::size_t n = std::min(argb.size(), static_cast<std::size_t>(src.width) * src.height);
    sourceRgb.resize(static_cast<std::size_t>(src.width) * src.height * 3);
    for (std::size_t i = 0; i < n; ++i) {
        sourceRgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
        sourceRgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        sourceRgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
    }
    fromRgb(rgb);
}

void Stage::renderRgb(std::span<const uint8_t> source, std::vector<uint8_t>& rgb)
{
    sourceRgb.assign(source.begin(), source.end());
    // Pads a short picture with black and cuts a long one, so the steps can index the full source
    // size.
    sourceRgb.resize(static_cast<std::size_t>(src.width) * src.height * 3);
    fromRgb(rgb);
}

void Stage::fromRgb(std::vector<uint8_t>& rgb)
{
    switch (step) {
    // Reached from the ARGB and packed RGB inputs only, as palette input returns earlier.
    case Step::Nearest: {
        rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                std::copy_n(
                    &sourceRgb[(static_cast<std::size_t>(y / whole) * src.width + x / whole) * 3],
                    3, &rgb[(static_cast<std::size_t>(y) * out.width + x) * 3]);
        break;
    }
    case Step::Box:
        box(rgb);
        break;
    case Step::Linear:
        linear(rgb);
        break;
    case Step::Crt:
        tube->render(sourceRgb, rgb);
        break;
    }
}

void Stage::box(std::vector<uint8_t>& rgb) const
{
    // The constructor picks this step only when both sides divide evenly, so no block crosses the
    // picture's edge. Adding half the area rounds to nearest: 10, 10, 11, 11 sum to 42, and (42 +
    // 2) / 4 = 11.
    const unsigned area = static_cast<unsigned>(reduction * reduction);
    rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    uint8_t* to = rgb.data();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int dy = 0; dy < reduction; ++dy) {
                const uint8_t* from =
                    &sourceRgb[(static_cast<std::size_t>(y * reduction + dy) * src.width +
                                x * reduction) *
                               3];
                for (int dx = 0; dx < reduction * 3; dx += 3)
                    sum[0] += from[dx], sum[1] += from[dx + 1], sum[2] += from[dx + 2];
            }
            for (unsigned component : sum)
                *to++ = static_cast<uint8_t>((component + area / 2) / area);
        }
}

void Stage::linear(std::vector<uint8_t>& rgb)
{
    rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    uint8_t* to = rgb.data();
    const std::size_t stride = static_cast<std::size_t>(src.width) * 3;
    blended.resize(stride);
    for (const Tap& row : rows) {
        // The two source rows mixed first, at the source's width (in 256ths, not yet rounded),
        // then along the row: the same sums as mixing the four pixels of each output pixel.
        const uint8_t* upper = sourceRgb.data() + row.a * stride;
        const uint8_t* lower = sourceRgb.data() + row.b * stride;
        const int wy = row.weight;
        // The weights add up to 256, so the largest value is 255 * 256 = 65280, which fits 16
        // bits.
        for (std::size_t i = 0; i < stride; ++i)
            blended[i] = static_cast<uint16_t>(upper[i] * (256 - wy) + lower[i] * wy);
        for (const Tap& column : columns) {
            const int wx = column.weight;
            const uint16_t* a = &blended[column.a * 3];
            const uint16_t* b = &blended[column.b * 3];
            // Both passes together scale by 65536, hence the shift by 16, with 32768 as the
            // rounding half. Rounding only here avoids a second rounding error, and full white
            // still comes out as 255.
            for (int c = 0; c < 3; ++c)
                *to++ = static_cast<uint8_t>((a[c] * (256 - wx) + b[c] * wx + 32768) >> 16);
        }
    }
}

} // namespace show::picture
