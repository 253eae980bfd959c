#pragma once
#include "character/ax_third_person_controller.h"
#include "platform/package/character_input.h"

namespace vigil {

// The add-on's basic input level; the package's handling is used as it is.
class axThirdPersonInput : public CharacterInput {
 public:
  axThirdPersonInput() = default;
  // The motor as the add-on's controller, or null when the motor is another chain.
  axThirdPersonController* Controller() const { return dynamic_cast<axThirdPersonController*>(Motor()); }
};

}  // namespace vigil
