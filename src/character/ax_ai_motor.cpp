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
    if (customAction || math::Magnitude(input) < 0.1f) {
      if (rb) rb->SetVelocity(kVec3Zero);
      MotorTransform().SetPositionAndRotation(a->RootPosition(), a->RootRotation());
      return;
    }
    if (lockMovement) {
      if (rb) {
        rb->SetVelocity(kVec3Zero);
        rb->SetPosition(a->RootPosition());
      }
      if (lockRotation) MotorTransform().SetRotation(a->RootRotation());
      return;
    }
    if (lockRotation && rb) rb->SetRotation(a->RootRotation());
    ControlSpeed(ProfileSpeed());
    if (isCrouching()) ControlSpeed(CurrentSpeedProfile().crouchSpeed);
  }
  if (a && !IsRagdolled() && onAnimatorMove.ListenerCount() > 0) onAnimatorMove.Invoke();
}

}  // namespace vigil
