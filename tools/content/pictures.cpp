/*
 * Paints 320x240 pictures from fixed seeds and turns them into bytes that index a palette. The
 * scene functions work on packed 18-bit colours from back to front, so the order of the calls
 * decides what covers what, and texture changes whatever is already there. drawScreenImage runs
 * one scene and then matches every pixel to its nearest palette entry. drawPalettedPicture needs
 * no matching: it makes its own palette, draws with indices directly and returns header, palette
 * and pixels in one block.
 */
#include "content/pictures.h"

#include "content/canvas.h"
#include "display/palette_data.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace show::tools {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Six bits for each component, red on top. Clamping comes first, because noise or glow can push a
// component below 0 or above 63, which would spill into its neighbour's bits.
int pack(Rgb c)
{
    return std::clamp(c.r, 0, 63) << 12 | std::clamp(c.g, 0, 63) << 6 | std::clamp(c.b, 0, 63);
}

Rgb unpack(int v)
{
    return {v >> 12 & 63, v >> 6 & 63, v & 63};
}

// t4096 runs from 0 (all a) to 4096 (all b) and is not clamped here, so callers keep it in range.
// Division drops the fraction: 30 to 59 at 2048 gives 44.
Rgb mix(Rgb a, Rgb b, int t4096)
{
    return {a.r + (b.r - a.r) * t4096 / 4096, a.g + (b.g - a.g) * t4096 / 4096,
            a.b + (b.b - a.b) * t4096 / 4096};
}

Rgb shade(Rgb c, int percent)
{
    return {c.r * percent / 100, c.g * percent / 100, c.b * percent / 100};
}

void gradient(Canvas& c, int y0, int y1, Rgb top, Rgb bottom)
{
    // Rows outside the picture are skipped, but the blend is still measured from y0, so a clipped
    // gradient keeps its slope. A single row (y0 equal to y1) divides by 1 and gets the top
    // colour.
    for (int y = std::max(y0, 0); y <= y1 && y < kHeight; ++y)
        c.fillRect(0, y, kWidth - 1, y,
                   pack(mix(top, bottom, (y - y0) * 4096 / std::max(y1 - y0, 1))));
}

// Darkens or lightens pixels inside a predicate by smooth noise, `amount` components at most.
template <typename Inside>
void texture(Canvas& c, int cell, int amount, uint32_t seed, Inside inside)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!inside(x, y))
                continue;
            // 2048 is the middle of the noise, so it darkens as often as it lightens. With amount
            // 3, noise 0 gives -3 and 4095 gives 2. All three components move together, which
            // changes the brightness and hardly the hue.
            const int n = (valueNoise(x, y, cell, seed) - 2048) * amount / 2048;
            const Rgb p = unpack(c.at(x, y));
            c.set(x, y, pack({p.r + n, p.g + n, p.b + n}));
        }
}

// A ridge line across the picture: height at each column from a few sines.
int ridge(int x, int base, int amplitude, int seed)
{
    // The sines are summed before the one division, so small amplitudes keep their fractions. The
    // same arguments give the same line again, which lets a caller retrace a ridge it has filled.
    return base + (sin4096(x * 3 + seed) * amplitude + sin4096(x * 7 + seed * 3) * amplitude / 2 +
                   sin4096(x * 17 + seed * 5) * amplitude / 5) /
                      4096;
}

void fillBelowRidge(Canvas& c, int base, int amplitude, int seed, Rgb top, Rgb bottom)
{
    for (int x = 0; x < kWidth; ++x) {
        const int y0 = ridge(x, base, amplitude, seed);
        // The blend reaches the bottom colour 80 rows below the ridge and stays there.
        for (int y = std::max(y0, 0); y < kHeight; ++y)
            c.set(x, y, pack(mix(top, bottom, std::min(4096, (y - y0) * 4096 / 80))));
    }
}

