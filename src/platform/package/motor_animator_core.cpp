/*
 * Copies the motor's state into animator parameters. RegisterAnimatorStateInfos looks up the layer
 * indices, UpdateAnimator pushes the current flags and speeds, and ResetInputAnimatorParameters
 * writes a standing pose's values. Parameters are addressed by name hashes computed at compile
 * time, and the helpers skip those a controller lacks. Each method returns early without an
 * animator that has a controller.
 */
#include "platform/animation/animator.h"
#include "platform/package/character_motor.h"

namespace vigil {
namespace {
// The animator vocabulary of the player's controller.
constexpr std::int32_t kIsStrafing = Animator::StringToHash("IsStrafing");
constexpr std::int32_t kIsSprinting = Animator::StringToHash("IsSprinting");
constexpr std::int32_t kIsSliding = Animator::StringToHash("IsSliding");
constexpr std::int32_t kIsCrouching = Animator::StringToHash("IsCrouching");
constexpr std::int32_t kIsGrounded = Animator::StringToHash("IsGrounded");
// The hash is taken from the exact text, so the lower-case first letter must match the
// controller's parameter.
constexpr std::int32_t kIsDead = Animator::StringToHash("isDead");
constexpr std::int32_t kGroundDistance = Animator::StringToHash("GroundDistance");
constexpr std::int32_t kVerticalVelocity = Animator::StringToHash("VerticalVelocity");
constexpr std::int32_t kInputHorizontal = Animator::StringToHash("InputHorizontal");
constexpr std::int32_t kInputVertical = Animator::StringToHash("InputVertical");
constexpr std::int32_t kInputMagnitude = Animator::StringToHash("InputMagnitude");

// Controllers of other characters may lack some parameters; skip those quietly.
void SetBool(Animator& a, std::int32_t id, bool v) {
  if (a.HasParameter(id)) a.SetBool(id, v);
}
void SetFloat(Animator& a, std::int32_t id, float v) {
  if (a.HasParameter(id)) a.SetFloat(id, v);
}
// The damped form moves toward the value over time, which is why it needs the frame time as well.
void SetFloat(Animator& a, std::int32_t id, float v, float damp, float dt) {
  if (a.HasParameter(id)) a.SetFloat(id, v, damp, dt);
}
}  // namespace

MotorAnimatorCore::MotorAnimatorCore() = default;
MotorAnimatorCore::~MotorAnimatorCore() = default;

void MotorAnimatorCore::RegisterAnimatorStateInfos() {
  Animator* a = MotorAnimator();
  if (!a || !a->HasController()) return;
  upperBodyLayer = a->GetLayerIndex("UpperBody");
  fullBodyLayer = a->GetLayerIndex("FullBody");
}

void MotorAnimatorCore::UpdateAnimator() {
  Animator* a = MotorAnimator();
  // disableAnimations freezes the parameters at their last values.
  if (!a || !a->Enabled() || !a->HasController() || disableAnimations) return;
  SetBool(*a, kIsStrafing, isStrafing);
  SetBool(*a, kIsSprinting, isSprinting);
  SetBool(*a, kIsSliding, isSliding);
  SetBool(*a, kIsCrouching, isCrouching());
  SetBool(*a, kIsGrounded, isGrounded);
  SetBool(*a, kIsDead, IsDead());
  SetFloat(*a, kGroundDistance, groundDistance);
  SetFloat(*a, kVerticalVelocity, verticalVelocity);
  // Smoothing comes from the active speed profile, so it can change with the way of moving.
  const MovementSpeed& speed = CurrentSpeedProfile();
  const float dt = DeltaTime();
  if (isStrafing) {
    // stopMove sends 0 through the same damping, so the blend eases to a halt instead of snapping.
    SetFloat(*a, kInputHorizontal, stopMove ? 0.0f : horizontalSpeed, speed.animationSmooth, dt);
    SetFloat(*a, kInputVertical, stopMove ? 0.0f : verticalSpeed, speed.animationSmooth, dt);
  } else {
    SetFloat(*a, kInputVertical, stopMove ? 0.0f : verticalSpeed, speed.animationSmooth, dt);
    // Outside strafing there is no sideways input; damping toward 0 lets what strafing left behind
    // fade out.
    SetFloat(*a, kInputHorizontal, 0.0f, speed.animationSmooth, dt);
  }
  SetFloat(*a, kInputMagnitude, stopMove ? 0.0f : inputMagnitude, speed.animationSmooth, dt);
}

void MotorAnimatorCore::ResetInputAnimatorParameters() {
  Animator* a = MotorAnimator();
  if (!a || !a->HasController()) return;
  // These writes are undamped and take effect at once, even with disableAnimations set. Strafing,
  // death and vertical velocity keep their values, and the next UpdateAnimator that runs
  // overwrites the rest with live state.
  SetBool(*a, kIsSprinting, false);
  SetBool(*a, kIsSliding, false);
  SetBool(*a, kIsCrouching, false);
  SetBool(*a, kIsGrounded, true);
  SetFloat(*a, kGroundDistance, 0.0f);
  SetFloat(*a, kInputHorizontal, 0.0f);
  SetFloat(*a, kInputVertical, 0.0f);
  SetFloat(*a, kInputMagnitude, 0.0f);
}

bool MotorAnimatorCore::HasTaggedAnimatorState(std::string_view tag) const {
  const Animator* a = MotorAnimator();
  // Without a controller no state can carry the tag, so the answer is false.
  if (!a || !a->HasController()) return false;
  return a->IsTagPlaying(tag);
}

}  // namespace vigil
