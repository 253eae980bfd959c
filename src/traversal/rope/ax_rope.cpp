#include "traversal/rope/ax_rope.h"

#include <cmath>
#include <utility>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/render/line_renderer.h"

namespace vigil {

std::int32_t axRope::PointCount(float distance, RESOLUTION resolution) {
  // Fractions are dropped here and again after scaling: 5.3 units give 42 points at Normal, 21 at
  // Low, 63 at High and 84 at Ultra. Less than an eighth of a unit gives 0.
  const std::int32_t n = math::TruncateToInt(distance * static_cast<float>(RESOLUTION_PER_UNIT));
  switch (resolution) {
    case RESOLUTION::Low:
      return math::TruncateToInt(static_cast<float>(n) * RESOLUTION_LOW);
    case RESOLUTION::High:
      return math::TruncateToInt(static_cast<float>(n) * RESOLUTION_HIGH);
    case RESOLUTION::Ultra:
      return math::TruncateToInt(static_cast<float>(n) * RESOLUTION_ULTRA);
    case RESOLUTION::Normal:
      break;
  }
  return n;
}

void axRope::Start() {
  // Room for the points of a throw across a wide street, so the first throw in play does
  // not allocate (a longer one still gets its points).
  constexpr float kReservedThrowMetres = 60.0f;
  if (LineRenderer* line = Line()) {
    line->useWorldSpace = true;
    line->ReservePositions(PointCount(kReservedThrowMetres, ropeResolution));
  }
}

LineRenderer* axRope::Line() {
  // The lookup is repeated on each call until a renderer is found, so one added later is still
  // picked up.
  if (!lineRenderer) {
    lineRenderer = GetSceneObject().GetComponent<LineRenderer>();
    if (LineRenderer* line = lineRenderer.Get()) line->useWorldSpace = true;
  }
  LineRenderer* line = lineRenderer.Get();
  if (!line) Log::Error("NullReferenceException: axRope on " + GetSceneObject().Name() + " has no LineRenderer");
  return line;
}

SceneObject* axRope::Hand() {
  SceneObject* hand = throwTransform.Get();
  if (!hand) Log::Error("NullReferenceException: axRope.throwTransform is not set");
  return hand;
}

void axRope::Landed::operator()() const {
  if (callback) callback();
  if (call)
    if (Component* c = listener.Get()) call(*c);
}

void axRope::ThrowRope(const Vec3& target, std::function<void()> callback) {
  StartThrow(target, Landed{std::move(callback), {}, nullptr});
}

void axRope::ThrowRope(const Vec3& target, Handle<Component> listener, void (*landed)(Component&)) {
  StartThrow(target, Landed{{}, std::move(listener), landed});
}

void axRope::StartThrow(const Vec3& target, Landed landed) {
  targetPosition = target;
  if (IsRoutineRunning(ropeRoutine_)) {
    StopRoutine(ropeRoutine_);
    ropeRoutine_ = {};
    if (LineRenderer* line = Line()) line->SetPositionCount(0);
  }
  ropeRoutine_ = StartRoutine(AnimateRope(target, std::move(landed)));
}

void axRope::UpdateRope(bool draw) {
  LineRenderer* line = Line();
  if (!line) return;
  if (!draw) {
    line->SetPositionCount(0);
    // The target is forgotten along with the line, so a new one has to be set by a throw before
    // the straight rope is drawn again.
    targetPosition = kVec3Zero;
    return;
  }
  SceneObject* hand = Hand();
  if (!hand) return;
  line->SetPositionCount(2);
  line->SetPosition(0, hand->GetTransform().Position());
  line->SetPosition(1, targetPosition);
}

void axRope::RemoveRope() {
  if (IsRoutineRunning(ropeRoutine_)) StopRoutine(ropeRoutine_);
  ropeRoutine_ = {};
  if (LineRenderer* line = Line()) line->SetPositionCount(0);
}

Routine axRope::AnimateRope(Vec3 targetWorldPos, Landed landed) {
  SceneObject* hand = Hand();
  LineRenderer* line = Line();
  if (!hand || !line) co_return;
  const float d = math::Distance(hand->GetTransform().Position(), targetWorldPos);
  currentRopeResolution = PointCount(d, ropeResolution);
  line->SetPositionCount(currentRopeResolution);
  waveCount = d * waveCountPerUnit;
  float percent = GetTime().DeltaTime() * animationSpeed;
  SetPoint(percent);
  co_await NextFrame();
  while (percent <= 1.0f) {
    percent += GetTime().DeltaTime() * animationSpeed;
    SetPoint(percent);
    co_await NextFrame();
  }
  SetPoint(1.0f);
  ropeRoutine_ = {};
  landed();
}

void axRope::SetPoint(float percent) {
  SceneObject* hand = throwTransform.Get();
  LineRenderer* line = lineRenderer.Get();
  if (!hand || !line) {
    // Called for their log messages; Line() also tries again to find the renderer.
    Hand();
    Line();
    return;
  }
  const Vec3 h = hand->GetTransform().Position();
  const Quat r = math::LookRotation(math::Normalize(targetPosition - h), kVec3Up);
  const Vec3 up = r * kVec3Up;
  const Vec3 right = r * kVec3Right;
  // The step compounds frame by frame, so the tip closes in faster than linearly.
  currentRopePosition += (targetPosition - currentRopePosition) * math::Clamp01(percent);
  // With wobbleCount 3.5 this runs from -1 at progress 0 through about -0.71 at 0.5 to 0 at 1.
  const float wobble = std::sin((1.0f - percent) * wobbleCount * math::kPi);
  const int n = currentRopeResolution;
  if (n < 1) return;
  // The spiral turns by the same angle from point to point: step its sine and cosine by
  // rotation instead of evaluating both for every point, re-anchoring now and then so the
  // rounding never adds up.
  const float step = waveCount * math::kPi / static_cast<float>(n);
  // For a distance of 10 at the default settings, waveCount is 8.5 and n is 80, so each point
  // turns by about 0.33 radians.
  const float stepSin = std::sin(step), stepCos = std::cos(step);
  float turnSin = 0.0f, turnCos = 1.0f;
  const Vec3 span = currentRopePosition - h;
  const float scale = wobble * waveSizeMultiplier;
  for (int i = 0; i < n; ++i) {
    if ((i & 31) == 0) {
      const float turn = static_cast<float>(i) * step;
      turnSin = std::sin(turn);
      turnCos = std::cos(turn);
    }
    // i / n: the last point sits one segment short of the tip.
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float a = scale * (1.0f - t) * waveCurve.Evaluate(t);
    line->SetPosition(i, h + span * t + up * (a * turnSin) + right * (a * turnCos));
    // These are the sine and cosine of a sum of angles. The new sine is held back because the
    // cosine line still needs the old one.
    const float nextSin = turnSin * stepCos + turnCos * stepSin;
    turnCos = turnCos * stepCos - turnSin * stepSin;
    turnSin = nextSin;
  }
}

}  // namespace vigil
