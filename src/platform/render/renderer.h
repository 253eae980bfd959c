#pragma once
// Anything that draws: mesh renderers, lines, trails and particles. Each has world-space
// bounds (the box the renderer culls with and that game code can aim at).
#include "platform/core/bounds.h"
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace vigil {

class Renderer : public Component {
 public:
  bool castShadows = true;
  bool receiveShadows = true;

  // World-space box around what is drawn (empty box at the object's position when nothing is).
  virtual Bounds GetBounds() const = 0;
  // Drawn this frame: enabled, object active, something to draw.
  virtual bool IsVisible() const { return IsActiveAndEnabled(); }
};

// A box in local space carried through a transform's matrix.
Bounds TransformBounds(const Mat4& localToWorld, const Vec3& localMin, const Vec3& localMax);

}  // namespace vigil
