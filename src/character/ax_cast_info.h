#pragma once
// What an ability's cast found: whether it hit, how far, the slope of the surface, the hit.
#include "platform/physics/physics_types.h"

namespace vigil {

struct axCastInfo {
  bool isDetected = false;
  float distance = 0.0f;
  float slope = 0.0f;
  RaycastHit hit;
};

}  // namespace vigil
