/*
 * Draws one frame of a numbered grey-level animation and returns it packed as nibbles. The entry
 * function at the end picks the canvas size and the scene from the resource number, and the scene
 * paints from back to front, so later shapes cover earlier ones. Scenes keep nothing between
 * calls: positions follow from the frame number in integer arithmetic, with 256 angle steps to a
 * turn and sines scaled by 4096. Polygon corners are in 1/16 pixel, while rectangles, ellipses and
 * thick lines take whole pixels.
 */
#include "content/animations.h"

#include "content/canvas.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace show::tools {

namespace {

// Many scene coordinates are written out for these sizes, such as centre 80 for the half size and
// 40 for the quarter size, so changing a constant does not rescale the pictures.
constexpr int kHalfWidth = 160;
constexpr int kHalfHeight = 120;
constexpr int kQuarterWidth = 80;
constexpr int kQuarterHeight = 60;

// y grows downwards as on the screen, and z grows away from the eye.
struct Vec3 {
    int x; // 1/1024 units
    int y;
    int z;
};

// Both results use the old x and z. A quarter turn, 64, takes x 1024 to z -1024.
Vec3 rotateY(Vec3 v, int angle)
{
    const int s = sin4096(angle);
    const int c = cos4096(angle);
    return {(v.x * c + v.z * s) / 4096, v.y, (v.z * c - v.x * s) / 4096};
}

// A quarter turn takes y 1024 to z 1024, so a small positive angle tips the top of an object
// towards the eye.
Vec3 rotateX(Vec3 v, int angle)
{
    const int s = sin4096(angle);
    const int c = cos4096(angle);
    return {v.x, (v.y * c - v.z * s) / 4096, (v.y * s + v.z * c) / 4096};
}

Vec3 rotateZ(Vec3 v, int angle)
{
    const int s = sin4096(angle);
    const int c = cos4096(angle);
    return {(v.x * c - v.y * s) / 4096, (v.x * s + v.y * c) / 4096, v.z};
}

// Perspective onto a 160x120 frame, in 1/16 pixel; the eye sits `distance` in front.
Point project16(Vec3 v, int distance, int focal, int cx, int cy)
{
    // Depth is held at 64 or more, so a point at or behind the eye neither divides by zero nor
    // flips through the centre. With distance 4096 and focal 110, x 1024 at z 0 lands 440
    // sixteenths, or 27.5 pixels, from the centre.
    const int z = std::max(v.z + distance, 64);
    return {cx * 16 + v.x * focal * 16 / z, cy * 16 + v.y * focal * 16 / z};
}

// A lit sphere: level from the normal against a light from the upper left.
void shadedDisc(Canvas& c, int cx, int cy, int r, int darkest, int brightest, int clipBelowY)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int d2 = dx * dx + dy * dy;
            // Rows from clipBelowY down are skipped, which lets a disc rise from behind a horizon.
            if (d2 > r * r || cy + dy >= clipBelowY)
                continue;
            const int nx = dx * 4096 / r;
            const int ny = dy * 4096 / r;
            // Completes the normal to length 4096. The circle test above keeps the value under the
            // root from going negative.
            const int nz = isqrt(int64_t{4096} * 4096 - int64_t{nx} * nx - int64_t{ny} * ny);
            const int lit = std::max(0, (-nx * 2 - ny * 2 + nz * 3) / 4); // 0..~4700
            // The light vector (-2, -2, 3) / 4 is a little longer than 1, so lit can exceed 4096;
            // the cap keeps level from passing brightest. At the centre of a 5 to 15 disc lit is
            // 3072 and the level 12.
            const int level = darkest + (brightest - darkest) * std::min(lit, 4096) / 4096;
            c.set(cx + dx, cy + dy, level);
        }
}

