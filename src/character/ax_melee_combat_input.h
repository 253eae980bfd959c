/*
 * Stacks the package's melee input level on the add-on's basic input, adding nothing.
 */
#pragma once
#include "character/ax_third_person_input.h"
#include "platform/package/character_input.h"

namespace vigil {

class axMeleeCombatInput : public MeleeInputLevel<axThirdPersonInput> {
 public:
  axMeleeCombatInput() = default;
};

}  // namespace vigil
