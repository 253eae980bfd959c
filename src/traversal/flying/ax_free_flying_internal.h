#pragma once
// What the files of the flying ability share: the animator names they write, the cross-fade
// time, and small pose helpers.
#include <cmath>
#include <cstdint>

#include "platform/animation/animator.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"

namespace vigil::flying_detail {
inline constexpr std::int32_t kIsGrounded = Animator::StringToHash("IsGrounded");
inline constexpr std::int32_t kInputHorizontal = Animator::StringToHash("InputHorizontal");
inline constexpr std::int32_t kInputVertical = Animator::StringToHash("InputVertical");
inline constexpr float kCrossFade = 0.25f;

// Euler angles in 0..360; float noise around a full turn counts as 0, so a level body facing
// heading 0 reads (0, 0, 0) and not (359.99, 0, 0).
inline float Degrees360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a < 1e-3f || a > 360.0f - 1e-3f) a = 0.0f;
  return a;
}

inline const char* IdleStateName(int value) {
  switch (value) {
    case 0:
      return "FlyingIdle_HandsOnWaist";
    case 1:
      return "FlyingIdle_CrossArms";
    case 2:
      return "FlyingIdle_HasWeapon";
    default:
      return nullptr;
  }
}

inline void SetPose(Transform& tr, Rigidbody* rb, const Quat& rotation) {
  tr.SetRotation(rotation);
  if (rb) rb->SetRotation(tr.Rotation());
}
}  // namespace vigil::flying_detail
