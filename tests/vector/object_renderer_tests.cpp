#include "vector/object_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace show::vector {
namespace {

constexpr int kCentreX = 161; // where x = 0 projects with no shift
constexpr int kCentreY = 121;

// A model given vertex by vertex, for cases the five solids cannot isolate.
struct HandModel {
    std::vector<int32_t> X, Y, Z;
    std::vector<FaceVertices> faces;
    int32_t vertexCount = 0;

    ObjectModel model() const
    {
        return {vertexCount, static_cast<int32_t>(faces.size()), X, Y, Z, faces};
    }
};

struct Corner {
    int32_t x, y, z;
};
struct HandFace {
    std::array<Corner, 3> corners;
    Corner normal;
};

// Each face gets its own three vertices, numbered in face order.
HandModel handModel(const std::vector<HandFace>& faces)
{
    HandModel h;
    h.vertexCount = static_cast<int32_t>(3 * faces.size());
    for (const HandFace& f : faces) {
        const auto first = static_cast<int32_t>(h.X.size());
        for (const Corner& c : f.corners) {
            h.X.push_back(c.x);
            h.Y.push_back(c.y);
            h.Z.push_back(c.z);
        }
        h.faces.push_back({first, first + 1, first + 2});
    }
    for (const HandFace& f : faces) {
        h.X.push_back(f.normal.x);
        h.Y.push_back(f.normal.y);
        h.Z.push_back(f.normal.z);
    }
    return h;
}

class RendererTest : public ::testing::Test {
protected:
    void draw(const ObjectModel& m)
    {
        state->FrameBuffer.fill(0);
        renderer.loadModel(m);
        renderer.drawModel(m);
    }
    uint8_t pixel(int x, int y) const { return state->FrameBuffer[y * kScreenWidth + x]; }
    int painted() const
    {
        return static_cast<int>(std::count_if(state->FrameBuffer.begin(), state->FrameBuffer.end(),
                                              [](uint8_t v) { return v != 0; }));
    }

