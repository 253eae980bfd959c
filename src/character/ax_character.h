#pragma once
#include "character/ax_health_controller.h"
#include "platform/package/character_base.h"

namespace vigil {

// The add-on's character level; it changes nothing of the package's.
class axCharacter : public CharacterBaseLevel<axHealthController> {
 public:
  axCharacter() = default;
};

}  // namespace vigil
