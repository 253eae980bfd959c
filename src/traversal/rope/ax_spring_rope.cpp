#include "traversal/rope/ax_spring_rope.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/time.h"

namespace vigil {

void axSpringRope::Awake() {
  // The throw draws `quality` segments: room for them now, not at the first throw.
  const auto points = static_cast<std::size_t>(std::max<int>(quality, 1)) + 1;
  if (LineRenderer* line = Line()) line->ReservePositions(static_cast<int>(points));
  along_.reserve(points);
  throwShape_.reserve(points);
  retractShape_.reserve(points);
  points_.reserve(points);
  spring = std::make_unique<axSpring>();
  spring->SetTarget(0.0f);
}

LineRenderer* axSpringRope::Line() {
  if (lineRenderer) return lineRenderer.Get();
  LineRenderer* line = GetSceneObject().GetComponent<LineRenderer>();
  if (!line) return nullptr;
  line->useWorldSpace = true;
  // The width is applied only when the renderer is first found, so a later change of ropeWidth
  // does not reach the line.
  line->startWidth = ropeWidth;
  line->endWidth = ropeWidth;
  lineRenderer = line;
  return line;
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

void axSpringRope::RefreshShape(int segments) {
  if (segments == shapeSegments_ && waveCount == shapeWaveCount_ && affectCurve == shapeCurve_) return;
  shapeSegments_ = segments;
  shapeWaveCount_ = waveCount;
  shapeCurve_ = affectCurve;
  // A rope has one point more than it has segments: 500 segments need 501 points.
  const std::size_t n = static_cast<std::size_t>(segments) + 1;
  along_.resize(n);
  throwShape_.resize(n);
  retractShape_.resize(n);
  points_.resize(n);
  for (int i = 0; i <= segments; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(segments);
    const float envelope = affectCurve.Evaluate(t);
    along_[static_cast<std::size_t>(i)] = t;
    // With waveCount 3 the sine is 1 at t = 1/6 and -1 at t = 0.5. The retract shape ignores
    // waveCount and always holds one full wave.
    throwShape_[static_cast<std::size_t>(i)] = std::sin(t * waveCount * math::kPi) * envelope;
    retractShape_[static_cast<std::size_t>(i)] = std::sin(t * 2.0f * math::kPi) * envelope;
  }
}

void axSpringRope::Fill(LineRenderer& line, const Vec3& hand, const Vec3& side, const std::vector<float>& shape,
                        float amplitude) {
  const Vec3 span = currentGrapplePosition - hand;
  const std::size_t n = points_.size();
  // The arrays are indexed together, so RefreshShape, which sizes them all alike, has to run
  // before this.
  for (std::size_t i = 0; i < n; ++i) points_[i] = hand + span * along_[i] + side * (amplitude * shape[i]);
  line.SetPositions(points_);
}

void axSpringRope::LateUpdate() { Draw(GetTime().DeltaTime()); }

void axSpringRope::Draw(float dt) {
  Transform* hand = throwTransform.Get();
  LineRenderer* line = Line();
  if (!hand || !line) return;
  // Draw can be called directly, before Awake has made the spring.
  if (!spring) {
    spring = std::make_unique<axSpring>();
    spring->SetTarget(0.0f);
  }
  axSpring& s = *spring;

  if (isOnAction) {
    // The spring gets its kick only here. A throw that interrupts a retract finds points on the
    // line and carries on with the spring's present motion.
    if (line->PositionCount() == 0) {
      // A zero or negative quality would divide by zero below: one segment at least.
      const int segments = std::max<int>(quality, 1);
      s.SetVelocity(velocity);
      line->SetPositionCount(segments + 1);
      releaseQuality = segments;
    }
    s.SetDamper(damper);
    s.SetStrength(strength);
    s.Update(dt);
    const Vec3 h = hand->Position();
    const Vec3 up = math::LookRotation(math::Normalize(targetPosition - h)) * kVec3Up;
    // Closes a share of the remaining gap: at ropeSpeed 5 and a frame of 0.02 that is a tenth, so
    // 10 units become 9, then 8.1. From 0.2 seconds up the clamp lands it on the target.
    currentGrapplePosition += (targetPosition - currentGrapplePosition) * math::Clamp01(dt * ropeSpeed);
    // The line's own count: a throw that follows a retract keeps the points it had.
    const int segments = line->PositionCount() - 1;
    RefreshShape(segments);
    Fill(*line, h, up, throwShape_, waveHeight * s.Value());
    return;
  }

  const Vec3 h = hand->Position();
  if (releaseImmediately) {
    // Puts the free end back on the hand, so the next throw flies out from there.
    currentGrapplePosition = h;
    s.Reset();
    line->SetPositionCount(0);
    return;
  }

  // Retract.
  s.Update(dt);
  // Twice the rate of the throw, so the same frame closes a fifth of the gap.
  currentGrapplePosition += (h - currentGrapplePosition) * math::Clamp01(2.0f * dt * ropeSpeed);
  const Vec3 right = math::LookRotation(math::Normalize(currentGrapplePosition - h)) * kVec3Right;
  if (math::SqrMagnitude(currentGrapplePosition - h) <= kRetractEndDistance * kRetractEndDistance) {
    releaseImmediately = true;  // the next frame clears the line
    return;
  }
  const int segments = line->PositionCount() - 1;
  if (segments < 1) return;  // nothing was drawn to pull back
  RefreshShape(segments);
  Fill(*line, h, right, retractShape_, waveHeight * s.Value());
}

}  // namespace vigil
