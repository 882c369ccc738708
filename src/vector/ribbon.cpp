#include "vector/ribbon.h"

namespace show::vector {

Ribbon::Ribbon(ShowState& s, display::Display& d) : state(s), display(d) {}
void Ribbon::buildRibbon() {}
void Ribbon::drawRibbon(uint8_t, uint8_t, uint8_t) {}

} // namespace show::vector
