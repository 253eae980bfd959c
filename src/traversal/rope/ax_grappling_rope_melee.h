#pragma once
// The rope for a melee fighter: attacks are held while aiming (the throw button is also the
// attack button), and an interrupt that finds the character climbing puts the weapons away.
// Without a melee input or a draw/hide component on the character it behaves as the basic
// rope in that respect.
#include <cstdint>

#include "character/ax_draw_hide_melee_weapons.h"
#include "character/ax_melee_combat_input.h"
#include "traversal/rope/ax_grappling_rope_basic.h"

namespace vigil {

class axGrapplingRopeMelee : public axGrapplingRopeBasic {
 public:
  axGrapplingRopeMelee() = default;

  Handle<axMeleeCombatInput> meleeCombatInput;     // the character's input when it is a melee input
  Handle<axDrawHideMeleeWeapons> drawHideWeapons;  // on the character, if any
  std::int32_t isFreeClimbHash = Animator::StringToHash("IsFreeClimb");

  // The animator's "IsFreeClimb", written by the free climb.
  bool IsFreeClimb() const;

  Routine SetUp() override;
  void SetAimingMode(bool enable, bool isCancled) override;
  void Interrupt() override;
};

}  // namespace vigil