void canyonSunset(Canvas& c)
{
    gradient(c, 0, 150, {30, 10, 8}, {59, 40, 22});
    c.fillEllipse(200, 132, 26, 26, pack({59, 47, 37}));
    c.fillEllipse(200, 132, 20, 20, pack({59, 52, 40}));
    // Mesas: flat tops and steep sides.
    for (int x = 0; x < kWidth; ++x) {
        const bool mesaA = x > 20 && x < 120;
        const bool mesaB = x > 230 && x < 300;
        int top = 150;
        if (mesaA)
            top = 96 + std::max(0, 12 - std::min(x - 20, 120 - x)) * 4;
        // The sides rise within the first few columns. At x = 21 mesaA gets 96 + 11 * 4 = 140, and
        // from 12 columns inside it is flat at 96.
        if (mesaB)
            top = 112 + std::max(0, 8 - std::min(x - 230, 300 - x)) * 5;
        // Outside the mesas top is still 150, so this loop draws nothing there.
        for (int y = top; y < 150; ++y) {
            // Adding x / 40 shifts the rock layers up by one row every 40 columns, so they look
            // slightly tilted.
            const bool stratum = (y + x / 40) % 9 == 0;
            c.set(x, y,
                  pack(y < top + 6 ? Rgb{41, 20, 8}
                       : stratum   ? Rgb{37, 16, 8}
                                   : Rgb{30, 12, 8}));
        }
    }
    texture(c, 5, 3, 22, [](int, int y) { return y > 96 && y < 150; });
    gradient(c, 150, 239, {34, 20, 10}, {20, 10, 8});
    for (int i = 0; i < 7; ++i) {
        // Stripes start at rows 160, 162, 168 and so on to 232 and grow from 1 to 4 rows thick,
        // which makes the ground seem to come nearer.
        const int y = 160 + i * i * 2;
        c.fillRect(0, y, kWidth - 1, y + i / 2, pack({41, 26, 14}));
    }
    texture(c, 8, 3, 21, [](int, int y) { return y >= 150; });
}

void castleOnHill(Canvas& c)
{
    gradient(c, 0, 239, {20, 22, 28}, {47, 39, 26});
    for (int i = 0; i < 5; ++i)
        c.fillEllipse(30 + i * 70, 20 + (i * 29) % 50, 36, 8, pack({39, 37, 40}));
    texture(c, 9, 2, 41, [](int, int y) { return y < 80; });
    fillBelowRidge(c, 170, 18, 40, {30, 24, 16}, {14, 10, 8});
    const Rgb stone{41, 41, 45};
    const Rgb dark{24, 24, 30};
    c.fillRect(110, 90, 210, 175, pack(stone));
    for (int x = 110; x < 210; x += 14)
        c.fillRect(x, 82, x + 7, 90, pack(stone));
    // The towers come after the wall to cover its ends, including the last battlement, which
    // starts at 208 and sticks out to 215.
    for (int tower : {96, 196}) {
        c.fillRect(tower, 60, tower + 26, 175, pack(stone));
        for (int x = tower; x < tower + 26; x += 9)
            c.fillRect(x, 53, x + 5, 60, pack(stone));
        c.fillRect(tower + 10, 78, tower + 15, 92, pack(dark));
    }
    // The ellipse rounds off the top of the gate; the rectangle of the same width fills it down to
    // the foot of the wall.
    c.fillEllipse(160, 150, 14, 14, pack(dark));
    c.fillRect(146, 150, 174, 175, pack(dark));
    for (int i = 0; i < 6; ++i)
        c.fillRect(124 + i * 14, 110, 128 + i * 14, 118, pack({57, 43, 22}));
    texture(c, 4, 4, 5, [&](int x, int y) { return x >= 96 && x <= 222 && y >= 53 && y <= 175; });
    texture(c, 12, 3, 6, [](int, int y) { return y > 180; });
}

void autumnForest(Canvas& c)
{
    gradient(c, 0, 239, {47, 39, 26}, {30, 18, 10});
    // The seed is fixed, so the picture depends on the order of the draws: one extra call to
    // random moves everything after it.
    Random random(33);
    for (int i = 0; i < 14; ++i) {
        const int x = random.below(kWidth);
        const int w = 4 + random.below(6);
        c.fillRect(x, 40, x + w, 239, pack({20 + i, 14, 8}));
    }
    for (int i = 0; i < 70; ++i) {
        const int x = random.below(kWidth);
        const int y = random.below(150);
        const int r = 12 + random.below(22);
        const Rgb leaf =
            std::array<Rgb, 4>{{{57, 26, 10}, {53, 34, 12}, {45, 12, 8}, {59, 34, 16}}}[i % 4];
        c.fillEllipse(x, y, r, r * 3 / 4, pack(leaf));
    }
    // Painted over the trunks, which run to the bottom row, so that they end at the ground. The
    // leaves stay above it.
    gradient(c, 200, 239, {41, 22, 10}, {24, 12, 8});
    texture(c, 5, 5, 9, [](int, int y) { return y < 200; });
    texture(c, 3, 4, 10, [](int, int y) { return y >= 200; });
}

