#include "platform/core/detail_focus.h"

#include <algorithm>
#include <cmath>

namespace vigil {

void DetailFocus::Set(bool hasHero, const Vec3& hero, bool hasCamera, const Vec3& cameraPosition,
                      const Vec3& cameraForward, float viewHalfAngleDegrees, std::uint64_t frame) {
  hasHero_ = hasHero && std::isfinite(hero.x) && std::isfinite(hero.y) && std::isfinite(hero.z);
  hero_ = hero;
  const Vec3 f = math::Normalize(cameraForward);
  hasCamera_ = hasCamera && std::isfinite(cameraPosition.x) && std::isfinite(cameraPosition.y) &&
               std::isfinite(cameraPosition.z) && math::SqrMagnitude(f) > 0.5f;
  camera_ = cameraPosition;
  forward_ = hasCamera_ ? f : Vec3(0.0f, 0.0f, 1.0f);
  const float half = std::clamp(viewHalfAngleDegrees, 1.0f, 89.0f) * math::kDeg2Rad;
  cosHalfAngle_ = std::cos(half);
  sinHalfAngle_ = std::sin(half);
  frame_ = frame;
}

void DetailFocus::Clear(std::uint64_t frame) {
  hasHero_ = hasCamera_ = false;
  frame_ = frame;
}

DetailTier DetailFocus::TierOf(const Vec3& point, float radius) const {
  if (!Active()) return DetailTier::Near;
  const float reach = kNearDistance + std::max(radius, 0.0f);
  if (hasHero_ && math::SqrMagnitude(point - hero_) <= reach * reach) return DetailTier::Near;
  if (!hasCamera_) return DetailTier::FarHidden;
  const Vec3 d = point - camera_;
  const float dist2 = math::SqrMagnitude(d);
  if (dist2 <= reach * reach) return DetailTier::Near;
  // The sphere round the point reaches into the view cone: its distance from the cone's
  // surface (across cos - along sin) is at most its radius.
  const float along = math::Dot(d, forward_);
  const float across = std::sqrt(std::max(dist2 - along * along, 0.0f));
  const bool inView = across * cosHalfAngle_ - along * sinHalfAngle_ <= radius;
  if (!inView) return DetailTier::FarHidden;
  const float distant = kDistantDistance + std::max(radius, 0.0f);
  return dist2 > distant * distant ? DetailTier::Distant : DetailTier::FarVisible;
}

}  // namespace vigil