// Sky in horizontal bands of `levels` greys, from `top` at row 0 to `bottom` at row `rows`.
void skyBands(Canvas& c, int rows, int top, int bottom)
{
    // The divisor is at least 1, so a single row does not divide by zero. With 78 rows from 0 to
    // 3, level 1 starts at row 26, level 2 at row 52, and 3 appears on row 77 alone.
    for (int y = 0; y < rows && y < c.height(); ++y)
        c.fillRect(0, y, c.width() - 1, y, top + (bottom - top) * y / std::max(rows - 1, 1));
}

void moonrise(Canvas& c, int frame)
{
    constexpr int horizon = 78;
    skyBands(c, horizon, 0, 3);
    // The fixed seed puts the stars in the same places in each frame. All three draws per star
    // must stay unconditional and in this order, or later stars would jump.
    Random random(7);
    for (int i = 0; i < 36; ++i) {
        const int x = random.below(kHalfWidth);
        const int y = random.below(horizon - 12);
        const int level = 6 + random.below(10);
        // frame / 3 holds each choice for three frames, so stars flicker in steps.
        const bool twinkle = hash2(i, frame / 3, 11) % 5 == 0;
        c.set(x, y, twinkle ? level / 2 : level);
    }
    // The centre goes from (62, 112) at frame 0 to (84, 40) at frame 61. At the start its top edge
    // is row 91, still hidden below the horizon at 78.
    const int cx = 62 + frame * 22 / 61;
    const int cy = 112 - frame * 72 / 61;
    const int r = 21;
    c.fillEllipse(cx, cy, r + 5, r + 5, 4);
    c.fillEllipse(cx, cy, r + 2, r + 2, 5);
    shadedDisc(c, cx, cy, r, 5, 15, horizon);
    // Offset from the moon's centre in x and y, then the radius.
    constexpr std::array<std::array<int, 3>, 4> Craters = {
        {{-6, -5, 4}, {7, 3, 3}, {-2, 9, 3}, {9, -9, 2}}};
    for (const auto& crater : Craters)
        if (cy + crater[1] + crater[2] < horizon)
            c.fillEllipse(cx + crater[0], cy + crater[1], crater[2], crater[2], 7);
    // Must come after the moon: the two halo ellipses are not clipped, and the water covers
    // whatever hangs below the horizon.
    c.fillRect(0, horizon, kHalfWidth - 1, kHalfHeight - 1, 1);
    for (int y = horizon; y < kHalfHeight; ++y) {
        const int depth = y - horizon;
        // The bright lines are 7 rows apart and move up one row every two frames.
        if ((depth + frame / 2) % 7 == 0)
            c.fillRect(0, y, kHalfWidth - 1, y, 2);
        // The moon's path on the water, wider and brighter as it climbs.
        const int height = std::max(0, horizon - cy);
        if (depth % 3 == 2 || height == 0)
            continue;
        // The sine part adds 0 to 3 pixels with a different phase on each row, so the edges
        // ripple; at depth 40 the half width runs from 12 to 15.
        const int half = 2 + depth / 4 + (sin4096(depth * 23 + frame * 9) + 4096) * 3 / 8192;
        const int level = std::min(15, 6 + height / 8);
        c.fillRect(cx - half, y, cx + half, y, level);
    }
}

