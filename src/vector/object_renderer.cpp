#include "vector/object_renderer.h"

#include "vector/fixed_point.h"

#include <algorithm>

namespace show::vector {

namespace {

// Within the capacities and with blocks as long as the counts say; anything else draws nothing.
bool fitsCapacities(const ObjectModel& m)
{
    if (m.vertexCount < 0 || m.vertexCount > kMaxVertices || m.faceCount < 0 ||
        m.faceCount > kMaxFaces)
        return false;
    const auto blockSize = static_cast<std::size_t>(m.vertexCount + m.faceCount);
    return m.X.size() >= blockSize && m.Y.size() >= blockSize && m.Z.size() >= blockSize &&
           m.faces.size() >= static_cast<std::size_t>(m.faceCount);
}

} // namespace

ObjectRenderer::ObjectRenderer(ShowState& state) : transform(state.view), filler(state) {}

void ObjectRenderer::loadObject(int n)
{
    if (const ObjectModel* model = objectModel(n))
        loadModel(*model);
    else
        faceListCount = 0;
}

void ObjectRenderer::drawObject(int n)
{
    if (const ObjectModel* model = objectModel(n))
        drawModel(*model);
}

void ObjectRenderer::loadModel(const ObjectModel& model)
{
    faceListCount = fitsCapacities(model) ? model.faceCount : 0;
    std::copy_n(model.faces.begin(), faceListCount, FaceList.begin());
}

void ObjectRenderer::drawModel(const ObjectModel& model)
{
    transformedVertexCount = transformedNormalCount = 0;
    if (!fitsCapacities(model))
        return;
    const int32_t v = model.vertexCount;
    const int32_t f = model.faceCount;
    ViewPoint& p = transform.CurrentPoint;
    for (int32_t i = 0; i < v; ++i) {
        p.x = model.X[i];
        p.y = model.Y[i];
        p.z = model.Z[i];
        transform.rotateX();
        transform.rotateY();
        transform.projectPoint();
        TransformedVertices[i] = {p.screenX, p.screenY, p.x, p.y, p.depth};
    }
    for (int32_t k = 0; k < f; ++k) {
        p.x = model.X[v + k];
        p.y = model.Y[v + k];
        p.z = model.Z[v + k];
        transform.rotateX();
        transform.rotateY();
        TransformedNormals[k] = {p.x, p.y, p.z};
    }
    transformedVertexCount = v;
    transformedNormalCount = f;
    renderFaces();
}

void ObjectRenderer::renderFaces()
{
    // Facing: the stored normals point inward, so a face turned toward the eye (at the origin of
    // view space) has a non-negative product with its first vertex; edge-on faces are kept.
    visibleFaceCount = 0;
    const int faces = std::min(faceListCount, transformedNormalCount);
    for (int k = 0; k < faces; ++k) {
        const FaceVertices& face = FaceList[k];
        if (std::any_of(face.begin(), face.end(),
                        [this](int32_t i) { return i < 0 || i >= transformedVertexCount; }))
            continue;
        const TransformedVertex& a = TransformedVertices[face[0]];
        const NormalVector& n = TransformedNormals[k];
        const int32_t s =
            add32(add32(mul32(n.x, a.viewX), mul32(n.y, a.viewY)), mul32(n.z, a.depth));
        if (s >= 0)
            VisibleFaces[visibleFaceCount++] = face;
    }
    for (int k = 0; k < visibleFaceCount; ++k) {
        const FaceVertices& face = VisibleFaces[k];
        DepthKeys[k] =
            add32(add32(TransformedVertices[face[0]].depth, TransformedVertices[face[1]].depth),
                  TransformedVertices[face[2]].depth);
    }
    // Selection by key with ties in visible-face order. A key outside the bounds never gets a
    // place, so such a face is left unpainted instead of stalling the sort.
    drawOrderCount = 0;
    int32_t previous = -kDepthKeyBound;
    while (drawOrderCount < visibleFaceCount) {
        int best = -1;
        for (int k = 0; k < visibleFaceCount; ++k) {
            const int32_t key = DepthKeys[k];
            if (key > previous && key < kDepthKeyBound && (best < 0 || key < DepthKeys[best]))
                best = k;
        }
        if (best < 0)
            break;
        previous = DepthKeys[best];
        DrawOrder[drawOrderCount++] = best;
        for (int k = best + 1; k < visibleFaceCount; ++k)
            if (DepthKeys[k] == previous)
                DrawOrder[drawOrderCount++] = k;
    }
    // Far to near, so among equal keys the earlier face is painted last, on top.
    for (int place = drawOrderCount - 1; place >= 0; --place) {
        const FaceVertices& face = VisibleFaces[DrawOrder[place]];
        for (int c = 0; c < 3; ++c) {
            const TransformedVertex& t = TransformedVertices[face[c]];
            filler.Triangle[c] = {t.screenX, t.screenY, shadeColour(t.viewX, t.viewY, t.depth)};
        }
        filler.fillShadedTriangle();
    }
}

} // namespace show::vector
