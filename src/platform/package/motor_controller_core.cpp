/*
 * Turns smoothed input and action requests into the motor state that the physics-step code in
 * MotorCore works from. UpdateMoveDirection has to run first, because ControlLocomotionType hands
 * its moveDirection to MoveCharacter and ControlRotationType turns the body towards it. Jump and
 * Roll set flags and timers that UpdateMotor later counts down and clears. Neither tests whether
 * it is allowed, so a caller asks JumpConditions or RollConditions beforehand.
 */
#include <algorithm>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_motor.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
constexpr std::int32_t kRollState = Animator::StringToHash("Roll");
}  // namespace

MotorControllerCore::MotorControllerCore() = default;
MotorControllerCore::~MotorControllerCore() = default;

void MotorControllerCore::UpdateMoveDirection(const CharacterCamera* camera) {
  const MovementSpeed& speed = CurrentSpeedProfile();
  const float t = math::Clamp01(speed.movementSmooth * DeltaTime());
  inputSmooth = math::Lerp(inputSmooth, input, t);
  // The lerp only creeps towards zero, so once the stick is released a remainder shorter than 0.01
  // is cut to a true stop.
  if (math::SqrMagnitude(input) == 0.0f && math::SqrMagnitude(inputSmooth) < 1e-4f) inputSmooth = kVec3Zero;
  const float m = std::min(1.0f, math::Magnitude(Flat(inputSmooth)));
  inputMagnitude = isSprinting ? std::min(1.5f, m + 0.5f) : m;

  Vec3 forward = kVec3Forward;
  Vec3 right = kVec3Right;
  if (camera && !rotateByWorld) {
    forward = math::Normalize(Flat(camera->Forward()));
    // A camera looking straight down has no horizontal forward; its up axis then lies flat and
    // gives the heading instead.
    if (math::SqrMagnitude(forward) == 0.0f) forward = math::Normalize(Flat(camera->Up()));
    right = math::Normalize(Flat(camera->Right()));
  }
  if (math::SqrMagnitude(forward) > 0.0f) cameraForward = forward;
  moveDirection = right * inputSmooth.x + forward * inputSmooth.z;

  // The animator's speed values: walk 0.5, run 1, sprint 1.5.
  const float scale = isSprinting ? 1.5f : (speed.walkByDefault || isCrouching()) ? 0.5f : 1.0f;
  if (isStrafing) {
    horizontalSpeed = inputSmooth.x * scale;
    verticalSpeed = inputSmooth.z * scale;
  } else {
    horizontalSpeed = 0.0f;
    // Scales m, not inputMagnitude, which already holds the sprint bonus: full input while
    // sprinting gives 1 * 1.5 = 1.5, not 1.5 * 1.5.
    verticalSpeed = m * scale;
  }
}

void MotorControllerCore::ControlLocomotionType() {
  if (lockMovement || customAction) return;
  if (locomotionType == LocomotionType::OnlyStrafe) isStrafing = true;
  if (locomotionType == LocomotionType::OnlyFree) isStrafing = false;
  SetControllerMoveSpeed(isStrafing ? strafeSpeed : freeSpeed);
  // A zero direction still goes through MoveCharacter, so the body is actively stopped instead of
  // coasting on its old velocity.
  MoveCharacter(stopMove || IsDead() ? kVec3Zero : moveDirection);
}

void MotorControllerCore::ControlRotationType() {
  if (lockRotation || customAction || IsDead()) return;
  if (!isGrounded && !jumpAndRotate) return;
  if (isStrafing && !isSprinting) {
    RotateToDirection(cameraForward, strafeSpeed.rotationSpeed);
  } else if (HasMovementInput() || freeSpeed.rotateWithCamera) {
    const Vec3 dir = HasMovementInput() ? moveDirection : cameraForward;
    RotateToDirection(dir, freeSpeed.rotationSpeed);
  }
}

void MotorControllerCore::Sprint(bool value) {
  // Letting go of sprint lifts the block that CheckStamina sets when stamina runs out.
  if (!value) SetSprintExhausted(false);
  const bool conditions = currentStamina > 0.0f && !SprintExhausted() && HasMovementInput() && !customAction &&
                          !IsDead() && !(isStrafing && sprintOnlyFree) && !(isCrouching() && !CheckCanStandUp());
  if (value && conditions) {
    if (!isSprinting) {
      if (isCrouching()) isCrouching(false);
      isSprinting = true;
      OnStartSprinting.Invoke();
    }
  } else if (isSprinting && (!useContinuousSprint || !conditions)) {
    // With useContinuousSprint a released input does not end the sprint; it lasts until one of the
    // conditions fails, such as empty stamina or no movement.
    EndSprint();
  }
}

void MotorControllerCore::ToggleStrafe() {
  if (sprintOnlyFree && isSprinting) {
    EndSprint();
    isStrafing = true;
    return;
  }
  isStrafing = !isStrafing;
}

void MotorControllerCore::Strafe() {
  if (locomotionType != LocomotionType::FreeWithStrafe) return;
  ToggleStrafe();
}

void MotorControllerCore::Crouch() {
  if (customAction) return;
  if (isCrouching()) {
    if (CheckCanStandUp()) isCrouching(false);
  } else if (isGrounded) {
    isCrouching(true);
    EndSprint();
  }
}

bool MotorControllerCore::JumpConditions() const {
  return isGrounded && !isJumping && !customAction && !lockMovement && !IsDead() && !isCrouching() && !isRolling &&
         GroundAngle() < slopeLimit && currentStamina >= jumpStamina;
}

void MotorControllerCore::Jump(bool consumeStamina) {
  Rigidbody* rb = Body();
  if (!rb) return;
  float g = 9.81f;
  if (PhysicsWorld* physics = Physics()) g = std::max(0.01f, -physics->Gravity().y);
  const Vec3 v = rb->Velocity();
  // Launch speed from v = sqrt(2gh): a height of 1 under gravity 9.81 gives about 4.43 upwards.
  // Horizontal velocity is kept.
  rb->SetVelocity({v.x, std::sqrt(2.0f * g * std::max(0.0f, jumpHeight)), v.z});
  isJumping = true;
  isGrounded = false;
  // For these 0.3 seconds isJumping keeps CheckGround from landing the character again while its
  // feet are still close to the floor.
  jumpCounter = 0.3f;
  heightReached = MotorTransform().Position().y;
  if (consumeStamina) {
    ReduceStamina(jumpStamina, false);
    currentStaminaRecoveryDelay = staminaRecoveryDelay;
  }
  OnJump.Invoke();
}

bool MotorControllerCore::RollConditions() const {
  return isGrounded && !isRolling && !isJumping && !customAction && !IsDead() && currentStamina > rollStamina;
}

void MotorControllerCore::Roll() {
  isRolling = true;
  rollCounter = rollDuration;
  ReduceStamina(rollStamina, false);
  currentStaminaRecoveryDelay = staminaRecoveryDelay;
  if (Animator* a = MotorAnimator(); a && a->HasController() && a->HasState(0, kRollState))
    a->CrossFadeInFixedTime(kRollState, 0.1f, 0);
}

}  // namespace vigil
