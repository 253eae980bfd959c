#pragma once
#include "character/ax_third_person_animator.h"
#include "platform/package/character_motor.h"

namespace vigil {

// The player's controller component: the whole character chain with the add-on's layers.
class axThirdPersonController : public ControllerLevel<axThirdPersonAnimator> {
 public:
  axThirdPersonController() = default;
};

}  // namespace vigil
