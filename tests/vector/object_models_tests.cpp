/*
 * Checks the tables of five extruded solids against their outlines and against geometry worked out
 * here. An outline is a flat loop in x and z, with a second loop where the solid has a hole, and
 * the model repeats its points at y = 0 and at y = thickness. The tests go from sizes and
 * coordinates to face order, then to the closed surface and finally to the normals. Later tests
 * dereference the lookups unchecked and index by the counts that the first test establishes.
 */
#include "vector/object_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace show::vector {
namespace {

// The solids as the object scenes need them.
struct ModelRow {
    int object;
    // Points of both loops together. Where outerPoints is smaller, the rest form the hole: object
    // 4 has 8 outer points and a hole of 3.
    std::size_t outlinePoints;
    std::size_t outerPoints;
    // Both follow from the n outline points: 2n vertices, and 4n - 4 faces without a hole or 4n
    // with one. Object 5 has 12 points, so 24 and 44; object 2 has 48, so 96 and 192.
    int32_t vertices, faces, thickness;
    int32_t xMin, xMax, zMin, zMax;
};
constexpr ModelRow Rows[kObjectCount] = {
    {1, 38, 38, 76, 148, 6105, -4078, 4078, -6554, 6554},
    {2, 48, 24, 96, 192, 2653, -5274, 5274, -6554, 6554},
    {3, 19, 19, 38, 72, 2378, -6554, 6554, -5669, 5669},
    {4, 11, 8, 22, 44, 2749, -5626, 5626, -6554, 6554},
    {5, 12, 12, 24, 44, 978, -3599, 3599, -6554, 6554},
};

struct Vec {
    double x, y, z;
};

Vec vertexOf(const ObjectModel& m, int32_t i)
{
    return {double(m.X[i]), double(m.Y[i]), double(m.Z[i])};
}

Vec normalOf(const ObjectModel& m, int32_t face)
{
    // Normals sit behind the vertices in the same three arrays, one per face: for object 5, face 0
    // has its normal at index 24.
    const int32_t i = m.vertexCount + face;
    return {double(m.X[i]), double(m.Y[i]), double(m.Z[i])};
}

// Each loop closes on itself, so the outer loop never runs on into the hole. In object 4, point 7
// leads back to 0 and point 10 back to 8.
std::size_t nextInLoop(const ObjectOutline& o, std::size_t i)
{
    if (i < o.outerCount)
        return i + 1 == o.outerCount ? 0 : i + 1;
    return i + 1 == o.points.size() ? o.outerCount : i + 1;
}

// Even-odd test over both loops of the outline, then the extrusion's y range.
bool insideSolid(const ObjectOutline& o, Vec p)
{
    if (p.y <= 0 || p.y >= o.thickness)
        return false;
    bool inside = false;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const auto a = o.points[i];
        const auto b = o.points[nextInLoop(o, i)];
        // Counts edges crossed by a ray toward +x. The comparison is strict at one end only, so a
        // corner level with p is not counted twice where the outline passes through it; it also
        // skips level edges, which keeps the division below from dividing by zero. A point in the
        // hole crosses both loops and comes out even.
        if ((a.z > p.z) != (b.z > p.z)) {
            const double x = a.x + (p.z - a.z) * (b.x - a.x) / double(b.z - a.z);
            if (p.x < x)
                inside = !inside;
        }
    }
    return inside;
}

// Twice the signed area of the outline's region (clockwise outer loops count negative).
int64_t outlineArea2(const ObjectOutline& o)
{
    // Summed in 64 bits, as single products reach about 43 million. The hole turns the other way
    // from the outer loop, so its area is taken off without a special case.
    int64_t sum = 0;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        const auto a = o.points[i];
        const auto b = o.points[nextInLoop(o, i)];
        sum += int64_t{a.x} * b.z - int64_t{b.x} * a.z;
    }
    return sum;
}

