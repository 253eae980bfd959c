#pragma once
#include "character/ax_third_person_motor.h"
#include "platform/package/character_motor.h"

namespace vigil {

// The add-on's animation level; the package's animator feed and reset are used as they are.
class axThirdPersonAnimator : public AnimatorLevel<axThirdPersonMotor> {
 public:
  axThirdPersonAnimator() = default;
};

}  // namespace vigil
