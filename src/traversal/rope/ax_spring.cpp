/*
 * Steps velocity before value: with value and target 0, velocity 60 and damper 3, a 0.01 step
 * gives 58.2, then 0.582.
 */
#include "traversal/rope/ax_spring.h"

#include <cmath>

namespace vigil {

void axSpring::Update(float deltaTime) {
  const float d = target - value;
  const float s = d < 0.0f ? -1.0f : 1.0f;
  const float force = strength * std::fabs(d) * s;
  velocity += (force - velocity * damper) * deltaTime;
  value += velocity * deltaTime;
}

}  // namespace vigil