void spinningCube(Canvas& c, int frame)
{
    for (int y = 0; y < kHalfHeight; ++y)
        c.fillRect(0, y, kHalfWidth - 1, y, y < 88 ? 2 + y / 30 : 1);
    c.fillEllipse(80, 98, 44, 9, 0);
    constexpr std::array<Vec3, 8> Corners = {{{-1024, -1024, -1024},
                                              {1024, -1024, -1024},
                                              {1024, 1024, -1024},
                                              {-1024, 1024, -1024},
                                              {-1024, -1024, 1024},
                                              {1024, -1024, 1024},
                                              {1024, 1024, 1024},
                                              {-1024, 1024, 1024}}};
    constexpr std::array<std::array<int, 4>, 6> Faces = {
        {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}}};
    std::array<Vec3, 8> turned{};
    // The spin comes before the fixed tilt, so the cube turns about its own tilted axis. It makes
    // a quarter turn in 10 frames, after which a cube looks the same and the loop closes.
    for (int i = 0; i < 8; ++i)
        turned[i] = rotateX(rotateY(Corners[i], frame * 64 / 10 + 8), 22);
    // A cube is convex: once faces turned away are dropped, the others do not overlap and need no
    // depth sort.
    for (const auto& face : Faces) {
        const Vec3 a = turned[face[0]];
        const Vec3 b = turned[face[1]];
        const Vec3 d = turned[face[3]];
        // Normal of the face: (b - a) x (d - a), kept small to stay in 32 bits.
        const Vec3 u{(b.x - a.x) / 32, (b.y - a.y) / 32, (b.z - a.z) / 32};
        const Vec3 v{(d.x - a.x) / 32, (d.y - a.y) / 32, (d.z - a.z) / 32};
        const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        // Corners run clockwise seen from outside, so a face towards the eye has n.z > 0 here.
        if (n.z <= 0)
            continue;
        // The squares are summed in 64 bits, and the minimum of 1 keeps the division below from
        // failing on a zero normal.
        const int length =
            std::max(1, isqrt(int64_t{n.x} * n.x + int64_t{n.y} * n.y + int64_t{n.z} * n.z));
        // n points into the cube, so the direction (1, 2, 2) brightens faces turned up, left and
        // towards the eye. Its length is 3, hence the divisor, which keeps lit within about 4096.
        const int lit = std::max(0, (n.x + 2 * n.y + 2 * n.z) * 4096 / (3 * length));
        std::array<Point, 4> corners{};
        for (int i = 0; i < 4; ++i)
            corners[i] = project16(turned[face[i]], 4096, 110, 80, 52);
        c.fillPolygon(corners, 4 + 11 * lit / 4096);
    }
}

void bouncingBall(Canvas& c, int frame)
{
    constexpr int floorY = 84;
    c.fillRect(0, 0, kHalfWidth - 1, floorY - 1, 3);
    for (int x = 12; x < kHalfWidth; x += 34)
        c.fillRect(x, 0, x + 3, floorY - 1, 4);
    for (int y = floorY; y < kHalfHeight; ++y) {
        // The 8 avoids a division by zero on the first floor row. Depth falls from 300 there to 55
        // on the bottom row, which makes the tiles grow towards the viewer.
        const int depth = 2400 / (y - floorY + 8);
        for (int x = 0; x < kHalfWidth; ++x) {
            // Adding 1024 keeps u positive (the least is 649), because division toward zero would
            // otherwise make a double-width tile around u 0.
            const int u = (x - 80) * depth / 64 + 1024;
            const bool light = ((u / 16) + (depth / 10)) % 2 == 0;
            c.set(x, y, light ? 7 : 2);
        }
    }
    // Height along a parabola, one bounce every 14 frames.
    const int t = frame * 4096 / 14;
    // Frame 0 gives 0 and frame 7, with t 2048, gives 4096. The arc holds for frames 0 to 13;
    // beyond frame 14 the value turns negative and the ball would sink into the floor.
    const int lift = static_cast<int>(int64_t{4} * t * (4096 - t) / 4096); // 0..4096
    const int r = 16;
    const int squash = frame == 0 ? 4 : 0;
    // Adding squash keeps the flattened ball on the floor: at frame 0 the centre is 84 and the
    // half height 12, so it rests on row 96, where the shadow lies. At the top of the arc the
    // centre is row 22.
    const int cy = floorY + 12 - r - lift * 58 / 4096 + squash;
    const int shadow = 18 - lift * 8 / 4096;
    c.fillEllipse(80, floorY + 12, shadow, 3, 1);
    for (int dy = -(r - squash); dy <= r - squash; ++dy)
        for (int dx = -(r + squash); dx <= r + squash; ++dx) {
            // Scaling by the two half axes maps the squashed shape back to a circle, so one test
            // and one normal serve both shapes.
            const int ex = dx * 4096 / (r + squash);
            const int ey = dy * 4096 / (r - squash);
            if (int64_t{ex} * ex + int64_t{ey} * ey > int64_t{4096} * 4096)
                continue;
            const int nz = isqrt(int64_t{4096} * 4096 - int64_t{ex} * ex - int64_t{ey} * ey);
            const int lit = std::clamp((-ex * 2 - ey * 3 + nz * 3) / 4, 0, 4096);
            // Stripes turn with the ball.
            const bool stripe = ((ex + frame * 600 + 8192) / 1400) % 2 == 0;
            const int level = (stripe ? 6 : 3) + (stripe ? 9 : 6) * lit / 4096;
            c.set(80 + dx, cy + dy, level);
        }
}

