/*
 * Extends the package's AI motor by running its update steps first and raising the matching event
 * afterwards, so listeners see the updated state.
 */
#include "character/ax_ai_motor.h"

#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

void axAIMotor::UpdateAI() {
  AIMotorLevel::UpdateAI();
  if (onUpdate.ListenerCount() > 0) onUpdate.Invoke();
}

void axAIMotor::LateUpdate() {
  AIMotorLevel::LateUpdate();
  if (onLateUpdate.ListenerCount() > 0) onLateUpdate.Invoke();
}

void axAIMotor::OnAnimatorMove() {
  Animator* a = MotorAnimator();
  if (a && isGrounded && !IsRagdolled()) {
    Rigidbody* rb = Body();
    // Input of length 0.08 counts as idle, 0.1 does not. Velocity is zeroed so physics does not
    // carry the body off the root pose; this path raises no event.
    if (customAction || math::Magnitude(input) < 0.1f) {
      if (rb) rb->SetVelocity(kVec3Zero);
      MotorTransform().SetPositionAndRotation(a->RootPosition(), a->RootRotation());
      return;
    }
    if (MoveWithRootMotion(*a, rb)) return;
  }
  if (a && !IsRagdolled() && onAnimatorMove.ListenerCount() > 0) onAnimatorMove.Invoke();
}

}  // namespace vigil
