#pragma once
// Small math helpers of the add-on, on top of platform/core/math.h.
#include "platform/core/math.h"
#include "platform/physics/layer_mask.h"

namespace vigil {

struct AXSMath {
  // Degrees into (-180, 180].
  static float NormalizeAngle(float degrees);
  // Each Euler angle into (-180, 180].
  static Vec3 NormalizeAngles(const Vec3& eulerDegrees);
  // The angle brought into (-180, 180] and clamped to [min, max].
  static float ClampAngle(float degrees, float min, float max);
  // The per-step blend factor of a rate (per second) over dt: clamp(rate * dt, 0, 1).
  static float SmoothFactor(float ratePerSecond, float dt) { return math::Clamp01(ratePerSecond * dt); }
  // Whether a layer is in a mask (layers outside 0..31 never are).
  static bool IsInLayerMask(int layer, LayerMask mask) { return mask.Contains(layer); }
  // The direction with its vertical part removed, normalised; zero for a vertical or zero one.
  static Vec3 HorizontalDirection(const Vec3& direction) {
    return math::Normalize(Vec3(direction.x, 0.0f, direction.z));
  }
};

}  // namespace vigil