// Returns a screen row, so smaller is higher. The second wave runs three times as fast at a third
// of the height, and the sum still repeats after period pixels.
int hillHeight(int x, int period, int amplitude, int base, int seed)
{
    const int a = x * 256 / period;
    return base +
           (sin4096(a + seed) * amplitude + sin4096(a * 3 + seed * 2) * amplitude / 3) / 4096;
}

void walker(Canvas& c, int frame)
{
    skyBands(c, kHalfHeight, 9, 5);
    c.fillEllipse(118, 30, 12, 12, 14);
    for (int x = 0; x < kHalfWidth; ++x) {
        // The far hills move 2 pixels a frame and the near ones 4, so in 52 frames they travel 104
        // and 208 pixels, one full period each, and the loop closes.
        const int far = hillHeight(x + frame * 2, 104, 10, 62, 30);
        const int near = hillHeight(x + frame * 4, 208, 8, 84, 90);
        c.fillRect(x, far, x, kHalfHeight - 1, 4);
        c.fillRect(x, near, x, kHalfHeight - 1, 2);
    }
    c.fillRect(0, 100, kHalfWidth - 1, kHalfHeight - 1, 1);
    // The walker: two strides a loop, legs and arms swinging against each other.
    const int phase = frame * 512 / 52;
    const int bob = std::abs(sin4096(phase)) * 2 / 4096;
    const Point hip{76, 76 - bob};
    const Point neck{78, 56 - bob};
    c.fillEllipse(79, 50 - bob, 5, 6, 0);
    c.thickLine(hip.x, hip.y, neck.x, neck.y, 3, 0);
    for (int side = 0; side < 2; ++side) {
        // The second side is half a turn, 128, behind the first, so the legs swing opposite ways
        // by up to 16 pixels.
        const int swing = sin4096(phase / 2 + side * 128) * 16 / 4096;
        // The maximum with 0 bends the knee, by up to 8 pixels forward, during one half of the
        // swing and leaves it unbent in the other.
        const int knee = std::max(0, -sin4096(phase / 2 + side * 128 + 40)) * 8 / 4096;
        const Point kneeAt{hip.x + swing / 2 + knee, hip.y + 11};
        c.thickLine(hip.x, hip.y, kneeAt.x, kneeAt.y, 2, 0);
        c.thickLine(kneeAt.x, kneeAt.y, hip.x + swing, hip.y + 23, 2, 0);
        c.thickLine(neck.x, neck.y + 2, neck.x - swing * 3 / 4, neck.y + 18, 1, 0);
    }
}

