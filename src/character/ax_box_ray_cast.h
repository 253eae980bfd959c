#pragma once
// Settings of a box cast an ability runs from one of its points, and its last result.
#include "character/ax_cast_info.h"
#include "platform/core/math.h"

namespace vigil {

struct axBoxRayCast {
  bool useCast = true;
  float castDistance = 2.0f;
  float castBackoff = 0.5f;
  Vec3 castOffset{0.0f};
  Vec3 halfExtents{0.9f, 0.1f, 0.1f};
  axCastInfo castInfo;
};

}  // namespace vigil
