/*
 * Checks the two stages that carry a point to the screen, a turn about one axis and the
 * projection, against exact integer results. A case builds its own variables and a transform over
 * them, writes the point into CurrentPoint, runs one stage and reads the result from the same
 * place. The rotation cases set the angle after the transform is built, so it has to be read at
 * the call.
 */
#include "vector/view_transform.h"

#include <gtest/gtest.h>

#include <memory>

namespace show::vector {
namespace {

struct Xyz {
    int32_t x, y, z;
};

enum class Axis { X, Y, Z };

// Outputs come from both inputs (the first output does not feed the second); products are
// shifted back by 11 toward minus infinity, and wrap in 32 bits.
TEST(Rotation, FollowsTheFixedPointRule)
{
    struct Case {
        const char* name;
        Axis axis;
        int32_t angle;
        Xyz in;
        Xyz out;
    };
    // For 32, an eighth of a turn, sine and cosine are both 1448 on a scale of 2048: 1000 * 1448
    // >> 11 = 707. If the new x fed the y formula, the (1000, 0) case would give 499 for y.
    const Case cases[] = {
        {"X by 0 keeps the point", Axis::X, 0, {123, -456, 789}, {123, -456, 789}},
        {"Y by 0 keeps the point", Axis::Y, 0, {123, -456, 789}, {123, -456, 789}},
        {"Z by 0 keeps the point", Axis::Z, 0, {123, -456, 789}, {123, -456, 789}},
        {"Z by 64 turns (1, 0) into (0, 1)", Axis::Z, 64, {1, 0, 9}, {0, 1, 9}},
        {"Z by 128 turns (1, 0) into (-1, 0)", Axis::Z, 128, {1, 0, 9}, {-1, 0, 9}},
        {"Z by 0 keeps (-1, 0): -2048 >> 11 is -1", Axis::Z, 0, {-1, 0, 0}, {-1, 0, 0}},
        {"Z by 32 of (-1, -1): -2896 >> 11 is -2", Axis::Z, 32, {-1, -1, 0}, {0, -2, 0}},
        {"Z by 32 uses both inputs for y", Axis::Z, 32, {1000, 0, 0}, {707, 707, 0}},
        {"X by 64 takes z to -y", Axis::X, 64, {5, 0, 100}, {5, -100, 0}},
        {"Y by 64 takes x to -z", Axis::Y, 64, {100, 7, 0}, {0, 7, -100}},
        // 2,000,000 x 2048 wraps to -198,967,296 in 32 bits; / 2048 = -97,152.
        {"products wrap in 32 bits", Axis::Z, 64, {2000000, 0, 0}, {0, -97152, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewVariables view;
        ViewTransform t(view);
        t.CurrentPoint.x = c.in.x;
        t.CurrentPoint.y = c.in.y;
        t.CurrentPoint.z = c.in.z;
        switch (c.axis) {
        case Axis::X:
            view.angleX.set(c.angle);
            t.rotateX();
            break;
        case Axis::Y:
            view.angleY.set(c.angle);
            t.rotateY();
            break;
        case Axis::Z:
            view.angleZ.set(c.angle);
            t.rotateZ();
            break;
        }
        EXPECT_EQ(t.CurrentPoint.x, c.out.x);
        EXPECT_EQ(t.CurrentPoint.y, c.out.y);
        EXPECT_EQ(t.CurrentPoint.z, c.out.z);
    }
}

// depth = z + viewDistance; divide x * 256 by depth + 600 (1 when that is 0) toward zero, add the
// shift, the centre and 1 more for a non-negative coordinate.
TEST(Projection, DividesTowardZeroAndAddsOneForNonNegative)
{
    struct Case {
        const char* name;
        int32_t shiftX, shiftY, viewDistance;
        Xyz in;
        int32_t screenX, screenY, depth;
    };
    // 600 gives 600 * 256 / 600 = 256, then 160 + 256 + 1 = 417. The extra 1 follows the sign of
    // the input, not of the quotient: x -1 divides to 0 yet gets none, while x 100 at z -700 gives
    // 25600 / -100 = -256 and still gets it, 160 - 256 + 1 = -95.
    const Case cases[] = {
        {"origin", 0, 0, 0, {0, 0, 0}, 161, 121, 0},
        {"-256 / 600 rounds to 0 and adds nothing", 0, 0, 0, {-1, -1, 0}, 160, 120, 0},
        {"600 to the right", 0, 0, 0, {600, 0, 0}, 417, 121, 0},
        {"depth -600 divides by 1", 0, 0, 0, {1, 0, -600}, 417, 121, -600},
        {"depth is stored without the 600", 0, 0, 15000, {0, 0, 100}, 161, 121, 15100},
        {"toward zero on both sides", 0, 0, 0, {-10, 10, 0}, 156, 125, 0},
        {"shifts are added", 240, -5, 0, {0, 0, 0}, 401, 116, 0},
        {"below -600 mirrors through the centre", 0, 0, 0, {100, 0, -700}, -95, 121, -700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewVariables view;
        view.shiftX.set(c.shiftX);
        view.shiftY.set(c.shiftY);
        view.viewDistance.set(c.viewDistance);
        ViewTransform t(view);
        t.CurrentPoint.x = c.in.x;
        t.CurrentPoint.y = c.in.y;
        t.CurrentPoint.z = c.in.z;
        t.projectPoint();
        // Results such as 417 and -95 lie off the screen; projection does not clip them.
        EXPECT_EQ(t.CurrentPoint.screenX, c.screenX);
        EXPECT_EQ(t.CurrentPoint.screenY, c.screenY);
        EXPECT_EQ(t.CurrentPoint.depth, c.depth);
    }
}

} // namespace
} // namespace show::vector