void bird(Canvas& c, int frame)
{
    skyBands(c, kHalfHeight, 4, 11);
    for (int i = 0; i < 5; ++i) {
        // The remainder of a negative number is negative in C++, so 116 is added and the remainder
        // taken again. The result is stretched to -20 to 178, where a cloud is wholly off the
        // frame at either end, so its jump back is not seen.
        const int x = ((i * 47 - frame * 2) % 116 + 116) % 116 * 200 / 116 - 20;
        const int y = 18 + i * 19 % 80;
        c.fillEllipse(x, y, 14, 5, 13);
        c.fillEllipse(x + 8, y - 3, 9, 5, 14);
        c.fillEllipse(x - 9, y + 1, 8, 3, 12);
    }
    const int flap = sin4096(frame * 512 / 58);
    const int cx = 80;
    const int cy = 60 - flap * 4 / 4096;
    // At full flap the tips stand 30 pixels above the body, which itself has risen by 4.
    const int tip = cy * 16 - flap * 30 * 16 / 4096;
    const int mid = (tip + cy * 16) / 2;
    // side is -1 or 1 and mirrors the wing about the body's centre column.
    auto wing = [&](int side) {
        return std::array<Point, 5>{{{(cx + side * 3) * 16, (cy - 3) * 16},
                                     {(cx + side * 22) * 16, mid - 6 * 16},
                                     {(cx + side * 46) * 16, tip},
                                     {(cx + side * 26) * 16, mid + 4 * 16},
                                     {(cx + side * 4) * 16, (cy + 3) * 16}}};
    };
    const auto left = wing(-1);
    const auto right = wing(1);
    c.fillPolygon(left, 1);
    c.fillPolygon(right, 1);
    c.fillEllipse(cx, cy, 9, 4, 0);
    c.fillEllipse(cx + 10, cy - 2, 4, 3, 0);
    const std::array<Point, 3> beak = {{{(cx + 13) * 16, (cy - 3) * 16},
                                        {(cx + 19) * 16, (cy - 1) * 16},
                                        {(cx + 13) * 16, cy * 16}}};
    c.fillPolygon(beak, 8);
}

int waveHeight(int x, int frame)
{
    // One turn in 82 frames; both waves use whole multiples of it, so the sea loops. They run in
    // opposite directions and keep the surface between rows 74 and 86.
    const int phase = frame * 256 / 82;
    return 80 + (sin4096(x * 4 + phase * 2) * 4 + sin4096(x * 9 - phase * 3) * 2) / 4096;
}

void boat(Canvas& c, int frame)
{
    skyBands(c, 80, 12, 6);
    c.fillEllipse(40, 26, 9, 9, 15);
    for (int x = 0; x < kHalfWidth; ++x) {
        const int top = waveHeight(x, frame);
        c.set(x, top, 10);
        for (int y = top + 1; y < kHalfHeight; ++y)
            c.set(x, y, (y - top) < 3 ? 7 : 3 + (kHalfHeight - y) / 14);
    }
    const int bx = 84;
    const int by = waveHeight(bx, frame);
    // The height difference over 16 pixels gives the slope. A difference of 4 makes tilt 64, and
    // at dx 20 the hull drops 20 * 64 / 16 = 80 sixteenths, or 5 pixels.
    const int tilt = (waveHeight(bx + 8, frame) - waveHeight(bx - 8, frame)) * 16; // 1/16 px
    // Shifts points up or down without turning them, so the mast stays upright while the hull
    // slants.
    auto at = [&](int dx, int dy) {
        return Point{(bx + dx) * 16, (by + dy) * 16 + dx * tilt / 16};
    };
    const std::array<Point, 4> hull = {{at(-20, -6), at(20, -6), at(14, 2), at(-14, 2)}};
    c.fillPolygon(hull, 1);
    const std::array<Point, 3> sail = {{at(0, -44), at(0, -8), at(-18, -8)}};
    c.fillPolygon(sail, 14);
    const std::array<Point, 3> jib = {{at(2, -40), at(2, -8), at(14, -8)}};
    c.fillPolygon(jib, 12);
    const Point mastTop = at(1, -46);
    const Point mastFoot = at(1, -6);
    c.thickLine(mastTop.x / 16, mastTop.y / 16, mastFoot.x / 16, mastFoot.y / 16, 0, 2);
}

