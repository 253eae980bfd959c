/*
 * Moves and turns an AI character from a wanted direction and speed level. UpdateAI turns these
 * into the motor's input and animator values each frame, and FixedUpdateAI turns the body each
 * physics step. Speed is applied in one of two places: OnAnimatorMove when an animator drives a
 * grounded character, FixedUpdateAI otherwise.
 */
#include "platform/package/ai_character_motor.h"

#include <cmath>

#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
}  // namespace

AIMotorCore::AIMotorCore() = default;
AIMotorCore::~AIMotorCore() = default;

void AIMotorCore::InitAI() {
  // The AI has no stamina bar to watch; sprinting is its choice alone.
  sprintStamina = 0.0f;
}

// Height is dropped and negative levels become 0. A direction without a horizontal part also
// forces level 0, so a positive level comes with a heading.
void AIMotorCore::SetMovement(const Vec3& worldDirection, float level) {
  desiredDirection = math::Normalize(Flat(worldDirection));
  speedLevel = math::SqrMagnitude(desiredDirection) > 0.0f ? std::max(0.0f, level) : 0.0f;
}

void AIMotorCore::StopMoving() {
  desiredDirection = kVec3Zero;
  speedLevel = 0.0f;
}

// Level 0 also yields the walk speed, so standing still has to be handled by the caller. Strafing
// ignores the sign, which makes -0.6 and 0.6 both run.
float AIMotorCore::ProfileSpeed() const {
  const MovementSpeed& p = CurrentSpeedProfile();
  const float level = isStrafing ? std::fabs(strafeMagnitude) : speedLevel;
  if (level <= 0.5f) return p.walkSpeed;
  if (level <= 1.0f) return p.runningSpeed;
  return p.sprintSpeed;
}

bool AIMotorCore::RootMotionDriven() const {
  const Animator* a = MotorAnimator();
  return a && a->Enabled() && a->HasController();
}

void AIMotorCore::UpdateAI() {
  // What the input component does for the player: the movement input and the animator feed.
  const bool still = IsDead() || IsRagdolled();
  input = still ? kVec3Zero : Vec3(0.0f, 0.0f, speedLevel);
  moveDirection = still ? kVec3Zero : desiredDirection;
  isSprinting = !still && speedLevel > 1.0f;
  // The clamp stops a long frame from overshooting: a smoothing of 6 over 0.25 s would give 1.5,
  // and 1 lands on the target.
  const float t = math::Clamp01(CurrentSpeedProfile().movementSmooth * DeltaTime());
  inputMagnitude = math::Lerp(inputMagnitude, still ? 0.0f : speedLevel, t);
  if (inputMagnitude < 1e-3f) inputMagnitude = 0.0f;
  verticalSpeed = inputMagnitude;
  horizontalSpeed = isStrafing ? strafeMagnitude : 0.0f;
  UpdateAnimator();
}

// Each call blends onward from the last moveSpeed, so a crouching step, which calls it twice,
// blends twice: from 0 with a factor of 0.5, profile speed 4 gives 2, then crouch speed 1 gives
// 1.5.
void AIMotorCore::ControlSpeed(float speed) {
  const float t = math::Clamp01(CurrentSpeedProfile().movementSmooth * FixedDeltaTime());
  moveSpeed = math::Lerp(moveSpeed, speed, t);
  MoveCharacter(moveDirection);
}

void AIMotorCore::FixedUpdateAI() {
  UpdateMotor();
  if (IsDead() || IsRagdolled()) {
    if (IsDead() && !IsRagdolled()) StopCharacter();
    return;
  }
  if (!lockRotation && !customAction) {
    const Vec3 facing = HasMovementInput() ? moveDirection : lookDirection;
    if (math::SqrMagnitude(Flat(facing)) > 0.0f) RotateToDirection(facing, CurrentSpeedProfile().rotationSpeed);
  }
  // On the ground the root-motion callback applies the speed. In the air that callback returns
  // early, so the step continues here.
  if (RootMotionDriven() && isGrounded) return;
  if (!HasMovementInput()) {
    // Cleared so that the next start blends up from zero.
    moveSpeed = 0.0f;
    StopCharacter();
    return;
  }
  ControlSpeed(ProfileSpeed());
  if (isCrouching()) ControlSpeed(CurrentSpeedProfile().crouchSpeed);
}

void AIMotorCore::OnAnimatorMove() {
  Animator* a = MotorAnimator();
  if (!a || !isGrounded || IsRagdolled()) return;
  Rigidbody* rb = Body();
  // UpdateAI puts the speed level alone into input, so this magnitude is the level itself; walking
  // at 0.5 is well above the threshold.
  if (customAction || math::Magnitude(input) < 0.1f) {
    if (rb) {
      rb->SetVelocity(kVec3Zero);
      rb->SetPosition(a->RootPosition());
      rb->SetRotation(a->RootRotation());
    }
    return;
  }
  MoveWithRootMotion(*a, rb);
}

bool AIMotorCore::MoveWithRootMotion(Animator& a, Rigidbody* rb) {
  if (lockMovement) {
    if (rb) {
      rb->SetVelocity(kVec3Zero);
      rb->SetPosition(a.RootPosition());
    }
    if (lockRotation) MotorTransform().SetRotation(a.RootRotation());
    return true;
  }
  // FixedUpdateAI does not turn the body while rotation is locked, so the heading follows the
  // animation here.
  if (lockRotation && rb) rb->SetRotation(a.RootRotation());
  ControlSpeed(ProfileSpeed());
  if (isCrouching()) ControlSpeed(CurrentSpeedProfile().crouchSpeed);
  return false;
}

}  // namespace vigil
