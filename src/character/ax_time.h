#pragma once
// The add-on's time facade: the engine's clock read scaled or unscaled from one switch, a
// motion-time-scale pair that slows the game together with its physics step, and the
// normalised time of an animator state.
//
// The facade is static, so it reads the engine clock bound to it, through an
// axEngineBinding (ax_engine_binding.h) that the app and the tests hold for the engine's
// lifetime. Unbound, every call reports a null reference and reads 0.
#include "platform/animation/animator.h"
#include "platform/core/time.h"

namespace vigil {

class axTime {
 public:
  axTime() = delete;

  // Prefer axEngineBinding, which also undoes the binding.
  static void Bind(Time* time) {
    clock_ = time;
    stepBeforeMotionScale_ = 0.0f;  // belonged to the clock bound before
  }
  static Time* Bound() { return clock_; }

  // Lives for the whole run; starts false.
  static bool UseUnscaledTime() { return useUnscaledTime_; }
  static void UseUnscaledTime(bool value) { useUnscaledTime_ = value; }
  // False at a time scale of exactly 1; otherwise UseUnscaledTime.
  static bool IsUnscaledTime();

  static float timeScale();
  static void timeScale(float value);
  static float deltaTime();
  // Unscaled, this is the plain unscaled frame interval (no smoothing).
  static float smoothDeltaTime();
  // Unscaled: the real time between physics steps, fixed step / time scale (the fixed step
  // itself at scale 0, when no steps run).
  static float fixedDeltaTime();
  static void fixedDeltaTime(float value);
  static float time();

  // Scale s: the game runs at s and the physics step shrinks by s with it.
  static void SetMotionTimeScale(float newTimeScale);
  // Undoes SetMotionTimeScale: the step goes back to what it was before the first of them and
  // the scale to 1. Without one, the step is divided by the scale (kept at scale 0).
  static void ResetMotionTimeScale();

  // Normalised time of the layer's state (the state being entered during a transition),
  // without its whole passes, rounded half to even to `round` (0..15) decimal digits.
  static float GetNormalizedTime(Animator* animator, int layer, int round);

 private:
  static Time* Clock(const char* op);
  static inline Time* clock_ = nullptr;
  static inline bool useUnscaledTime_ = false;
  // The engine's step before the first SetMotionTimeScale since the last reset (0: none).
  // The reset puts it back: dividing by the last scale alone is wrong after stacked calls,
  // after the unscaled switch changed what the step reads, or after a refused step.
  static inline float stepBeforeMotionScale_ = 0.0f;
};

}  // namespace vigil