void campfire(Canvas& c)
{
    gradient(c, 0, 239, {4, 4, 8}, {16, 10, 8});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - 170;
            // Stretching the vertical distance by half flattens the glow: it reaches 170 pixels
            // sideways but only about 113 up.
            const int dy = (y - 200) * 3 / 2;
            const int d = isqrt(dx * dx + dy * dy);
            if (d < 170) {
                const Rgb p = unpack(c.at(x, y));
                // At the centre the glow colour has a weight of 3000 / 4096, about 73 percent, and
                // it fades to nothing at distance 170, so no edge shows.
                c.set(x, y, pack(mix(p, {49, 26, 10}, (170 - d) * 3000 / 170)));
            }
        }
    // Replaces the glow from row 205 down, so it has to follow the loop above.
    gradient(c, 205, 239, {24, 14, 8}, {10, 8, 8});
    // Flames: stacked tongues getting brighter towards the core.
    for (int i = 0; i < 3; ++i) {
        // Polygon points are given in sixteenths of a pixel, ellipses and rectangles in whole
        // pixels. Each tongue is narrower and lower than the one before: the first spans 150 to
        // 190 with its tip at row 140, the last 158 to 182 with its tip at 176.
        const std::array<Point, 3> flame = {{{(150 + i * 4) * 16, 208 * 16},
                                             {(170 + (i - 1) * 6) * 16, (140 + i * 18) * 16},
                                             {(190 - i * 4) * 16, 208 * 16}}};
        c.fillPolygon(flame,
                      pack(std::array<Rgb, 3>{{{53, 18, 8}, {57, 30, 14}, {59, 47, 30}}}[i]));
    }
    c.fillRect(140, 206, 200, 212, pack({14, 8, 8}));
    // A seated figure lit from the fire.
    const Rgb figure{20, 10, 8};
    c.fillEllipse(86, 118, 14, 16, pack(figure));
    const std::array<Point, 5> body = {{{70 * 16, 132 * 16},
                                        {104 * 16, 132 * 16},
                                        {118 * 16, 200 * 16},
                                        {120 * 16, 212 * 16},
                                        {52 * 16, 212 * 16}}};
    c.fillPolygon(body, pack(figure));
    const std::array<Point, 4> arm = {
        {{100 * 16, 150 * 16}, {130 * 16, 176 * 16}, {126 * 16, 184 * 16}, {96 * 16, 164 * 16}}};
    c.fillPolygon(arm, pack({33, 16, 8}));
    // A lighter strip along the right edge of the head, the side that faces the fire.
    c.fillRect(96, 112, 100, 132, pack({37, 18, 8}));
    Random random(4);
    for (int i = 0; i < 40; ++i) {
        // x is drawn in its own statement because C++ does not fix the order in which arguments
        // are evaluated; two draws inside one call could swap between compilers.
        const int x = random.below(kWidth);
        c.set(x, random.below(120), pack({47, 41, 30}));
    }
    texture(c, 6, 3, 12, [](int, int y) { return y >= 205; });
}

void mountainLake(Canvas& c)
{
    gradient(c, 0, 130, {32, 33, 40}, {47, 41, 35});
    fillBelowRidge(c, 70, 36, 12, {41, 41, 45}, {20, 22, 28});
    for (int x = 0; x < kWidth; ++x) {
        // Has to use the same base, amplitude and seed as the fill above, or the ten rows of snow
        // would leave the ridge.
        const int peak = ridge(x, 70, 36, 12);
        for (int y = peak; y < peak + 10 && y < 130; ++y)
            c.set(x, y, pack({57, 55, 53}));
    }
    // The nearer hills come after the snow, so they can cover it.
    fillBelowRidge(c, 112, 12, 70, {20, 24, 16}, {10, 12, 10});
    // The lake mirrors what stands above its shore, darker and broken by ripples.
    const int shore = 130;
    for (int y = shore; y < kHeight; ++y) {
        // Row 131 copies row 129 and row 239 copies row 21. Sources below the shore are never
        // used, so the lake does not mirror itself, and everything to be reflected must be painted
        // before this loop.
        const int source = std::max(0, 2 * shore - y);
        for (int x = 0; x < kWidth; ++x) {
            // Every fifth row reads three columns further right, which breaks up the vertical
            // edges; the last columns repeat the picture's edge.
            const int ripple = (y % 5 == 0) ? 3 : 0;
            const Rgb above = unpack(c.at(std::min(kWidth - 1, x + ripple), source));
            c.set(x, y, pack(mix(shade(above, 70), {14, 16, 22}, 1200)));
        }
    }
    // Comes after the lake, so the grain on the hills is not mirrored.
    texture(c, 6, 3, 2, [](int, int y) { return y > 60 && y < 130; });
}