TEST(ObjectModels, MatchTheirRowOfTheTable)
{
    for (const auto& row : Rows) {
        SCOPED_TRACE("object " + std::to_string(row.object));
        const ObjectModel* m = objectModel(row.object);
        const ObjectOutline* o = objectOutline(row.object);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->points.size(), row.outlinePoints);
        EXPECT_EQ(o->outerCount, row.outerPoints);
        EXPECT_EQ(o->thickness, row.thickness);
        EXPECT_EQ(m->vertexCount, row.vertices);
        EXPECT_EQ(m->faceCount, row.faces);
        const auto blocks = static_cast<std::size_t>(row.vertices + row.faces);
        // The sizes are asserted, not just expected, because the loops below index the arrays by
        // them.
        ASSERT_EQ(m->X.size(), blocks);
        ASSERT_EQ(m->Y.size(), blocks);
        ASSERT_EQ(m->Z.size(), blocks);
        ASSERT_EQ(m->faces.size(), static_cast<std::size_t>(row.faces));
        const auto n = static_cast<int32_t>(o->points.size());
        // The bottom ring comes first and the top ring repeats it in the same order, so vertex n +
        // i stands straight above vertex i.
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(m->X[i], o->points[i].x);
            EXPECT_EQ(m->Z[i], o->points[i].z);
            EXPECT_EQ(m->Y[i], 0);
            EXPECT_EQ(m->X[n + i], o->points[i].x);
            EXPECT_EQ(m->Z[n + i], o->points[i].z);
            EXPECT_EQ(m->Y[n + i], row.thickness);
        }
        // The normals must be left out of the extremes: their components can reach 6554, well past
        // object 5's x range of 3599.
        const auto xs = m->X.first(static_cast<std::size_t>(row.vertices));
        const auto zs = m->Z.first(static_cast<std::size_t>(row.vertices));
        EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), row.xMin);
        EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), row.xMax);
        EXPECT_EQ(*std::min_element(zs.begin(), zs.end()), row.zMin);
        EXPECT_EQ(*std::max_element(zs.begin(), zs.end()), row.zMax);
        // Outer loops clockwise, holes counter-clockwise (x right, z up): the region's area is
        // negative in the shoelace sum.
        EXPECT_LT(outlineArea2(*o), 0);
    }
}

// Cap y = 0 first, then two side triangles per outline edge in loop order, then cap y = h;
// the caps' triangles cover the outline's area exactly.
TEST(ObjectModels, FacesComeInTheStatedOrder)
{
    for (const auto& row : Rows) {
        SCOPED_TRACE("object " + std::to_string(row.object));
        const ObjectModel& m = *objectModel(row.object);
        const ObjectOutline& o = *objectOutline(row.object);
        const auto n = static_cast<int32_t>(o.points.size());
        // A simple polygon of n points splits into n - 2 triangles, and a hole adds two more.
        // Object 5 has 10 + 24 + 10 = 44 faces, object 4 has 11 + 22 + 11 = 44.
        const int32_t capCount = o.outerCount == o.points.size() ? n - 2 : n;
        ASSERT_EQ(m.faceCount, 2 * capCount + 2 * n);
        int64_t bottomArea2 = 0;
        int64_t topArea2 = 0;
        // Twice the signed area in the x, z plane, with the same sign convention as outlineArea2:
        // counter-clockwise is positive with x right and z up.
        auto area2 = [&m](const FaceVertices& f) {
            return (int64_t{m.X[f[1]]} - m.X[f[0]]) * (m.Z[f[2]] - m.Z[f[0]]) -
                   (int64_t{m.Z[f[1]]} - m.Z[f[0]]) * (m.X[f[2]] - m.X[f[0]]);
        };
        for (int32_t k = 0; k < capCount; ++k) {
            const FaceVertices& bottom = m.faces[k];
            const FaceVertices& top = m.faces[capCount + 2 * n + k];
            for (int c = 0; c < 3; ++c) {
                EXPECT_LT(bottom[c], n) << "face " << k;
                EXPECT_GE(top[c], n) << "face " << capCount + 2 * n + k;
            }
            // The sign is checked per triangle because in the totals alone a flipped triangle
            // could cancel against an overlap.
            EXPECT_GT(area2(bottom), 0) << "bottom cap triangles turn against the outline";
            EXPECT_LT(area2(top), 0) << "top cap triangles turn with the outline";
            bottomArea2 += area2(bottom);
            topArea2 += area2(top);
        }
        EXPECT_EQ(topArea2, outlineArea2(o));
        EXPECT_EQ(bottomArea2, -outlineArea2(o));
        for (int32_t i = 0; i < n; ++i) {
            const auto j = static_cast<int32_t>(nextInLoop(o, static_cast<std::size_t>(i)));
            // The two triangles share the diagonal from i to n + j. For object 5 the last edge, 11
            // to 0, gives {11, 0, 12} and {11, 12, 23} as faces 32 and 33.
            const FaceVertices first = {i, j, n + j};
            const FaceVertices second = {i, n + j, n + i};
            EXPECT_EQ(m.faces[capCount + 2 * i], first) << "edge " << i;
            EXPECT_EQ(m.faces[capCount + 2 * i + 1], second) << "edge " << i;
        }
    }
}

