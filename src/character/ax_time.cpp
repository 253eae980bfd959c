#include "character/ax_time.h"

#include <cmath>
#include <string>

#include "platform/core/log.h"

namespace vigil {

Time* axTime::Clock(const char* op) {
  if (!clock_) Log::Error(std::string("NullReferenceException: axTime.") + op + ": no engine time bound");
  return clock_;
}

bool axTime::IsUnscaledTime() {
  Time* t = Clock("IsUnscaledTime");
  if (!t) return false;
  return t->TimeScale() == 1.0f ? false : useUnscaledTime_;
}

float axTime::timeScale() {
  Time* t = Clock("timeScale");
  return t ? t->TimeScale() : 0.0f;
}

void axTime::timeScale(float value) {
  if (Time* t = Clock("timeScale")) t->SetTimeScale(value);
}

float axTime::deltaTime() {
  Time* t = Clock("deltaTime");
  if (!t) return 0.0f;
  return IsUnscaledTime() ? t->UnscaledDeltaTime() : t->DeltaTime();
}

float axTime::smoothDeltaTime() {
  Time* t = Clock("smoothDeltaTime");
  if (!t) return 0.0f;
  return IsUnscaledTime() ? t->UnscaledDeltaTime() : t->SmoothDeltaTime();
}

float axTime::fixedDeltaTime() {
  Time* t = Clock("fixedDeltaTime");
  if (!t) return 0.0f;
  if (!IsUnscaledTime()) return t->FixedDeltaTime();
  const float scale = t->TimeScale();
  return scale > 0.0f ? t->FixedDeltaTime() / scale : t->FixedDeltaTime();
}

void axTime::fixedDeltaTime(float value) {
  if (Time* t = Clock("fixedDeltaTime")) t->SetFixedDeltaTime(value);
}

float axTime::time() {
  Time* t = Clock("time");
  if (!t) return 0.0f;
  return static_cast<float>(IsUnscaledTime() ? t->UnscaledTime() : t->TimeSinceStart());
}

void axTime::SetMotionTimeScale(float newTimeScale) {
  Time* t = Clock("SetMotionTimeScale");
  if (!t) return;
  if (!t->SetTimeScale(newTimeScale)) return;  // refused (and logged) by the engine
  if (stepBeforeMotionScale_ == 0.0f) stepBeforeMotionScale_ = t->FixedDeltaTime();
  const float step = fixedDeltaTime();
  // A zero scale would make the step zero, which the engine refuses; no steps run at scale 0
  // anyway, so the step stays. A step too small for the engine is refused (and logged) too.
  if (newTimeScale == 0.0f) return;
  t->SetFixedDeltaTime(step * newTimeScale);
}

void axTime::ResetMotionTimeScale() {
  Time* t = Clock("ResetMotionTimeScale");
  if (!t) return;
  if (stepBeforeMotionScale_ != 0.0f) {
    t->SetFixedDeltaTime(stepBeforeMotionScale_);
  } else {
    // The scale was set some other way: undo it on the step as the scale would have done it.
    const float scale = t->TimeScale();
    if (scale != 0.0f) t->SetFixedDeltaTime(fixedDeltaTime() / scale);
  }
  stepBeforeMotionScale_ = 0.0f;
  t->SetTimeScale(1.0f);
}

float axTime::GetNormalizedTime(Animator* animator, int layer, int round) {
  if (!animator) {
    Log::Error("NullReferenceException: axTime.GetNormalizedTime: no animator");
    return 0.0f;
  }
  if (round < 0 || round > 15) {
    Log::Error("ArgumentOutOfRangeException: axTime.GetNormalizedTime: round must be 0 to 15 digits, was " +
               std::to_string(round));
    return 0.0f;
  }
  const AnimatorStateInfo info = animator->IsInTransition(layer) ? animator->GetNextAnimatorStateInfo(layer)
                                                                 : animator->GetCurrentAnimatorStateInfo(layer);
  const double fraction = std::fmod(static_cast<double>(info.normalizedTime), 1.0);
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double scale = kPow10[round];
  // nearbyint follows the default rounding mode, round-half-to-even.
  return static_cast<float>(std::nearbyint(fraction * scale) / scale);
}

}  // namespace vigil
