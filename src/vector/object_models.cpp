/*
 * Turns five flat outlines into closed triangle solids during constant evaluation and hands them
 * out by number. Each outline goes through triangulateCap, which joins a hole to the outer loop by
 * way of capPolygon and then clips ears; extrude places that cap at both ends, adds the side walls
 * and computes one normal per face. The finished arrays have static storage, and the lookup
 * functions at the end return pointers into tables of spans over them. A throw reached on the way
 * is not a constant expression, so a bad outline stops the build instead of failing at run time.
 */
#include "vector/object_models.h"

namespace show::vector {

namespace {

// ---- The outlines (x to the right, z up; outer loops clockwise, holes counter-clockwise).

// Object 1: a C, the outer arc from its lower end round to its upper end, then the inner arc.
constexpr std::array<OutlinePoint, 38> LetterC = {{
    {4078, -4634},  {3089, -5676},  {1937, -6331},  {700, -6554},  {-537, -6331}, {-1689, -5676},
    {-2679, -4634}, {-3438, -3277}, {-3915, -1696}, {-4078, 0},    {-3915, 1696}, {-3438, 3277},
    {-2679, 4634},  {-1689, 5676},  {-537, 6331},   {700, 6554},   {1937, 6331},  {3089, 5676},
    {4078, 4634},   {2735, 3291},   {2139, 4030},   {1445, 4495},  {700, 4654},   {-45, 4495},
    {-739, 4030},   {-1335, 3291},  {-1792, 2327},  {-2080, 1205}, {-2178, 0},    {-2080, -1205},
    {-1792, -2327}, {-1335, -3291}, {-739, -4030},  {-45, -4495},  {700, -4654},  {1445, -4495},
    {2139, -4030},  {2735, -3291},
}};

// Object 2: an O, two ellipses of 24 points each, 15 degrees apart.
constexpr std::array<OutlinePoint, 48> LetterO = {{
    {0, 6554},  {1365, 6331},   {2637, 5676},   {3729, 4634},   {4567, 3277},   {5094, 1696},
    {5274, 0},  {5094, -1696},  {4567, -3277},  {3729, -4634},  {2637, -5676},  {1365, -6331},
    {0, -6554}, {-1365, -6331}, {-2637, -5676}, {-3729, -4634}, {-4567, -3277}, {-5094, -1696},
    {-5274, 0}, {-5094, 1696},  {-4567, 3277},  {-3729, 4634},  {-2637, 5676},  {-1365, 6331},
    {0, 4380},  {-802, 4231},   {-1550, 3793},  {-2192, 3097},  {-2685, 2190},  {-2994, 1134},
    {-3100, 0}, {-2994, -1134}, {-2685, -2190}, {-2192, -3097}, {-1550, -3793}, {-802, -4231},
    {0, -4380}, {802, -4231},   {1550, -3793},  {2192, -3097},  {2685, -2190},  {2994, -1134},
    {3100, 0},  {2994, 1134},   {2685, 2190},   {2192, 3097},   {1550, 3793},   {802, 4231},
}};

// Object 3: a wide U, down the inside of the left stroke, round the inner bow, up and back
// round the outer bow.
constexpr std::array<OutlinePoint, 19> LetterU = {{
    {-6554, 5669},  {-3954, 5669},  {-3954, -1000}, {-3424, -2135}, {-1977, -2965},
    {0, -3269},     {1977, -2965},  {3424, -2135},  {3954, -1000},  {3954, 5669},
    {6554, 5669},   {6554, -1000},  {5905, -3078},  {4086, -4744},  {1458, -5669},
    {-1458, -5669}, {-4086, -4744}, {-5905, -3078}, {-6554, -1000},
}};

// Object 4: an A, its legs parallel-sided, with a triangular hole above the crossbar.
constexpr std::array<OutlinePoint, 11> LetterA = {{
    {-900, 6554},
    {900, 6554},
    {5626, -6554},
    {3300, -6554},
    {2019, -3000},
    {-2019, -3000},
    {-3300, -6554},
    {-5626, -6554},
    {0, 2599},
    {-1298, -1000},
    {1298, -1000},
}};

// Object 5: the cross, an upright bar x -698..591 and a crossbar z 2686..3975.
constexpr std::array<OutlinePoint, 12> Cross = {{
    {-698, 6554},
    {591, 6554},
    {591, 3975},
    {3599, 3975},
    {3599, 2686},
    {591, 2686},
    {591, -6554},
    {-698, -6554},
    {-698, 2686},
    {-3599, 2686},
    {-3599, 3975},
    {-698, 3975},
}};

// ---- Building a solid from an outline, at compile time.

constexpr int64_t cross2(OutlinePoint o, OutlinePoint a, OutlinePoint b)
{
    // Negative when b lies to the right of the direction o to a, so a clockwise corner gives a
    // negative value; zero means the three points are collinear. The differences are taken in 32
    // bits and only the products in 64, which suits coordinates within 6554 of zero.
    return int64_t{a.x - o.x} * (b.z - o.z) - int64_t{a.z - o.z} * (b.x - o.x);
}

constexpr bool samePlace(OutlinePoint a, OutlinePoint b)
{
    return a.x == b.x && a.z == b.z;
}

// Reduces a cross product to -1, 0 or 1, so that segmentsTouch can multiply two of them in an int
// without overflow.
constexpr int sign(int64_t v)
{
    return (v > 0) - (v < 0);
}

// A collinear point is on the segment exactly when it lies within the segment's bounding box; both
// end points count.
constexpr bool onSegment(OutlinePoint a, OutlinePoint b, OutlinePoint p)
{
    return cross2(a, b, p) == 0 && (a.x < b.x ? a.x : b.x) <= p.x &&
           p.x <= (a.x < b.x ? b.x : a.x) && (a.z < b.z ? a.z : b.z) <= p.z &&
           p.z <= (a.z < b.z ? b.z : a.z);
}

// Closed segments p1-p2 and q1-q2 share a point.
constexpr bool segmentsTouch(OutlinePoint p1, OutlinePoint p2, OutlinePoint q1, OutlinePoint q2)
{
    const int d1 = sign(cross2(q1, q2, p1));
    const int d2 = sign(cross2(q1, q2, p2));
    const int d3 = sign(cross2(p1, p2, q1));
    const int d4 = sign(cross2(p1, p2, q2));
    // Strictly opposite signs on both sides mean a proper crossing. A zero sign, where an end
    // point is collinear with the other segment, drops to the point tests below.
    if (d1 * d2 < 0 && d3 * d4 < 0)
        return true;
    return onSegment(q1, q2, p1) || onSegment(q1, q2, p2) || onSegment(p1, p2, q1) ||
           onSegment(p1, p2, q2);
}

// Steps within the loop that i belongs to, never from one loop to the other. With 8 outer points
// of 11, 7 goes back to 0 and 10 goes back to 8.
template <std::size_t N>
constexpr std::size_t nextInLoop(std::size_t i, std::size_t outerCount)
{
    if (i < outerCount)
        return i + 1 == outerCount ? 0 : i + 1;
    return i + 1 == N ? outerCount : i + 1;
}

// The cap as a weakly simple polygon: the hole's rightmost point is joined to the nearest outer
// point that it sees (one always exists), and the joining segment is walked both ways.
template <std::size_t N>
struct CapPolygon {
    // Holds indices into the outline, not coordinates. The two ends of the bridge appear twice,
    // hence the two extra places.
    std::array<std::size_t, N + 2> points{};
    std::size_t count = 0;
};

template <std::size_t N>
constexpr CapPolygon<N> capPolygon(const std::array<OutlinePoint, N>& p, std::size_t outerCount)
{
    CapPolygon<N> polygon;
    // An outer count equal to N means there is no hole, and the outline is already the polygon.
    if (outerCount == N) {
        for (std::size_t i = 0; i < N; ++i)
            polygon.points[polygon.count++] = i;
        return polygon;
    }
    std::size_t bestHole = outerCount;
    for (std::size_t h = outerCount; h < N; ++h)
        if (p[h].x > p[bestHole].x)
            bestHole = h;
    const std::size_t h = bestHole;
    std::size_t bestOuter = N;
    int64_t bestLength = 0;
    for (std::size_t o = 0; o < outerCount; ++o) {
        const int64_t dx = p[h].x - p[o].x;
        const int64_t dz = p[h].z - p[o].z;
        // The cheap length test comes before the scan over the edges. On equal lengths the outer
        // point with the lower index stays.
        if (bestOuter != N && dx * dx + dz * dz >= bestLength)
            continue;
        bool clear = true;
        for (std::size_t e = 0; e < N && clear; ++e) {
            const std::size_t f = nextInLoop<N>(e, outerCount);
            // An edge that shares an end with the candidate bridge touches it there by definition,
            // so segmentsTouch would reject every candidate. Such an edge blocks only if its other
            // end lies on the bridge.
            if (e == o || f == o || e == h || f == h) {
                const std::size_t far = (e == o || e == h) ? f : e;
                clear = !onSegment(p[o], p[h], p[far]);
                continue;
            }
            clear = !segmentsTouch(p[o], p[h], p[e], p[f]);
        }
        if (clear) {
            bestOuter = o;
            bestLength = dx * dx + dz * dz;
        }
    }
    if (bestOuter == N)
        throw "no bridge from the outer loop to the hole";
    // Splices the hole in after bestOuter. For the A, hole point 10 is joined to outer point 4,
    // giving 0 1 2 3 4, 10 8 9 10, 4 5 6 7: 13 entries for 11 points. The hole's opposite winding
    // keeps the solid part on the same side all the way round.
    for (std::size_t i = 0; i <= bestOuter; ++i)
        polygon.points[polygon.count++] = i;
    std::size_t walk = bestHole;
    do {
        polygon.points[polygon.count++] = walk;
        walk = nextInLoop<N>(walk, outerCount);
    } while (walk != bestHole);
    polygon.points[polygon.count++] = bestHole;
    for (std::size_t i = bestOuter; i < outerCount; ++i)
        polygon.points[polygon.count++] = i;
    return polygon;
}

// Closed triangle test for a clockwise triangle.
constexpr bool insideOrOn(OutlinePoint a, OutlinePoint b, OutlinePoint c, OutlinePoint p)
{
    return cross2(a, b, p) <= 0 && cross2(b, c, p) <= 0 && cross2(c, a, p) <= 0;
}

// N entries cover the case with a hole. Without one only the first N - 2 are filled, and extrude
// reads no further than that.
template <std::size_t N>
using CapTriangles = std::array<FaceVertices, N>;

// Ear clipping of the clockwise cap polygon: n - 2 triangles, or n with a hole (its two extra
// bridge points). Every triangle is clockwise and has a non-zero area.
template <std::size_t N>
constexpr CapTriangles<N> triangulateCap(const std::array<OutlinePoint, N>& p,
                                         std::size_t outerCount)
{
    CapPolygon<N> ring = capPolygon(p, outerCount);
    CapTriangles<N> triangles{};
    std::size_t made = 0;
    while (ring.count >= 3) {
        const std::size_t m = ring.count;
        std::size_t ear = m;
        for (std::size_t k = 0; k < m && ear == m; ++k) {
            const OutlinePoint a = p[ring.points[(k + m - 1) % m]];
            const OutlinePoint b = p[ring.points[k]];
            const OutlinePoint c = p[ring.points[(k + 1) % m]];
            // Skips reflex corners, and collinear ones too, since those would give a triangle
            // without area.
            if (cross2(a, b, c) >= 0)
                continue;
            bool empty = true;
            for (std::size_t q = 0; q < m && empty; ++q) {
                const OutlinePoint t = p[ring.points[q]];
                // Compares places rather than indices because a bridge point is in the ring twice;
                // its twin would otherwise lie on the triangle's border and block the ear.
                if (samePlace(t, a) || samePlace(t, b) || samePlace(t, c))
                    continue;
                empty = !insideOrOn(a, b, c, t);
            }
            if (empty)
                ear = k;
        }
        if (ear == m)
            throw "cap has no ear";
        triangles[made++] = {static_cast<int32_t>(ring.points[(ear + m - 1) % m]),
                             static_cast<int32_t>(ring.points[ear]),
                             static_cast<int32_t>(ring.points[(ear + 1) % m])};
        // Cutting the ear removes just its tip; both neighbours stay in the ring. A ring of m
        // points therefore yields m - 2 triangles, 13 giving 11 for the A.
        for (std::size_t k = ear; k + 1 < m; ++k)
            ring.points[k] = ring.points[k + 1];
        --ring.count;
        if (ring.count == 2)
            break;
    }
    if (made != (outerCount == N ? N - 2 : N))
        throw "cap triangle count";
    return triangles;
}

// Newton's iteration, written out because std::sqrt is not constexpr in C++20. The start is not
// below the root; each step roughly halves r while it is far above, then converges quickly, well
// within 200 steps for the values extrude passes.
constexpr double squareRoot(double v)
{
    double r = v > 1 ? v : 1;
    for (int i = 0; i < 200; ++i)
        r = 0.5 * (r + v / r);
    return r;
}

// Halves round away from zero, -2.5 to -3, so opposite directions give exactly opposite normals.
constexpr int32_t roundNearest(double v)
{
    return v >= 0 ? static_cast<int32_t>(v + 0.5) : -static_cast<int32_t>(-v + 0.5);
}

template <std::size_t N, std::size_t F>
struct ModelData {
    // Each coordinate array holds V vertices followed by F normals; the normal of face k is at V +
    // k.
    static constexpr std::size_t V = 2 * N;
    std::array<int32_t, V + F> X{};
    std::array<int32_t, V + F> Y{};
    std::array<int32_t, V + F> Z{};
    std::array<FaceVertices, F> faces{};
};

template <std::size_t N, std::size_t F>
constexpr ModelData<N, F> extrude(const std::array<OutlinePoint, N>& p, std::size_t outerCount,
                                  int32_t h, const CapTriangles<N>& cap)
{
    constexpr std::size_t V = 2 * N;
    const std::size_t capCount = outerCount == N ? N - 2 : N;
    // F has to be spelled out by the caller because it sizes the arrays. The C needs 2 * 36 cap
    // triangles and 2 * 38 side triangles, 148 in all.
    if (F != 2 * capCount + 2 * N)
        throw "face count";
    ModelData<N, F> m;
    for (std::size_t i = 0; i < N; ++i) {
        // Point i becomes vertex i at y = 0 and vertex N + i at y = h, so adding n to an index
        // moves it to the other cap.
        m.X[i] = m.X[N + i] = p[i].x;
        m.Y[i] = 0;
        m.Y[N + i] = h;
        m.Z[i] = m.Z[N + i] = p[i].z;
    }
    std::size_t f = 0;
    const auto n = static_cast<int32_t>(N);
    // Cap y = 0 faces -y: its triangles turn the other way round from the outline's.
    for (std::size_t t = 0; t < capCount; ++t)
        m.faces[f++] = {cap[t][0], cap[t][2], cap[t][1]};
    for (std::size_t i = 0; i < N; ++i) {
        const auto a = static_cast<int32_t>(i);
        const auto b = static_cast<int32_t>(nextInLoop<N>(i, outerCount));
        // Two triangles per wall, wound to face outward on a clockwise outer loop and, through the
        // reversed winding, into the opening on a hole. The cross's first edge runs 1289 to the
        // right at z 6554, so the product points to +z and the stored normal is (0, 0, -6554).
        m.faces[f++] = {a, b, n + b};
        m.faces[f++] = {a, n + b, n + a};
    }
    for (std::size_t t = 0; t < capCount; ++t)
        m.faces[f++] = {n + cap[t][0], n + cap[t][1], n + cap[t][2]};
    // (B - A) x (C - A) points out of the solid; the stored normal is its opposite.
    for (std::size_t k = 0; k < F; ++k) {
        const auto [a, b, c] = m.faces[k];
        const int64_t ux = m.X[b] - m.X[a], uy = m.Y[b] - m.Y[a], uz = m.Z[b] - m.Z[a];
        const int64_t vx = m.X[c] - m.X[a], vy = m.Y[c] - m.Y[a], vz = m.Z[c] - m.Z[a];
        // The products are exact in 64-bit integers; floating point enters only for the scaling to
        // kNormalLength.
        const double cx = static_cast<double>(uy * vz - uz * vy);
        const double cy = static_cast<double>(uz * vx - ux * vz);
        const double cz = static_cast<double>(ux * vy - uy * vx);
        const double length = squareRoot(cx * cx + cy * cy + cz * cz);
        if (length == 0)
            throw "degenerate face";
        m.X[V + k] = roundNearest(-kNormalLength * cx / length);
        m.Y[V + k] = roundNearest(-kNormalLength * cy / length);
        m.Z[V + k] = roundNearest(-kNormalLength * cz / length);
    }
    return m;
}

constexpr auto CapC = triangulateCap(LetterC, 38);
constexpr auto CapO = triangulateCap(LetterO, 24);
constexpr auto CapU = triangulateCap(LetterU, 19);
constexpr auto CapA = triangulateCap(LetterA, 8);
constexpr auto CapCross = triangulateCap(Cross, 12);

// Thickness h and face counts as the scenes need them.
constexpr auto ModelC = extrude<38, 148>(LetterC, 38, 6105, CapC);
constexpr auto ModelO = extrude<48, 192>(LetterO, 24, 2653, CapO);
constexpr auto ModelU = extrude<19, 72>(LetterU, 19, 2378, CapU);
constexpr auto ModelA = extrude<11, 44>(LetterA, 8, 2749, CapA);
constexpr auto ModelCross = extrude<12, 44>(Cross, 12, 978, CapCross);

// The spans refer to m's arrays without copying them, so m must outlive the result; the models
// passed here have static storage.
template <std::size_t N, std::size_t F>
constexpr ObjectModel view(const ModelData<N, F>& m)
{
    return {.vertexCount = static_cast<int32_t>(2 * N),
            .faceCount = static_cast<int32_t>(F),
            .X = m.X,
            .Y = m.Y,
            .Z = m.Z,
            .faces = m.faces};
}

// Position n - 1 holds object n, and the outline and name tables must keep the same order.
constexpr std::array<ObjectModel, kObjectCount> ObjectModels = {
    view(ModelC), view(ModelO), view(ModelU), view(ModelA), view(ModelCross),
};
static_assert(ObjectModels[0].vertexCount == 76 && ObjectModels[0].faceCount == 148);
static_assert(ObjectModels[4].vertexCount == 24 && ObjectModels[4].faceCount == 44);
// Guards the direction of the normals: outward on this cap is -y, so the inward one is +6554.
// Index 24 is the first place after the cross's 24 vertices.
static_assert(ModelCross.Y[24] == kNormalLength); // the first face, on the cap at y = 0

// Outer counts and thicknesses repeat the arguments given to extrude, and nothing here compares
// them, so a change has to be made in both places.
constexpr std::array<ObjectOutline, kObjectCount> ObjectOutlines = {{
    {LetterC, 38, 6105},
    {LetterO, 24, 2653},
    {LetterU, 19, 2378},
    {LetterA, 8, 2749},
    {Cross, 12, 978},
}};

constexpr std::array<std::string_view, kObjectCount> ObjectNames = {
    "Letter C", "Letter O", "Letter U", "Letter A", "Cross",
};

} // namespace

// The range test comes before the subtraction and cast, so 0 or a negative n never becomes a huge
// index. The pointer stays valid for the whole run and is not the caller's to free.
const ObjectModel* objectModel(int n)
{
    return n >= 1 && n <= kObjectCount ? &ObjectModels[static_cast<std::size_t>(n - 1)] : nullptr;
}

const ObjectOutline* objectOutline(int n)
{
    return n >= 1 && n <= kObjectCount ? &ObjectOutlines[static_cast<std::size_t>(n - 1)] : nullptr;
}

std::string_view objectName(int n)
{
    return n >= 1 && n <= kObjectCount ? ObjectNames[static_cast<std::size_t>(n - 1)] : "";
}

} // namespace show::vector
