#pragma once
// Draws the grappling rope from the hand to its target: on a throw the free end flies out
// while the body of the rope waves with an amplitude driven by a damped spring, so it whips
// out and settles straight; on a release it is cleared at once or pulled back to the hand
// with one sideways wave. Draws once per frame, after all per-frame updates.
//
// The object also carries the line renderer it draws with (without one there is nothing to
// draw on and the drawing does nothing) and the audio source the grappling rope plays its
// sounds on.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/animation_curve.h"
#include "platform/core/math.h"
#include "platform/package/action_behaviour.h"
#include "platform/render/line_renderer.h"
#include "traversal/rope/ax_spring.h"
#include "traversal/rope/transform_ref.h"

namespace vigil {

class axSpringRope : public ActionBehaviour {
 public:
  axSpringRope() = default;

  float ropeWidth = 0.05f;
  std::int32_t quality = 500;  // segments of a thrown rope; below 1 counts as 1
  float damper = 3.0f;
  float strength = 100.0f;
  float velocity = 60.0f;  // the spring's kick when a throw starts on an empty line
  float waveCount = 3.0f;  // half-waves along the rope
  float waveHeight = 1.0f;
  float ropeSpeed = 5.0f;
  AnimationCurve affectCurve{{0.0f, 0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  std::unique_ptr<axSpring> spring;   // made when first active
  Handle<LineRenderer> lineRenderer;  // the one on this object, found when first active
  TransformRef throwTransform;        // the hand
  Vec3 targetPosition{0.0f};
  Vec3 currentGrapplePosition{0.0f};
  bool isOnAction = false;
  bool releaseImmediately = true;
  std::int32_t releaseQuality = 0;

  // How close (metres) the free end must come back to the hand for a retract to end.
  static constexpr float kRetractEndDistance = 0.01f;

  void SetThrowTransform(Transform* target) { throwTransform = target; }
  void Throw(const Vec3& target);
  void Release(bool immediate);

  // The drawn line, for tests and the state dump.
  int PositionCount() const { return lineRenderer ? lineRenderer->PositionCount() : 0; }
  Vec3 GetPosition(int index) const { return lineRenderer ? lineRenderer->GetPosition(index) : kVec3Zero; }
  std::span<const Vec3> Positions() const { return lineRenderer ? lineRenderer->Positions() : std::span<const Vec3>(); }

  // One drawing step with the given frame time (what LateUpdate runs).
  void Draw(float deltaTime);

  void Awake() override;
  void LateUpdate() override;

 private:
  // Scenes built in code may add the line renderer after this component.
  LineRenderer* Line();
  // The wave's shape along the rope (sine times envelope at each point) depends only on
  // the point count, waveCount and affectCurve: worked out again only when one changes.
  void RefreshShape(int segments);

  int shapeSegments_ = -1;
  float shapeWaveCount_ = 0.0f;
  AnimationCurve shapeCurve_;
  std::vector<float> along_;  // each point's fraction of the way to the free end
  std::vector<float> throwShape_;
  std::vector<float> retractShape_;
  std::vector<Vec3> points_;  // the frame's points, handed to the line in one go
  void Fill(LineRenderer& line, const Vec3& hand, const Vec3& side, const std::vector<float>& shape, float amplitude);
};

}  // namespace vigil
