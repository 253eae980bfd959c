/*
 * Stacks the shooter part on the melee rope: each override calls the melee version first, so both
 * inputs are locked and unlocked together, and an interrupt during an allowed free climb puts away
 * both kinds of weapons.
 */
#include "traversal/rope/ax_grappling_rope_shooter.h"

namespace vigil {

Routine axGrapplingRopeShooter::SetUp() {
  co_await axGrapplingRopeMelee::SetUp();
  drawHideShooterWeapons = GetSceneObject().GetComponent<axDrawHideShooterWeapons>();
  if (!IsAvailable()) co_return;
  shooterMeleeInput = dynamic_cast<axShooterMeleeInput*>(Input());
}

void axGrapplingRopeShooter::SetAimingMode(bool enable, bool isCancled) {
  axGrapplingRopeMelee::SetAimingMode(enable, isCancled);
  if (axShooterMeleeInput* shooter = shooterMeleeInput.Get()) shooter->SetLockShooterInput(enable);
}

void axGrapplingRopeShooter::Interrupt() {
  axGrapplingRopeMelee::Interrupt();
  if (allowFromFreeClimb && IsFreeClimb()) {
    if (axDrawHideShooterWeapons* weapons = drawHideShooterWeapons.Get()) weapons->ForceHideWeapons();
  }
}

}  // namespace vigil