void moonNight(Canvas& c)
{
    gradient(c, 0, 180, {4, 4, 14}, {39, 33, 55});
    // The discs go from the widest halo inwards, each leaving a ring of the one before; the two
    // small spots must come last.
    c.fillEllipse(230, 70, 58, 58, pack({20, 18, 36}));
    c.fillEllipse(230, 70, 46, 46, pack({27, 25, 46}));
    c.fillEllipse(230, 70, 34, 34, pack({59, 53, 20}));
    c.fillEllipse(230, 70, 28, 28, pack({63, 59, 24}));
    c.fillEllipse(220, 62, 6, 5, pack({55, 47, 14}));
    c.fillEllipse(240, 82, 4, 4, pack({55, 47, 14}));
    Random random(71);
    for (int i = 0; i < 90; ++i) {
        const int x = random.below(kWidth);
        c.set(x, random.below(150), pack({63, 63, 63}));
    }
    fillBelowRidge(c, 160, 20, 100, {37, 25, 51}, {20, 14, 33});
    fillBelowRidge(c, 196, 12, 30, {10, 8, 20}, {4, 4, 8});
}

void dancerAtSunset(Canvas& c)
{
    gradient(c, 0, 120, {24, 16, 40}, {61, 37, 41});
    gradient(c, 120, 180, {61, 41, 41}, {63, 53, 24});
    c.fillEllipse(160, 178, 40, 40, pack({63, 59, 30}));
    // Covers the lower part of the sun, whose centre is at row 178, so that it sits on the
    // horizon.
    gradient(c, 180, 239, {18, 10, 18}, {6, 6, 8});
    for (int y = 181; y < kHeight; y += 3) {
        // The reflection narrows by one pixel on each side per stripe, from 36 near the horizon to
        // 17 at row 238, and the sine makes its edges uneven.
        const int half = 36 - (y - 180) / 3 + (sin4096(y * 40) * 4) / 4096;
        c.fillRect(160 - half, y, 160 + half, y, pack({55, 41, 24}));
    }
    const Rgb ink{6, 4, 10};
    c.fillEllipse(160, 72, 10, 12, pack(ink));
    const std::array<Point, 6> dress = {{{152 * 16, 86 * 16},
                                         {168 * 16, 86 * 16},
                                         {172 * 16, 130 * 16},
                                         {200 * 16, 178 * 16},
                                         {120 * 16, 178 * 16},
                                         {148 * 16, 130 * 16}}};
    c.fillPolygon(dress, pack(ink));
    // Limbs are in whole pixels, unlike the dress. The two parts of an arm share a point, here
    // (206, 58), so the joint has no gap.
    c.thickLine(166, 92, 206, 58, 2, pack(ink));
    c.thickLine(206, 58, 214, 36, 2, pack(ink));
    c.thickLine(154, 92, 118, 112, 2, pack(ink));
    c.thickLine(118, 112, 100, 100, 2, pack(ink));
    c.thickLine(150, 176, 140, 206, 3, pack(ink));
    c.thickLine(168, 176, 190, 200, 3, pack(ink));
    for (int i = 0; i < 5; ++i)
        c.fillEllipse(40 + i * 70, 30 + i * 13 % 40, 34, 6, pack({55, 33, 45}));
    texture(c, 10, 2, 8, [](int, int y) { return y < 180; });
}

void starryCity(Canvas& c)
{
    gradient(c, 0, 239, {0, 0, 6}, {24, 18, 43});
    Random random(99);
    for (int i = 0; i < 160; ++i) {
        const int x = random.below(kWidth);
        const int y = random.below(170);
        c.set(x, y, pack(i % 5 == 0 ? Rgb{63, 59, 36} : Rgb{50, 50, 55}));
    }
    // A band of the galaxy across the sky.
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The middle of the band slopes from row 40 at the left edge to row 119 at the right.
            const int away = std::abs(y - (40 + x / 4));
            if (away >= 24)
                continue;
            const int glow = valueNoise(x, y, 7, 14) * (24 - away) / 24 / 256; // 0..15
            const Rgb sky = unpack(c.at(x, y));
            // Added to what is there, so stars inside the band stay brighter than their
            // surroundings. Green gets only three quarters, which tints the glow violet.
            c.set(x, y, pack({sky.r + glow, sky.g + glow * 3 / 4, sky.b + glow}));
        }
    for (int x = 0, i = 0; x < kWidth; ++i) {
        const int w = 18 + random.below(26);
        const int top = 130 + random.below(70);
        // The building ends at x + w - 2 and the next starts at x + w, which leaves one column of
        // sky between them.
        c.fillRect(x, top, x + w - 2, 239, pack({8, 8, 14}));
        for (int wy = top + 6; wy < 236; wy += 9)
            for (int wx = x + 4; wx < x + w - 6; wx += 7)
                if (hash2(wx, wy, i) % 3 == 0)
                    c.fillRect(wx, wy, wx + 3, wy + 4, pack({63, 53, 24}));
        x += w;
    }
}

