/*
 * Each override runs the basic rope's version first and then adds the melee part through two
 * handles that SetUp fills. An empty handle skips that part.
 */
#include "traversal/rope/ax_grappling_rope_melee.h"

#include "character/ax_third_person_controller.h"

namespace vigil {

bool axGrapplingRopeMelee::IsFreeClimb() const {
  const axThirdPersonController* c = Cc();
  const Animator* a = c ? c->MotorAnimator() : nullptr;
  // An animator without the parameter counts as not climbing, as does a missing controller or
  // animator.
  return a && a->HasParameter(isFreeClimbHash) && a->GetBool(isFreeClimbHash);
}

Routine axGrapplingRopeMelee::SetUp() {
  co_await axGrapplingRopeBasic::SetUp();
  drawHideWeapons = GetSceneObject().GetComponent<axDrawHideMeleeWeapons>();
  // The cast leaves the handle empty for an input of another type.
  if (IsAvailable()) meleeCombatInput = dynamic_cast<axMeleeCombatInput*>(Input());
}

void axGrapplingRopeMelee::SetAimingMode(bool enable, bool isCancled) {
  axGrapplingRopeBasic::SetAimingMode(enable, isCancled);
  if (axMeleeCombatInput* melee = meleeCombatInput.Get()) melee->SetLockMeleeInput(enable);
}

void axGrapplingRopeMelee::Interrupt() {
  axGrapplingRopeBasic::Interrupt();
  // Leaving for a climb: hands free for the wall.
  if (allowFromFreeClimb && IsFreeClimb()) {
    if (axDrawHideMeleeWeapons* weapons = drawHideWeapons.Get()) weapons->ForceHideWeapons();
  }
}

}  // namespace vigil
