#include "character/ax_free_climb.h"

#include "character/ax_grappling_rope_base.h"
#include "character/ax_third_person_motor.h"
#include "platform/animation/animator.h"

namespace vigil {

axThirdPersonMotor* axFreeClimb::AxMotor() const { return dynamic_cast<axThirdPersonMotor*>(Motor()); }

bool axFreeClimb::RopeOnAction() const {
  const axThirdPersonMotor* m = AxMotor();
  return m && m->IsGrapplingRopeOnAction();
}

bool axFreeClimb::IsFreeClimb() const {
  const MotorControllerCore* cc = Motor();
  const Animator* a = cc ? cc->MotorAnimator() : nullptr;
  return a && a->HasController() && a->GetBool(isFreeClimbHash);
}

void axFreeClimb::IsFreeClimb(bool value) {
  MotorControllerCore* cc = Motor();
  Animator* a = cc ? cc->MotorAnimator() : nullptr;
  // A controller that lacks the parameter is left alone.
  if (a && a->HasController() && a->HasParameter(isFreeClimbHash)) a->SetBool(isFreeClimbHash, value);
}

bool axFreeClimb::FreeClimbStartCondition() const { return RopeOnAction() ? allowFromGrapplingRope : true; }

void axFreeClimb::CheckChainedAction() {
  if (RopeOnAction() && allowFromGrapplingRope) {
    // AxMotor() can't be null here, as RopeOnAction() has just found the motor.
    if (axGrapplingRopeBase* rope = AxMotor()->GrapplingRope()) rope->Interrupt();
  }
}

void axFreeClimb::Interrupt() { ExitClimb(); }

void axFreeClimb::EnterClimb() {
  if (!FreeClimbStartCondition()) return;
  IsFreeClimb(true);
  CheckChainedAction();
  FreeClimb::EnterClimb();
}

void axFreeClimb::ExitClimb() {
  const bool wasClimbing = dragInfo.inDrag || isClimbingUp;
  FreeClimb::ExitClimb();
  IsFreeClimb(false);
  // Leaving for the rope: allow a new climb 0.2 s later instead of 2 s. Only a real exit
  // moves the stamp, or repeated interrupts would push it ever further back.
  if (wasClimbing && RopeOnAction() && allowFromGrapplingRope) lastClimbTransitionTime -= 1.8;
}

void axFreeClimb::UpdateHandIK() {
  if (IsFreeClimb() && RopeOnAction()) {
    // Returns without the base update, so the weight stays at zero while the rope is in action.
    handIKWeight = 0.0f;
    return;
  }
  FreeClimb::UpdateHandIK();
}

}  // namespace vigil