void windmill(Canvas& c, int frame)
{
    skyBands(c, kHalfHeight, 3, 10);
    c.fillEllipse(36, 96, 16, 16, 14);
    c.fillEllipse(80, 150, 130, 50, 1);
    const std::array<Point, 4> tower = {
        {{92 * 16, 36 * 16}, {104 * 16, 36 * 16}, {110 * 16, 104 * 16}, {86 * 16, 104 * 16}}};
    c.fillPolygon(tower, 0);
    c.fillRect(96, 90, 100, 104, 5);
    const int hubX = 98;
    const int hubY = 38;
    for (int blade = 0; blade < 4; ++blade) {
        // A quarter turn in 34 frames brings each blade to the place of the next, which closes the
        // loop.
        const int a = frame * 64 / 34 + blade * 64;
        const int s = sin4096(a);
        const int k = cos4096(a);
        // Turns a point given along and across the blade about the hub, in 1/16 pixel.
        auto p = [&](int along, int across) {
            return Point{hubX * 16 + (k * along - s * across) * 16 / 4096,
                         hubY * 16 + (s * along + k * across) * 16 / 4096};
        };
        const std::array<Point, 4> sail = {{p(6, -1), p(40, -1), p(40, 7), p(8, 6)}};
        c.fillPolygon(sail, 2);
        c.thickLine(hubX, hubY, p(42, 0).x / 16, p(42, 0).y / 16, 0, 0);
    }
    c.fillEllipse(hubX, hubY, 2, 2, 6);
}

void gyroscope(Canvas& c, int frame)
{
    for (int y = 0; y < kHalfHeight; ++y)
        c.fillRect(0, y, kHalfWidth - 1, y, y % 20 == 0 ? 2 : 1);
    struct Dot {
        Point at;
        int z;
        int radius;
    };
    std::vector<Dot> dots;
    const int turn = frame * 256 / 44;
    for (int ring = 0; ring < 3; ++ring) {
        const int radius = 2600 - ring * 500;
        for (int i = 0; i < 72; ++i) {
            const int a = i * 256 / 72;
            Vec3 v{cos4096(a) * radius / 4096, sin4096(a) * radius / 4096, 0};
            v = rotateX(v, 64 + ring * 30);
            // Rings make one, two and three whole turns in 44 frames, so all of them are back at
            // the start together.
            v = rotateY(v, turn * (ring + 1) + ring * 40);
            v = rotateZ(v, ring * 20);
            const Point p = project16(v, 8192, 110, 80, 60);
            dots.push_back({{p.x / 16, p.y / 16}, v.z, 2});
        }
    }
    // Farther dots come first so that nearer ones cover them. Dots of equal depth have the same
    // size and level, so their order does not matter.
    std::sort(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) { return a.z > b.z; });
    bool ballDrawn = false;
    for (const auto& dot : dots) {
        // The ball's centre is at depth 0: it goes in before the first dot nearer than that,
        // behind the front halves of the rings and over the back halves.
        if (!ballDrawn && dot.z < 0) {
            shadedDisc(c, 80, 60, 12, 3, 13, kHalfHeight);
            ballDrawn = true;
        }
        // Runs from 5 at depth 2600 to 15 at -2600.
        const int level = std::clamp(10 - dot.z * 5 / 2600, 5, 15);
        c.fillEllipse(dot.at.x, dot.at.y, dot.radius, dot.radius, level);
    }
    // Covers the case in which no dot is nearer than the centre.
    if (!ballDrawn)
        shadedDisc(c, 80, 60, 12, 3, 13, kHalfHeight);
}

