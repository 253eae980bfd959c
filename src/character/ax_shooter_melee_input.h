#pragma once
#include "character/ax_melee_combat_input.h"
#include "platform/package/character_input.h"

namespace vigil {

// The player's input component.
class axShooterMeleeInput : public ShooterMeleeInputLevel<axMeleeCombatInput> {
 public:
  axShooterMeleeInput() = default;
};

}  // namespace vigil
