#pragma once
// The add-on's own animator parameter identifiers; the character package keeps the table of
// its locomotion parameters. Each identifier is the hash of the name it is spelt as, fixed at
// compile time, so every animator, scene and run agrees on it.
#include <cstdint>

#include "platform/animation/animator.h"

namespace vigil {

class axAnimatorParameters {
 public:
  axAnimatorParameters() = delete;

  static constexpr std::int32_t AnimationSpeed = Animator::StringToHash("AnimationSpeed");
  static constexpr std::int32_t HorizontalInput = Animator::StringToHash("HorizontalInput");
  static constexpr std::int32_t VerticalInput = Animator::StringToHash("VerticalInput");
  static constexpr std::int32_t MoveSet_ID = Animator::StringToHash("MoveSet_ID");
  static constexpr std::int32_t HorizontalVelocity = Animator::StringToHash("HorizontalVelocity");
  static constexpr std::int32_t IgnoreFalling = Animator::StringToHash("IgnoreFalling");
};

}  // namespace vigil
