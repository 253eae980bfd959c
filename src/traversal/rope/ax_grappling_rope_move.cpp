// The throw, the pull in physics steps, its normal finish and the interrupt.
#include <limits>

#include "character/ax_free_climb.h"
#include "character/ax_third_person_controller.h"
#include "character/ax_third_person_input.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/rigidbody.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_grappling_rope_ui.h"
#include "traversal/rope/ax_spring_rope.h"

namespace vigil {
namespace {
constexpr std::int32_t kIsCrouchingHash = Animator::StringToHash("IsCrouching");
constexpr std::int32_t kGrapplingRopeMoveHash = Animator::StringToHash("GrapplingRopeMove");
}  // namespace

void axGrapplingRope::ThrowRope() {
  if (!useUnlimitedRope) {
    // The count stops at zero: 3 becomes 2, while 1 and 0 both give 0.
    ropeAmount = ropeAmount - 1 > 0 ? ropeAmount - 1 : 0;
    if (axGrapplingRopeUI* ui = GrapplingRopeUI()) ui->UpdateAmount(ropeAmount, ropeMaxAmount);
  }
  // Stays set until ReadyToGrappleRope takes over or the throw is ended by FinishGrapplingMove or
  // Interrupt.
  isThrowing = true;
  PlayWithRandomPitch(acThrowRope);
  if (axSpringRope* rope = springRope.Get()) rope->Throw(aimPosition);
}

void axGrapplingRope::ReadyToGrappleRope() {
  axThirdPersonController* c = Cc();
  axThirdPersonInput* input = Input();
  Transform* self = tr.Get();
  axSpringRope* rope = springRope.Get();
  if (!c || !input || !self || !rope) return;
  CheckChainedAction();
  input->SetLockAllInput(true);
  if (autoTransitToFreeClimb) c->SetRawInput(Vec3(c->input.x, c->input.y, 1.0f));
  c->MarkGrounded(true);
  MotorActionLocks pull;
  pull.groundCheck = true;
  pull.animations = true;
  pull.noGravity = true;
  c->BeginAction(*this, pull);
  c->ResetInputAnimatorParameters();
  PlayWithRandomPitch(acStartGrappling);
  GrapplingRopeState(GrapplingRopeStateType::GrapplingMove);
  Animator* animator = c->MotorAnimator();
  if (animator) animator->CrossFadeInFixedTime(kGrapplingRopeMoveHash, 0.1f, -1, 0.0f);
  startPosition = self->Position();
  timer = 0.0f;
  const CapsuleCollider* capsule = c->Capsule();
  const float height = capsule ? capsule->Height() : c->colliderHeightDefault;
  targetPosition = rope->targetPosition + kVec3Up * height;
  targetDistance = math::Distance(startPosition, targetPosition);
  isThrowing = false;
  isOnMoveAction = true;
  c->isCrouching(true);
  if (animator) animator->SetBool(kIsCrouchingHash, true);
  input->ChangeCameraState(cameraState, true);
}

void axGrapplingRope::FixedUpdate() {
  if (!isOnMoveAction) return;
  axThirdPersonController* c = Cc();
  Transform* self = tr.Get();
  if (!c || !self) return;
  if (c->isDead) {
    FinishGrapplingMove(false);
    return;
  }
  const Vec3 position = self->Position();
  if (position.y > c->heightReached) c->MarkHeightReached(position.y);
  remainDistance = math::Distance(position, targetPosition);
  const float dt = GetTime().FixedDeltaTime();
  timer += dt;
  if (remainDistance <= colliderRadius) {
    FinishGrapplingMove(false);
    return;
  }
  if (grapplingStamina > 0.0f) {
    if (c->currentStamina <= 0.0f) {
      FinishGrapplingMove(false);
      return;
    }
    c->SpendStamina(grapplingStamina, true, staminaRecoveryDelay, false);
  }
  // The path is recomputed from the start every step, so the curves' offsets never add up.
  const float t = timer / (targetDistance / moveSpeed);
  Vec3 p = math::Lerp(startPosition, targetPosition, t);
  p = math::MoveTowards(p, targetPosition, dt * moveSpeed * moveSpeedCurve.Evaluate(t));
  p += kVec3Up * offsetYCurve.Evaluate(t);
  newPosition = p;
  self->SetPosition(p);
  if (t >= 1.0f) ReleaseHook(false);
  const Vec3 euler = self->EulerAngles();
  self->SetEulerAngles({0.0f, euler.y, euler.z});
  OnMoving.Invoke();
}

void axGrapplingRope::ReleaseHook(bool immediate) {
  if (axSpringRope* rope = springRope.Get()) rope->Release(immediate);
}

void axGrapplingRope::RestoreMotor(bool markGrounded) {
  axThirdPersonController* c = Cc();
  axThirdPersonInput* input = Input();
  if (c) {
    c->isCrouching(false);
    c->MarkJumping(false);
    c->MarkSprinting(false);
    c->MarkStrafing(false);
  }
  if (input) {
    input->SetLockAllInput(false);
    input->lockMoveInput = false;
  }
  if (c) {
    // The aim's locks, then the pull's hold on the motor.
    c->ReleaseInputLocks();
    if (markGrounded) c->MarkGrounded(true);
    c->EndAction(*this);
    c->ResetInputAnimatorParameters();
  }
  if (input) input->ResetCameraState();
}

void axGrapplingRope::FinishGrapplingMove(bool byForce) {
  if (byForce) remainDistance = colliderRadius;
  if (!isOnMoveAction) {
    Log::Error("FinishGrapplingMove");
    return;
  }
  isOnMoveAction = false;
  ReleaseHook(true);
  isThrowing = false;
  if (AudioSource* source = audioSource.Get()) source->Stop();
  isOnAction = false;
  GrapplingRopeState(GrapplingRopeStateType::None);
  // A pull that reached a climbable wall leaves the hero on it: marked grounded in mid-air he
  // would drop and take the fall.
  const bool onWall = !byForce && autoTransitToFreeClimb && HandToFreeClimb();
  RestoreMotor(!onWall);
  if (onWall) TakeFreeClimb();
  OnFinishAction.Invoke();
}

bool axGrapplingRope::HandToFreeClimb() {
  axThirdPersonController* c = Cc();
  Transform* self = tr.Get();
  axFreeClimb* climb = c ? c->FreeClimb() : nullptr;
  if (!c || !self || !climb) return false;
  // Face along the pull: the wall the rope bit on is ahead.
  const Vec3 along = targetPosition - startPosition;
  if (along.x * along.x + along.z * along.z > 1e-6f)
    self->SetRotation(math::LookRotation(math::Normalize(Vec3(along.x, 0.0f, along.z)), kVec3Up));
  RaycastHit hit;
  return climb->FindClimbWall(hit);
}

void axGrapplingRope::TakeFreeClimb() {
  axThirdPersonController* c = Cc();
  axFreeClimb* climb = c ? c->FreeClimb() : nullptr;
  if (!c || !climb) return;
  if (Rigidbody* rb = c->Body()) rb->SetVelocity(kVec3Zero);
  c->SetRawInput(kVec3Zero);
  // A hand-over, not a regrab after letting go: the re-entry delay does not apply.
  climb->lastClimbTransitionTime = -std::numeric_limits<double>::infinity();
  if (!climb->TryEnterClimb()) c->MarkGrounded(true);
}

void axGrapplingRope::Interrupt() {
  // Any state but None can be interrupted, so this also covers aiming and a rope in flight,
  // whereas FinishGrapplingMove accepts only a running pull.
  if (grapplingRopeState == GrapplingRopeStateType::None) return;
  GrapplingRopeState(GrapplingRopeStateType::None);
  isOnAction = false;
  if (AudioSource* source = audioSource.Get()) source->Stop();
  remainDistance = colliderRadius;
  ReleaseHook(true);
  isThrowing = false;
  isOnMoveAction = false;
  SetAimingMode(false, true);
  RestoreMotor(false);
}

}  // namespace vigil
