#pragma once
// An editor marker: a coloured sphere or cube showing where an attach point or cast origin
// sits. Nothing reads it while the game runs.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class axGizmo : public Component {
 public:
  enum class GizmoType : std::int32_t { Sphere = 0, Cube = 1 };

  axGizmo() = default;

  GizmoType gizmoType = GizmoType::Sphere;
  Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  float radius = 0.1f;
};

}  // namespace vigil
