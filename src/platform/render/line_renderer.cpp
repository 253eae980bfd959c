/*
 * Stores a line's points and works out what drawing and culling need from them. Points stay in the
 * space they were given in; WorldPosition converts them on each read, so a line in object space
 * follows its transform, and the bounds are built from those converted points.
 */
#include "platform/render/line_renderer.h"

#include <algorithm>

#include "platform/core/transform.h"

namespace vigil {

void LineRenderer::SetPositionCount(int count) {
  points_.resize(static_cast<std::size_t>(std::max(count, 0)), kVec3Zero);
}

void LineRenderer::SetPosition(int index, const Vec3& position) {
  if (index < 0 || index >= PositionCount()) return;
  points_[static_cast<std::size_t>(index)] = position;
}

Vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return kVec3Zero;
  return points_[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPositions(std::span<const Vec3> positions) { points_.assign(positions.begin(), positions.end()); }

Vec3 LineRenderer::WorldPosition(int index) const {
  const Vec3 p = GetPosition(index);
  return useWorldSpace ? p : GetTransform().TransformPoint(p);
}

float LineRenderer::WidthAt(float t) const {
  return math::Lerp(startWidth, endWidth, math::Clamp01(t)) * widthMultiplier;
}

Vec4 LineRenderer::ColorAt(float t) const {
  const float u = math::Clamp01(t);
  return startColor + (endColor - startColor) * u;
}

Bounds LineRenderer::GetBounds() const {
  // With no points there is nothing to enclose, so the bounds shrink to the object's position.
  if (points_.empty()) return {GetTransform().Position(), kVec3Zero};
  Vec3 lo = WorldPosition(0), hi = lo;
  for (int i = 1; i < PositionCount(); ++i) {
    const Vec3 p = WorldPosition(i);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  // The ribbon can turn any way to face the camera, so half the larger width is added on all axes:
  // widths 0.1 and 0.3 with multiplier 2 pad by 0.3.
  const float pad = std::max(startWidth, endWidth) * widthMultiplier * 0.5f;
  return Bounds::FromMinMax(lo - Vec3(pad), hi + Vec3(pad));
}

}  // namespace vigil