void treeOnHill(Canvas& c)
{
    gradient(c, 0, 239, {37, 33, 57}, {61, 47, 53});
    for (int i = 0; i < 6; ++i)
        c.fillEllipse(30 + i * 55, 40 + (i * 37) % 60, 40, 12, pack({63, 57, 63}));
    texture(c, 12, 3, 55, [](int, int y) { return y < 110; });
    fillBelowRidge(c, 176, 10, 80, {24, 31, 10}, {10, 14, 8});
    // The centre lies below the picture, so only the top of the ellipse shows, from row 170; the
    // trunk runs down to 176 and stands in it.
    c.fillEllipse(200, 250, 150, 80, pack({16, 22, 8}));
    const Rgb bark{12, 8, 12};
    c.fillRect(196, 120, 206, 176, pack(bark));
    c.thickLine(200, 140, 172, 112, 3, pack(bark));
    c.thickLine(202, 132, 234, 104, 3, pack(bark));
    // The crown follows the branches and hides their outer ends.
    for (const Point p :
         {Point{200, 96}, Point{168, 106}, Point{236, 100}, Point{186, 80}, Point{218, 78}})
        c.fillEllipse(p.x, p.y, 28, 20, pack({8, 18, 8}));
    texture(c, 4, 4, 56, [](int x, int y) { return x > 130 && x < 270 && y > 55 && y < 130; });
    texture(c, 3, 3, 57, [](int, int y) { return y > 176; });
}

std::vector<uint8_t> toIndices(const Canvas& c, std::span<const uint8_t, 768> palette)
{
    // One matcher serves the whole picture, so a colour that occurs again is searched only once.
    PaletteMatcher matcher(palette);
    std::vector<uint8_t> out(c.values().size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = matcher.nearest(unpack(c.values()[i]));
    return out;
}

} // namespace

// The cache has one slot for each packed colour. It starts at -1 because 0 is a valid palette
// index. The palette is copied, so the caller's need not outlive the matcher.
PaletteMatcher::PaletteMatcher(std::span<const uint8_t, 768> palette) : cache(1 << 18, -1)
{
    std::copy(palette.begin(), palette.end(), entries.begin());
}

uint8_t PaletteMatcher::nearest(Rgb colour)
{
    const int key = pack(colour);
    if (cache[key] >= 0)
        return static_cast<uint8_t>(cache[key]);
    // The search uses the clamped colour that the key stands for, so all inputs sharing a slot get
    // the same answer, whichever came first.
    const Rgb c = unpack(key);
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int dr = c.r - entries[3 * i];
        const int dg = c.g - entries[3 * i + 1];
        const int db = c.b - entries[3 * i + 2];
        // Green weighs most in how bright a colour looks, blue least.
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // Being strict, this keeps the lowest index among equal distances. A difference of 2 costs
        // 16 in green but 8 in blue.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    cache[key] = static_cast<int16_t>(best);
    return static_cast<uint8_t>(best);
}

std::vector<uint8_t> drawScreenImage(int resource)
{
    Canvas c(kWidth, kHeight);
    switch (resource) {
    case 2:
        canyonSunset(c);
        break;
    case 3:
        castleOnHill(c);
        break;
    case 4:
        autumnForest(c);
        break;
    case 5:
        campfire(c);
        break;
    case 6:
        mountainLake(c);
        break;
    case 7:
        moonNight(c);
        break;
    case 8:
        dancerAtSunset(c);
        break;
    case 9:
        starryCity(c);
        break;
    case 10:
        treeOnHill(c);
        break;
    default:
        throw std::invalid_argument("resource " + std::to_string(resource) +
                                    " is no full-screen picture");
    }
    // Resources 2 to 6 are matched to PaletteA and 7 to 10 to PaletteB, so a scene's colours
    // should suit the palette its number selects.
    return toIndices(c, resource <= 6 ? std::span<const uint8_t, 768>(display::PaletteA)
                                      : std::span<const uint8_t, 768>(display::PaletteB));
}

