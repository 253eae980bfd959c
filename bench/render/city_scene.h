#pragma once
// A city block to look at and to time: streets with lane lines, buildings of varied heights
// and colours with lit windows, lamps, crates and barriers, a few figures, the sun and a
// street-level camera looking down the main avenue.
#include "platform/core/scene.h"

namespace vigil::bench {

struct CityCounts {
  int buildings = 200;
  int props = 30;
  int figures = 10;
};

void BuildCity(Scene& scene, const CityCounts& counts = {});

}  // namespace vigil::bench
