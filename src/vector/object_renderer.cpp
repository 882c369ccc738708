#include "vector/object_renderer.h"

namespace show::vector {

ObjectRenderer::ObjectRenderer(ShowState& s) : state(s) {}
void ObjectRenderer::loadObject(int) {}
void ObjectRenderer::drawObject(int) {}

} // namespace show::vector