std::vector<uint8_t> drawPalettedPicture()
{
    // The picture's own colours: a night sky in 0..30, a pale gold at 31 (the colour the
    // opening text pages write in), hills in 32..47, the window's glowing rim in 48..63 and
    // stone in 64..93. 94 is see-through; 95..126 are spare shades of the sky.
    std::array<uint8_t, 768> palette{};
    auto setEntry = [&](int i, Rgb c) {
        palette[3 * i] = static_cast<uint8_t>(c.r);
        palette[3 * i + 1] = static_cast<uint8_t>(c.g);
        palette[3 * i + 2] = static_cast<uint8_t>(c.b);
    };
    // Each ramp divides by its number of entries less one, so its last entry is exactly the end
    // colour: here i = 30 gives 4096.
    for (int i = 0; i <= 30; ++i)
        setEntry(i, mix({2, 2, 12}, {30, 14, 36}, i * 4096 / 30));
    setEntry(31, {63, 56, 36});
    for (int i = 0; i < 16; ++i)
        setEntry(32 + i, mix({4, 4, 10}, {16, 12, 22}, i * 4096 / 15));
    for (int i = 0; i < 16; ++i)
        setEntry(48 + i, mix({24, 10, 20}, {60, 44, 30}, i * 4096 / 15));
    for (int i = 0; i < 30; ++i)
        setEntry(64 + i, mix({8, 7, 10}, {26, 22, 26}, i * 4096 / 29));
    setEntry(kSeeThroughValue, {0, 0, 0});
    for (int i = 95; i < 127; ++i)
        setEntry(i, mix({6, 4, 16}, {40, 30, 50}, (i - 95) * 4096 / 31));

    // This canvas holds palette indices, not packed colours. gradient, texture and the other
    // helpers that pack colours would write values that mean nothing here.
    Canvas c(kWidth, kHeight);
    // The sky moves on one entry every 8 rows, from 0 at the top to 29 in the last row.
    for (int y = 0; y < kHeight; ++y)
        c.fillRect(0, y, kWidth - 1, y, std::min(30, y / 8));
    Random random(5);
    for (int i = 0; i < 50; ++i) {
        const int x = random.below(kWidth);
        const int y = random.below(150);
        // Stars take entries from 100 up, out of the spare sky shades and clear of the see-through
        // one.
        c.set(x, y, 100 + random.below(27));
    }
    for (int x = 0; x < kWidth; ++x) {
        const int top = ridge(x, 190, 16, 20);
        // The hills move on one entry every 4 rows below their ridge and stay at 47 from 60 rows
        // down.
        for (int y = top; y < kHeight; ++y)
            c.set(x, y, 32 + std::min(15, (y - top) / 4));
    }
    // The window: a round opening framed by a glowing rim and a stone ring.
    constexpr int cx = 160;
    constexpr int cy = 96;
    constexpr int radius = 74;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - cx;
            const int dy = y - cy;
            const int d = isqrt(dx * dx + dy * dy);
            // Drawn last, since it replaces sky, stars and hills. Distances 74 to 82 give the rim
            // entries 63, 59 and 55; distances 83 to 90 give the stone 93 and 87 above the centre
            // but 84 and 78 below it, as if lit from above.
            if (d < radius)
                c.set(x, y, kSeeThroughValue);
            else if (d < radius + 9)
                c.set(x, y, 63 - (d - radius) / 3 * 4); // three bands of rim glow
            else if (d < radius + 17)
                c.set(x, y, (dy < 0 ? 93 : 84) - (d - radius - 9) / 4 * 6); // the stone ring
        }

    // 10 header bytes, 768 palette bytes and 76800 pixels make 77578; the offsets 10 and 778 below
    // follow from these sizes.
    std::vector<uint8_t> bytes(77578, 0);
    constexpr std::array<uint8_t, 10> Header = {'P', 'I', 'C', 0, 0x40, 0x01, 0xF0, 0x00, 0x7F, 0};
    std::copy(Header.begin(), Header.end(), bytes.begin());
    std::copy(palette.begin(), palette.end(), bytes.begin() + 10);
    for (std::size_t i = 0; i < c.values().size(); ++i)
        bytes[778 + i] = static_cast<uint8_t>(c.values()[i]);
    return bytes;
}

} // namespace show::tools
