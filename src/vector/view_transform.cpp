#include "vector/view_transform.h"

#include "vector/fixed_point.h"
#include "vector/trig_tables.h"

namespace show::vector {

namespace {

constexpr int32_t kEyeDistance = 600; // added to depth before the divide
constexpr int32_t kCentreX = 160;
constexpr int32_t kCentreY = 120;

struct SinCos {
    int32_t s;
    int32_t c;
};

// Writers keep angles in 0..255; the mask keeps the lookup inside the tables all the same.
SinCos angleTerms(const Shared<int32_t>& angle)
{
    const auto a = static_cast<std::size_t>(angle.get() & 0xFF);
    return {SinTable[a], CosTable[a]};
}

} // namespace

ViewTransform::ViewTransform(const ViewVariables& v) : view(v) {}

// 2048 = 1.0 in the tables, so each combined product is shifted back by 11 (toward minus
// infinity: -1 >> 11 stays -1).
void ViewTransform::rotateX()
{
    const auto [s, c] = angleTerms(view.angleX);
    const int32_t y = CurrentPoint.y;
    const int32_t z = CurrentPoint.z;
    CurrentPoint.y = sub32(mul32(y, c), mul32(z, s)) >> 11;
    CurrentPoint.z = add32(mul32(y, s), mul32(z, c)) >> 11;
}

void ViewTransform::rotateY()
{
    const auto [s, c] = angleTerms(view.angleY);
    const int32_t x = CurrentPoint.x;
    const int32_t z = CurrentPoint.z;
    CurrentPoint.x = add32(mul32(x, c), mul32(z, s)) >> 11;
    CurrentPoint.z = sub32(mul32(z, c), mul32(x, s)) >> 11;
}

void ViewTransform::rotateZ()
{
    const auto [s, c] = angleTerms(view.angleZ);
    const int32_t x = CurrentPoint.x;
    const int32_t y = CurrentPoint.y;
    CurrentPoint.x = sub32(mul32(x, c), mul32(y, s)) >> 11;
    CurrentPoint.y = add32(mul32(x, s), mul32(y, c)) >> 11;
}

void ViewTransform::projectPoint()
{
    auto& p = CurrentPoint;
    p.depth = add32(p.z, view.viewDistance.get());
    int32_t d = add32(p.depth, kEyeDistance);
    if (d == 0)
        d = 1;
    // The extra 1 looks at the coordinate itself, not at the quotient.
    p.screenX =
        add32(add32(div32(mul32(p.x, 256), d), view.shiftX.get()), kCentreX + (p.x >= 0 ? 1 : 0));
    p.screenY =
        add32(add32(div32(mul32(p.y, 256), d), view.shiftY.get()), kCentreY + (p.y >= 0 ? 1 : 0));
}

} // namespace show::vector