    std::unique_ptr<ShowState> state = std::make_unique<ShowState>();
    ObjectRenderer renderer{*state};
};

TEST(Shade, RisesWithSquaredDistanceAndStopsAt127)
{
    struct Case {
        const char* name;
        int32_t viewX, viewY, depth;
        int colour;
    };
    const Case cases[] = {
        {"at the eye", 0, 0, 0, 64},
        {"22,988 away: 528,448,144", 0, 0, 22988, 126},
        {"22,989 away: 528,494,121", 0, 0, 22989, 127},
        {"far beyond", 20000, 20000, 20000, 127},
        {"all three terms count", 2048, 2048, 2048, 65}, // 3 x 2^22 >> 23 = 1
        {"squares wrap in 32 bits", 65536, 0, 0, 64},    // 2^32 wraps to 0
        {"negative coordinates square alike", -2048, -2048, -2048, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shadeColour(c.viewX, c.viewY, c.depth), c.colour);
    }
    // No three squares sum to 528,482,303 (it is 7 mod 8), so the boundary is checked on D itself.
    EXPECT_EQ(shadeOfSquaredDistance(528482303u), 126);
    EXPECT_EQ(shadeOfSquaredDistance(528482304u), 127);
}

// The facing test keeps faces whose normal's product with their first vertex is >= 0: a face in
// the plane y = 0 is seen edge-on from the eye (product 0) and still painted, as one row.
TEST_F(RendererTest, FacingTestPaintsEdgeOnFaces)
{
    struct Case {
        const char* name;
        Corner normal;
        bool painted;
    };
    const Case cases[] = {
        {"edge-on, normal +y", {0, 6554, 0}, true},
        {"edge-on, normal -y", {0, -6554, 0}, true},
        {"turned toward the eye", {0, 0, 6554}, true},
        {"turned away", {0, 0, -6554}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HandModel h =
            handModel({{{{{-3000, 0, 10000}, {3000, 0, 10000}, {0, 0, 14000}}}, c.normal}});
        draw(h.model());
        EXPECT_EQ(renderer.visibleFaceCount, c.painted ? 1 : 0);
        EXPECT_EQ(pixel(kCentreX, kCentreY) != 0, c.painted);
        if (c.painted) {
            // x -3000 and 3000 at depth 10000 project to 160 - 72 = 88 and 160 + 72 + 1 = 233:
            // the one row 121 runs over 88..232.
            EXPECT_EQ(painted(), 145);
            EXPECT_NE(pixel(88, kCentreY), 0);
            EXPECT_NE(pixel(232, kCentreY), 0);
        }
    }
}

// Faces are painted far to near by the sum of their vertices' depths; among equal sums the one
// earlier in the face list comes out on top.
TEST_F(RendererTest, NearerOrEarlierFacesEndUpOnTop)
{
    const HandFace flat = {{{{-2000, -2000, 10000}, {2000, -2000, 10000}, {0, 2000, 10000}}},
                           {0, 0, 6554}};
    const HandFace tilted = {{{{-1000, -1000, 5000}, {2000, -2000, 10000}, {0, 3000, 15000}}},
                             {0, 0, 6554}};
    const HandFace near = {{{{-1000, -1000, 5000}, {1000, -1000, 5000}, {0, 1000, 5000}}},
                           {0, 0, 6554}};
    auto centreColour = [this](const std::vector<HandFace>& faces) {
        const HandModel h = handModel(faces);
        draw(h.model());
        return pixel(kCentreX, kCentreY);
    };
    const uint8_t flatAlone = centreColour({flat});
    const uint8_t tiltedAlone = centreColour({tilted});
    const uint8_t nearAlone = centreColour({near});
    ASSERT_NE(flatAlone, 0);
    ASSERT_NE(flatAlone, tiltedAlone); // equal keys: 30,000 each, different colours
    ASSERT_NE(flatAlone, nearAlone);

    struct Case {
        const char* name;
        std::vector<HandFace> faces;
        uint8_t expected;
    };
    const Case cases[] = {
        {"equal keys, flat first", {flat, tilted}, flatAlone},
        {"equal keys, tilted first", {tilted, flat}, tiltedAlone},
        {"nearer listed last", {flat, near}, nearAlone},
        {"nearer listed first", {near, flat}, nearAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centreColour(c.faces), c.expected);
        EXPECT_EQ(renderer.drawOrderCount, 2);
    }
}

// The sort only places keys strictly inside +-8,192,000; a face past them is left unpainted.
TEST_F(RendererTest, KeysPastTheBoundsAreNotPainted)
{
    state->view.viewDistance.set(3000000);
    draw(*objectModel(5));
    EXPECT_GT(renderer.visibleFaceCount, 0);
    EXPECT_EQ(renderer.drawOrderCount, 0);
    EXPECT_EQ(painted(), 0);
}

// A model past the capacities, or a face naming a vertex the model lacks, paints nothing.
TEST_F(RendererTest, MalformedModelsPaintNothing)
{
    HandModel tooMany = handModel(
        {{{{{-3000, -3000, 10000}, {3000, -3000, 10000}, {0, 3000, 10000}}}, {0, 0, 6554}}});
    tooMany.vertexCount = kMaxVertices + 1;
    HandModel badFace = handModel(
        {{{{{-3000, -3000, 10000}, {3000, -3000, 10000}, {0, 3000, 10000}}}, {0, 0, 6554}}});
    badFace.faces[0][2] = 3;
    struct Case {
        const char* name;
        const HandModel& model;
    };
    const Case cases[] = {{"more vertices than the capacity", tooMany},
                          {"face past the vertices", badFace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw(c.model.model());
        EXPECT_EQ(renderer.visibleFaceCount, 0);
        EXPECT_EQ(painted(), 0);
    }
}

// angleX 64, angleY 0: the outline stands upright facing the eye, +z up the screen, +x right,
// and the cap at y = 0 is the side turned toward the eye.
TEST_F(RendererTest, AngleX64StandsTheOutlineUpright)
{
    for (int n = 1; n <= kObjectCount; ++n) {
        SCOPED_TRACE("object " + std::to_string(n));
        state->view.angleX.set(64);
        state->view.angleY.set(0);
        state->view.viewDistance.set(15000);
        const ObjectModel& m = *objectModel(n);
        const ObjectOutline& o = *objectOutline(n);
        state->FrameBuffer.fill(0);
        renderer.loadObject(n);
        renderer.drawObject(n);
        for (std::size_t i = 0; i < o.points.size(); ++i) {
            const TransformedVertex& t = renderer.TransformedVertices[i];
            const OutlinePoint p = o.points[i];
            if (p.z != 0) {
                EXPECT_EQ(t.screenY<kCentreY, p.z> 0) << "point " << i;
            }
            if (p.x != 0) {
                EXPECT_EQ(t.screenX >= kCentreX, p.x > 0) << "point " << i;
            }
        }
        const int32_t capCount = m.faceCount - 2 * static_cast<int32_t>(o.points.size());
        const auto visible = std::span(renderer.VisibleFaces).first(renderer.visibleFaceCount);
        for (int32_t k = 0; k < capCount / 2; ++k)
            EXPECT_NE(std::find(visible.begin(), visible.end(), m.faces[k]), visible.end())
                << "face " << k;
        EXPECT_GT(painted(), 0);
    }
}

// At the scenes' distances every object paints, its keys stay inside the bounds, and the colours
// come from the grey ramp 64..127.
TEST_F(RendererTest, ObjectsPaintWithTheRampAtTheirDistances)
{
    constexpr int32_t Distances[kObjectCount] = {15000, 15000, 20000, 20000, 15000};
    for (int n = 1; n <= kObjectCount; ++n) {
        for (int32_t angle = 0; angle < 256; angle += 37) {
            SCOPED_TRACE("object " + std::to_string(n) + " angle " + std::to_string(angle));
            state->view.angleX.set(angle);
            state->view.angleY.set((angle * 3) & 0xFF);
            state->view.viewDistance.set(Distances[n - 1]);
            state->FrameBuffer.fill(0);
            renderer.loadObject(n);
            renderer.drawObject(n);
            EXPECT_GT(renderer.drawOrderCount, 0);
            EXPECT_EQ(renderer.drawOrderCount, renderer.visibleFaceCount);
            EXPECT_TRUE(std::all_of(state->FrameBuffer.begin(), state->FrameBuffer.end(),
                                    [](uint8_t v) { return v == 0 || (v >= 64 && v <= 127); }));
            EXPECT_GT(painted(), 0);
        }
    }
}

} // namespace
} // namespace show::vector
