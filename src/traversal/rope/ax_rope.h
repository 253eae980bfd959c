#pragma once
// The wave rope renderer: draws a rope with the line renderer on its object, from the hand
// (the throw transform) to a point in the world. A throw flies the tip to the target over
// about 1 / animationSpeed seconds while the body spirals around its straight line; the
// spiral's radius follows waveCurve along the rope, shrinks toward the tip and wobbles with
// a dying sign-changing amplitude, so the rope lies straight when the tip arrives. Then the
// caller's callback runs; afterwards UpdateRope(true) keeps a straight two-point rope drawn
// from the hand, or UpdateRope(false) / RemoveRope hide it.
//
// The tip is never put back on the hand: each throw starts from where the last one left it
// (the world origin before the first). A throw cut short by another throw or by RemoveRope
// never calls its callback.
#include <cstdint>
#include <functional>

#include "platform/core/animation_curve.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class LineRenderer;
class SceneObject;

class axRope : public ActionBehaviour {
 public:
  static constexpr int RESOLUTION_PER_UNIT = 8;
  static constexpr float RESOLUTION_LOW = 0.5f;
  static constexpr float RESOLUTION_HIGH = 1.5f;
  static constexpr float RESOLUTION_ULTRA = 2.0f;

  enum class RESOLUTION : std::int32_t { Low = 0, Normal = 1, High = 2, Ultra = 3 };

  axRope() = default;

  RESOLUTION ropeResolution = RESOLUTION::Normal;
  std::int32_t currentRopeResolution = 0;
  float waveCountPerUnit = 0.85f;
  float waveCount = 0.0f;
  float wobbleCount = 3.5f;
  float animationSpeed = 2.0f;
  AnimationCurve waveCurve{
      {0.0f, 0.0f, 0.0f, 0.0f}, {0.3f, 1.0f, 0.0f, 0.0f}, {0.8f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  float waveSizeMultiplier = 1.0f;
  Handle<LineRenderer> lineRenderer;
  Handle<SceneObject> throwTransform;
  Vec3 currentRopePosition{0.0f};
  Vec3 targetPosition{0.0f};

  // Line points for a rope of `distance` metres at a resolution.
  static std::int32_t PointCount(float distance, RESOLUTION resolution);

  void SetThrowTransform(SceneObject* target) { throwTransform = target; }
  // What to call when a throw lands: a function, or a component (if it still exists) and a
  // plain function of it. The second form copies no closure, so a throw allocates nothing.
  struct Landed {
    std::function<void()> callback;
    Handle<Component> listener;
    void (*call)(Component&) = nullptr;
    void operator()() const;
  };
  void ThrowRope(const Vec3& target, std::function<void()> callback);
  void ThrowRope(const Vec3& target, Handle<Component> listener, void (*landed)(Component&));
  void UpdateRope(bool draw);
  void RemoveRope();
  Routine AnimateRope(Vec3 targetWorldPos, Landed landed);
  // Lays out every line point for throw progress `percent` (moves the tip too).
  void SetPoint(float percent);

  bool IsThrowing() const { return IsRoutineRunning(ropeRoutine_); }

  void Start() override;

 private:
  void StartThrow(const Vec3& target, Landed landed);
  LineRenderer* Line();
  SceneObject* Hand();
  RoutineHandle ropeRoutine_;
};

}  // namespace vigil