void metaballs(Canvas& c, int frame)
{
    const int t = frame * 256 / 57;
    const std::array<Point, 3> centres = {
        {{40 + sin4096(t) * 22 / 4096, 30 + cos4096(t * 2) * 14 / 4096},
         {40 + cos4096(t * 2 + 50) * 26 / 4096, 30 + sin4096(t + 90) * 16 / 4096},
         {40 + sin4096(t * 3 + 20) * 18 / 4096, 30 + sin4096(t * 2 + 160) * 18 / 4096}}};
    for (int y = 0; y < kQuarterHeight; ++y)
        for (int x = 0; x < kQuarterWidth; ++x) {
            int field = 0;
            for (const auto& p : centres) {
                const int d2 = (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
                // The 40 avoids a division by zero at a centre and caps one ball at 10240, which
                // clamps to level 15. Contributions add up, so balls that come close flow
                // together.
                field += 100 * 4096 / (d2 + 40);
            }
            c.set(x, y, std::clamp(field * 15 / 6000, 0, 15));
        }
}

void tunnel(Canvas& c, int frame)
{
    const int cx = 40 + sin4096(frame * 256 / 158 * 2) * 10 / 4096;
    const int cy = 30 + sin4096(frame * 256 / 158 * 3 + 64) * 6 / 4096;
    for (int y = 0; y < kQuarterHeight; ++y)
        for (int x = 0; x < kQuarterWidth; ++x) {
            const int dx = (x - cx) * 4;
            const int dy = (y - cy) * 5;
            // The centre pixel has distance 0, and the next line divides by r.
            const int r = std::max(1, isqrt(int64_t{dx} * dx + int64_t{dy} * dy));
            // Depth is greatest at the centre. As the frame term grows, a given ring is found at a
            // larger r, so the rings move outwards and the viewer seems to travel in.
            const int depth = 6000 / r + frame * 2;
            const bool ring = depth % 16 < 8;
            // Brightness falls to 0 towards the centre, which hides the rings where they become
            // too fine to draw.
            const int fog = std::min(15, r / 12);
            c.set(x, y, ring ? fog : fog / 3);
        }
}

void sunrise(Canvas& c, int frame)
{
    // The sun climbs from row 70, behind the ground that starts at row 48, to row 22 at frame 99.
    const int cy = 70 - frame * 48 / 99;
    // Full brightness up to frame 84, then one sixteenth less per frame. At frame 99 the factor is
    // 1, and 15 * 1 / 16 is 0, so the picture is already black.
    const int fade = frame < 84 ? 16 : std::max(0, 16 - (frame - 84));
    for (int y = 0; y < kQuarterHeight; ++y)
        for (int x = 0; x < kQuarterWidth; ++x) {
            const int dx = x - 40;
            const int dy = (y - cy) * 5 / 4;
            const int d = isqrt(dx * dx + dy * dy);
            int level = d < 9 ? 15 : std::max(0, 14 - (d - 9) / 3);
            level = std::max(level, 2 + y / 15);
            // Streaks of cloud drifting across the glow, thicker and thinner as they go.
            for (const int band : {9, 21, 33, 41}) {
                // Lower bands drift faster: 2, 3, 5 and 6 pixels a frame from top to bottom.
                const int half = valueNoise(x + frame * (band / 8 + 1), band, 12, 3) * 3 / 4096;
                if (std::abs(y - band) <= half)
                    level = level * 2 / 3;
            }
            // Comes after the glow and the clouds, so the ground covers both.
            if (y >= 48)
                level = 1;
            c.set(x, y, level * fade / 16);
        }
}

} // namespace

std::vector<uint8_t> drawAnimationFrame(int resource, int frame)
{
    // Must name exactly the scenes that loop over the quarter size; on the larger canvas they
    // would paint just its top left corner.
    const bool quarter = resource == 16 || resource == 17 || resource == 20;
    Canvas c(quarter ? kQuarterWidth : kHalfWidth, quarter ? kQuarterHeight : kHalfHeight);
    switch (resource) {
    case 0:
        moonrise(c, frame);
        break;
    case 11:
        spinningCube(c, frame);
        break;
    case 12:
        bouncingBall(c, frame);
        break;
    case 13:
        walker(c, frame);
        break;
    case 14:
        bird(c, frame);
        break;
    case 15:
        boat(c, frame);
        break;
    case 18:
        windmill(c, frame);
        break;
    case 19:
        gyroscope(c, frame);
        break;
    case 16:
        metaballs(c, frame);
        break;
    case 17:
        tunnel(c, frame);
        break;
    case 20:
        sunrise(c, frame);
        break;
    default:
        throw std::invalid_argument("resource " + std::to_string(resource) + " is no animation");
    }
    return packNibbles(c);
}

} // namespace show::tools
