// The escape dash, the sprint roll and the sprint crash.
#include "traversal/flying/ax_free_flying.h"

#include <algorithm>
#include <cmath>

#include "character/ax_animator_parameters.h"
#include "character/ax_grappling_rope_base.h"
#include "character/ax_third_person_motor.h"
#include "character/ax_time.h"
#include "platform/animation/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/utility/axs_raycast.h"
#include "traversal/flying/ax_free_flying_internal.h"
#include "traversal/forces/ax_wind_force.h"
#include "traversal/forces/ax_wind_force_target.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil {
using namespace flying_detail;

// ---------------------------------------------------------------- escape and sprint roll

void axFreeFlying::EscapeInput() {
  MotorControllerCore* cc = Motor();
  if (!cc || !tr || !HasInput()) return;
  if (cc->isSprinting || cc->customAction) return;
  if (escapeStamina > 0.0f && escapeStamina > cc->currentStamina) return;
  if (!(escapeInput.useInput && escapeInput.GetButtonDown())) return;
  Vec3 direction = tr->Forward();
  const char* state = "FlyingEscape_F";
  if (cc->isStrafing) {
    Log::Message("strafing");
    if (cc->input.z > 0.1f) {
      direction = tr->Forward();
    } else if (cc->input.z < -0.1f) {
      direction = -tr->Forward();
      state = "FlyingEscape_B";
    } else if (cc->input.x > 0.1f) {
      direction = tr->Right();
      state = "FlyingEscape_R";
    } else if (cc->input.x < -0.1f) {
      direction = -tr->Right();
      state = "FlyingEscape_L";
    } else {
      flyingEscapeDirection = kVec3Zero;
      return;
    }
  }
  flyingEscapeDirection = direction;
  if (Animator* a = MotorAnimator()) a->CrossFadeInFixedTime(state, kCrossFade, -1, 0.0f);
  cc->currentStaminaRecoveryDelay = staminaRecoveryDelay;
  cc->DrainStamina(escapeStamina, true);
}

void axFreeFlying::SprintRollInput() {
  MotorControllerCore* cc = Motor();
  if (!cc || !tr || !HasInput()) return;
  if (!cc->isSprinting || cc->customAction) return;
  if (sprintRollStamina > 0.0f && sprintRollStamina > cc->currentStamina) return;
  const char* state = nullptr;
  if (sprintRollLeftInput.useInput && sprintRollLeftInput.GetButtonDown()) {
    state = "FlyingSprintRoll_L";
    sprintRollDirection_ = -tr->Right();
  } else if (sprintRollRightInput.useInput && sprintRollRightInput.GetButtonDown()) {
    state = "FlyingSprintRoll_R";
    sprintRollDirection_ = tr->Right();
  } else if (sprintRollUpInput.useInput && sprintRollUpInput.GetButtonDown()) {
    state = "FlyingSprintRoll_U";
    sprintRollDirection_ = tr->Up();
  } else {
    return;
  }
  if (Animator* a = MotorAnimator()) a->CrossFadeInFixedTime(state, kCrossFade, -1, 0.0f);
  cc->currentStaminaRecoveryDelay = staminaRecoveryDelay;
  cc->DrainStamina(sprintRollStamina, true);
}

void axFreeFlying::UpdateMoveByAnimation(bool rootMotion, float multiplier, const Vec3& direction) {
  MotorControllerCore* cc = Motor();
  Rigidbody* body = rb.Get();
  CapsuleCollider* cap = MotorCapsule();
  if (!cc || !body) return;
  const float fdt = axTime::fixedDeltaTime();
  if (!(fdt > 0.0f)) return;
  const axFreeFlyingSpeed& m = cc->isStrafing ? strafeSpeed : freeSpeed;
  if (cap)
    AXSRaycast::CheckMoveStopWeight(*body, *cap, moveStopLayerMask, hitScratch_, moveStopWeight,
                                    maxMoveStopCheckDistance, m.movementSmooth, false);
  Vec3 displacement;
  if (rootMotion) {
    const Animator* a = MotorAnimator();
    displacement = (a ? a->Velocity() * fdt : kVec3Zero) * multiplier;
  } else {
    displacement = direction * fdt * currentMoveSpeed * multiplier;
  }
  body->SetVelocity(displacement / fdt * (1.0f - moveStopWeight));
}

void axFreeFlying::UpdateEscapeMovement() {
  UpdateMoveByAnimation(useFlyingEscapeRootMotion, flyingEscapeSpeedMultiplier, flyingEscapeDirection);
}

void axFreeFlying::UpdateSprintRollMovement() {
  UpdateMoveByAnimation(useFlyingSprintRollRootMotion, flyingSprintRollSpeedMultiplier, sprintRollDirection_);
}

// ---------------------------------------------------------------- crash

void axFreeFlying::OnCollisionEnter(const Collision& collision) { OnCollision(collision); }

void axFreeFlying::OnCollision(const Collision& collision) {
  if (!isOnAction || !collision.sceneObject || !tr) return;
  if (!obstacleLayerMask.Contains(collision.sceneObject->Layer())) return;
  if (IsFlyingEscape() && noRagdolOnEscape) return;
  if (IsFlyingSprintRoll() && noRagdollOnSprintRoll) return;
  MotorControllerCore* cc = Motor();
  CapsuleCollider* cap = MotorCapsule();
  if (!cc || !cap || !cc->isSprinting) return;
  RaycastHit hit;
  if (!AXSRaycast::CheckForwardRayCollision(*tr, tr->Forward(), *cap, hit, obstacleLayerMask, 1.0f, true)) return;
  crashAngle.current = std::fabs(90.0f - math::Angle(tr->Forward(), -hit.normal));
  // The speed it hit with: the contact has already stopped the body by the time we hear of it.
  crashVelocity.current = math::Magnitude(collision.otherVelocity - collision.relativeVelocity);
  if (!(crashAngle.IsInRange(crashAngle.current) && crashVelocity.current >= crashVelocity.origin)) return;
  Ragdoll* rd = ragdoll.Get();
  if (activeRagdollOnSprintCrash && rd) {
    rd->ActivateRagdoll();
    ExitActionState();
  } else if (autoCancelFlying) {
    ExitActionState();
  }
}

}  // namespace vigil
