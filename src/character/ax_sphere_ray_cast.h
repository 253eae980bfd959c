#pragma once
// Settings of a sphere cast an ability runs from one of its points, and its last result.
#include "character/ax_cast_info.h"
#include "platform/core/math.h"

namespace vigil {

struct axSphereRayCast {
  bool useCast = true;
  float castDistance = 2.0f;
  float castBackoff = 0.5f;
  Vec3 castOffset{0.0f};
  float radius = 0.1f;
  axCastInfo castInfo;
};

}  // namespace vigil
