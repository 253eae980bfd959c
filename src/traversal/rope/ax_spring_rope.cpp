#include "traversal/rope/ax_spring_rope.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/time.h"

namespace vigil {

void axSpringRope::Awake() {
  spring = std::make_unique<axSpring>();
  spring->SetTarget(0.0f);
}

void axSpringRope::Throw(const Vec3& target) {
  if (!throwTransform) {
    Log::Error("[AXS-GrapplingRope]throwTransform must be set");
    return;
  }
  targetPosition = target;
  isOnAction = true;
  if (math::Equal(target, kVec3Zero)) return;
  releaseImmediately = true;
}

void axSpringRope::Release(bool immediate) {
  isOnAction = false;
  targetPosition = kVec3Zero;
  releaseImmediately = immediate;
}

void axSpringRope::SetPositionCount(int count) {
  // Grows once to the throw's size; later throws reuse the storage.
  points_.resize(static_cast<std::size_t>(std::max(count, 0)));
}

void axSpringRope::LateUpdate() { Draw(GetTime().DeltaTime()); }

void axSpringRope::Draw(float dt) {
  Transform* hand = throwTransform.Get();
  if (!hand) return;
  if (!spring) Awake();
  axSpring& s = *spring;

  if (isOnAction) {
    if (PositionCount() == 0) {
      // A zero or negative quality would divide by zero below: one segment at least.
      const int segments = std::max<int>(quality, 1);
      s.SetVelocity(velocity);
      SetPositionCount(segments + 1);
      releaseQuality = segments;
    }
    s.SetDamper(damper);
    s.SetStrength(strength);
    s.Update(dt);
    const Vec3 h = hand->Position();
    const Vec3 up = math::LookRotation(math::Normalize(targetPosition - h)) * kVec3Up;
    currentGrapplePosition += (targetPosition - currentGrapplePosition) * math::Clamp01(dt * ropeSpeed);
    // The line's own count: a throw that follows a retract keeps the points it had.
    const int segments = PositionCount() - 1;
    const float amplitude = waveHeight * s.Value();
    for (int i = 0; i <= segments; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(segments);
      const Vec3 base = h + (currentGrapplePosition - h) * math::Clamp01(t);
      const float a = amplitude * std::sin(t * waveCount * math::kPi) * affectCurve.Evaluate(t);
      SetPosition(i, base + up * a);
    }
    return;
  }

  const Vec3 h = hand->Position();
  if (releaseImmediately) {
    currentGrapplePosition = h;
    s.Reset();
    SetPositionCount(0);
    return;
  }

  // Retract.
  s.Update(dt);
  currentGrapplePosition += (h - currentGrapplePosition) * math::Clamp01(2.0f * dt * ropeSpeed);
  const Vec3 right = math::LookRotation(math::Normalize(currentGrapplePosition - h)) * kVec3Right;
  if (math::SqrMagnitude(currentGrapplePosition - h) <= kRetractEndDistance * kRetractEndDistance) {
    releaseImmediately = true;  // the next frame clears the line
    return;
  }
  const int segments = PositionCount() - 1;
  if (segments < 1) return;  // nothing was drawn to pull back
  const float amplitude = waveHeight * s.Value();
  for (int i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments);
    const Vec3 base = h + (currentGrapplePosition - h) * math::Clamp01(t);
    const float a = amplitude * std::sin(t * 2.0f * math::kPi) * affectCurve.Evaluate(t);
    SetPosition(i, base + right * a);
  }
}

}  // namespace vigil
