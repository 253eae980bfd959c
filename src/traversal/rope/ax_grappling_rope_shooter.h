#pragma once
// The rope for a shooter: as the melee rope, and the shooter's aim and shot inputs are held
// while aiming. Without a shooter input on the character it behaves as the melee rope.
#include "character/ax_draw_hide_shooter_weapons.h"
#include "character/ax_shooter_melee_input.h"
#include "traversal/rope/ax_grappling_rope_melee.h"

namespace vigil {

class axGrapplingRopeShooter : public axGrapplingRopeMelee {
 public:
  axGrapplingRopeShooter() = default;

  Handle<axShooterMeleeInput> shooterMeleeInput;            // the character's input when it is a shooter input
  Handle<axDrawHideShooterWeapons> drawHideShooterWeapons;  // on the character, if any

  Routine SetUp() override;
  void SetAimingMode(bool enable, bool isCancled) override;
  void Interrupt() override;
};

}  // namespace vigil