// A closed, consistently turned surface: every directed edge once, and its reverse once.
TEST(ObjectModels, EveryEdgeIsSharedByExactlyTwoFaces)
{
    for (const auto& row : Rows) {
        SCOPED_TRACE("object " + std::to_string(row.object));
        const ObjectModel& m = *objectModel(row.object);
        std::map<std::pair<int32_t, int32_t>, int> directed;
        // The map has to be complete before the check, since an edge's reverse may belong to a
        // later face. Object 5's 44 faces give 132 directed edges, which pair up into 66.
        for (const FaceVertices& f : m.faces)
            for (int c = 0; c < 3; ++c)
                ++directed[{f[c], f[(c + 1) % 3]}];
        for (const auto& [edge, count] : directed) {
            // A count of 2 would mean two faces run along the edge in the same direction, so one
            // of them is turned the wrong way.
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            const auto reverse = directed.find({edge.second, edge.first});
            // Asserted because the next line dereferences the iterator.
            ASSERT_NE(reverse, directed.end()) << edge.first << "-" << edge.second;
            EXPECT_EQ(reverse->second, 1);
        }
    }
}

// Each normal has length 6554 give or take the rounding of its components, stands square on its
// face and points into the solid: a step along it from the face's centre lands inside, a step
// against it outside.
TEST(ObjectModels, NormalsHaveLength6554AndPointInward)
{
    for (const auto& row : Rows) {
        SCOPED_TRACE("object " + std::to_string(row.object));
        const ObjectModel& m = *objectModel(row.object);
        const ObjectOutline& o = *objectOutline(row.object);
        for (int32_t k = 0; k < m.faceCount; ++k) {
            SCOPED_TRACE("face " + std::to_string(k));
            const Vec nv = normalOf(m, k);
            const double length = std::sqrt(nv.x * nv.x + nv.y * nv.y + nv.z * nv.z);
            EXPECT_NEAR(length, kNormalLength, 0.87); // sqrt(3) / 2: each component within 0.5
            const Vec a = vertexOf(m, m.faces[k][0]);
            const Vec b = vertexOf(m, m.faces[k][1]);
            const Vec c = vertexOf(m, m.faces[k][2]);
            // Two edges from one corner span the face's plane, so a normal square on both is
            // square on the face.
            for (const Vec& e :
                 {Vec{b.x - a.x, b.y - a.y, b.z - a.z}, Vec{c.x - a.x, c.y - a.y, c.z - a.z}}) {
                const double edgeLength = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
                // The exact normal would give 0. Rounding moves it by at most 0.87, and the
                // product with an edge can then be off by no more than that times the edge's
                // length.
                EXPECT_LE(std::abs(nv.x * e.x + nv.y * e.y + nv.z * e.z), 0.87 * edgeLength);
            }
            const Vec centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3,
                                (a.z + b.z + c.z) / 3};
            // The centre lies on the surface itself, so one unit is enough to leave it either way:
            // on the cap at y = 0 the two points have y = 1 and y = -1, and insideSolid accepts
            // only the first.
            const double s = 1.0 / kNormalLength; // one unit along the normal
            EXPECT_TRUE(
                insideSolid(o, {centre.x + nv.x * s, centre.y + nv.y * s, centre.z + nv.z * s}));
            EXPECT_FALSE(
                insideSolid(o, {centre.x - nv.x * s, centre.y - nv.y * s, centre.z - nv.z * s}));
        }
    }
}

TEST(ObjectModels, OnlyObjectsOneToFiveExist)
{
    // 0 and 6 are the numbers just outside the range at either end.
    EXPECT_EQ(objectModel(0), nullptr);
    EXPECT_EQ(objectModel(6), nullptr);
    EXPECT_EQ(objectOutline(0), nullptr);
    EXPECT_NE(objectModel(5), nullptr);
}

} // namespace
} // namespace show::vector
