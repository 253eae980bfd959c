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

axFreeFlying::axFreeFlying()
    : flyingStateHash(Animator::StringToHash("FlyingState")),
      idleRandomStateHash(Animator::StringToHash("IdleRandom")),
      rollingMagnitudeHash(Animator::StringToHash("RollingMagnitude")) {
  instance_.SetCurrent(this);  // made by AddComponent, so the current engine is its own
  flightCameraState_.reserve(kCameraStateNameCapacity);
}
axFreeFlying::~axFreeFlying() = default;

// Looked up through the input component on each call and not cached. It is null until SetUp has
// found that component, so callers test the result each time.
MotorControllerCore* axFreeFlying::Motor() const {
  CharacterInput* in = tpInput.Get();
  return in ? in->Motor() : nullptr;
}
Animator* axFreeFlying::MotorAnimator() const {
  MotorControllerCore* cc = Motor();
  return cc ? cc->MotorAnimator() : nullptr;
}
CapsuleCollider* axFreeFlying::MotorCapsule() const {
  MotorControllerCore* cc = Motor();
  return cc ? cc->Capsule() : nullptr;
}

// ---------------------------------------------------------------- set-up

void axFreeFlying::Start() { StartRoutine(SetUp()); }

Routine axFreeFlying::SetUp() {
  co_await WaitForEndOfFrame();
  tr = &GetTransform();
  tpInput = GetSceneObject().GetComponent<CharacterInput>();
  rb = GetSceneObject().GetComponent<Rigidbody>();
  if (!tpInput || !rb) {
    IsAvailable(false);
    SetEnabled(false);
    co_return;
  }
  ragdoll = GetSceneObject().GetComponent<Ragdoll>();
  MotorControllerCore* cc = Motor();
  axMotor_ = dynamic_cast<axThirdPersonMotor*>(cc);
  if (cc) {
    originalMoveSpeed = cc->moveSpeed;
    originalRotationSpeed = cc->freeSpeed.rotationSpeed;
  }
  CharacterInput* in = tpInput.Get();
  in->onFixedUpdate.RemoveListener(fixedListener_);
  fixedListener_ = in->onFixedUpdate.AddListener([this] { OnFixedUpdate(); });
  in->onUpdate.RemoveListener(updateListener_);
  updateListener_ = in->onUpdate.AddListener([this] { OnUpdate(); });
  if (axWindForceTarget* target = GetSceneObject().GetComponent<axWindForceTarget>())
    target->OnWindStorm.AddListener(*this, [this](Vec3 force) { AddWindPush(force); });
  if (SceneObject* trails = airTrailsObj.Get()) trails->SetActive(false);
  flyingSubInput.useInput = useSubInput;
  flyingInput.useInput = useSubInput;
  landingInput.useInput = useSubInput;
  toggleFlyingInput.useInput = !useSubInput;
  IsAvailable(true);
}

void axFreeFlying::OnDestroy() {
  // The input component may outlive this ability; its events must not call into a dead one.
  if (CharacterInput* in = tpInput.Get()) {
    in->onFixedUpdate.RemoveListener(fixedListener_);
    in->onUpdate.RemoveListener(updateListener_);
  }
}

// ---------------------------------------------------------------- dispatch

void axFreeFlying::OnUpdate() {
  // A hard landing sets lockInput, so for the length of the dive this return keeps the buttons
  // from cancelling it and stops the per-frame stamina drain and the flight condition from ending
  // it. A paused game, with time scale 0, drains nothing either.
  if (!IsAvailable() || lockInput || axTime::timeScale() == 0.0f) return;
  if (!Motor()) return;
  if (ImmediateSprintToggleInput()) return;
  FlyingToggleInput();
  if (!isOnAction) return;
  // The condition is tested first, so a flight that may not go on is not charged stamina. Failing
  // either test ends the flight in this frame. This runs after the toggle, so a flight started
  // just above is already charged once.
  if (FlyingCondition() && StaminaConsumption()) {
    TriggerRandomIdle();
    MoveInput();
    StrafeInput();
    SprintInput();
    EscapeInput();
    SprintRollInput();
    UpdateCameraState();
  } else {
    ExitActionState();
  }
}

void axFreeFlying::OnFixedUpdate() {
  if (!IsAvailable() || !isOnAction) return;
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  // The locked input component zeroes the motor's input each frame; the motor's step (sprint
  // stamina) must see what the flight is steering with.
  if (!lockInput) cc->SteerAction(*this, flyInput_, cc->inputSmooth);
  if (IsFlyingEscape()) {
    UpdateEscapeMovement();
    return;
  }
  if (IsFlyingSprintRoll()) {
    UpdateSprintRollMovement();
    return;
  }
  UpdateRotation();
  UpdateMovement();
  UpdateHardLanding();
}

// ---------------------------------------------------------------- conditions

bool axFreeFlying::IsGrapplingRopeBusy() const {
  return axMotor_ && (axMotor_->IsGrapplingRopeOnAction() || axMotor_->IsGrapplingRopeOnMoveAction());
}

bool axFreeFlying::IsHookshotBusy() const {
  const Ropebehaviour* hook = GetSceneObject().GetComponent<Ropebehaviour>();
  return hook && hook->state != Ropebehaviour::State::Normal;
}

bool axFreeFlying::FlyingCondition() {
  MotorControllerCore* cc = Motor();
  if (!cc || cc->customAction) return false;
  if (!(cc->Health().currentHealth > 0.0f)) return false;
  if (!(cc->currentStamina >= stamina)) return false;
  // The hook moves the character on its own collider with the body held kinematic: a flight
  // steering that body would hold the hero still in mid-air, so the flight gives way.
  if (IsHookshotBusy()) return false;
  if (IsGrapplingRopeBusy()) return allowFromGrapplingRope;
  return true;
}

// Ends a running rope action before the flight takes over. Only the rope's action state is tested
// here, while IsGrapplingRopeBusy also counts its move action.
void axFreeFlying::CheckChainedAction() {
  if (axMotor_ && axMotor_->IsGrapplingRopeOnAction() && allowFromGrapplingRope)
    if (axGrapplingRopeBase* rope = axMotor_->GrapplingRope()) rope->Interrupt();
}

// The character must be off the ground and high enough for a dive. When this is false, the land
// button leads to a plain exit instead.
bool axFreeFlying::HardLandingCondition() {
  MotorControllerCore* cc = Motor();
  return cc && cc->groundDistance > cc->groundMinDistance && cc->groundDistance >= minHardLandingGroundDistance;
}

bool axFreeFlying::TakeOffFromGround() const {
  MotorControllerCore* cc = Motor();
  return cc && cc->groundDistance <= groundDistance.min;
}

// FlyingCondition without the health and flight-stamina tests; the caller makes a stamina test of
// its own.
bool axFreeFlying::ImmediateSprintFlyingStartCondition() {
  MotorControllerCore* cc = Motor();
  if (!cc || cc->customAction) return false;
  if (IsGrapplingRopeBusy()) return allowFromGrapplingRope;
  return true;
}

// ---------------------------------------------------------------- input handlers

void axFreeFlying::FlyingToggleInput() {
  if (useSubInput) {
    // The press that counts is the modifier's: the fly or land button must already be held when
    // the modifier goes down. Holding all of them does not repeat the action, because
    // GetButtonDown reports only the press.
    const bool modifierDown = flyingSubInput.GetButtonDown();
    if (flyingInput.GetButton() && modifierDown && !isOnAction) EnterActionState(TakeOffFromGround());
    if (landingInput.GetButton() && modifierDown) {
      if (isOnAction && HardLandingCondition()) EnterHardLandingState();
      else ExitActionState();
    }
    return;
  }
  if (!toggleFlyingInput.GetButtonDown()) return;
  if (!isOnAction) EnterActionState(TakeOffFromGround());
  else if (HardLandingCondition()) EnterHardLandingState();
  else ExitActionState();
}

bool axFreeFlying::ImmediateSprintToggleInput() {
  // Here the modifier only has to be held and the sprint button gives the press, the reverse of
  // the fly and land chords.
  const bool press =
      useSubInput ? (flyingSubInput.GetButton() && sprintInput.GetButtonDown()) : immediateSprintInput.GetButtonDown();
  if (!press) return false;
  if (isOnAction) return true;
  MotorControllerCore* cc = Motor();
  if (!cc || cc->currentStamina <= 0.0f || cc->currentStamina < cc->sprintStamina + sprintStamina || cc->customAction ||
      !ImmediateSprintFlyingStartCondition())
    return false;
  CheckChainedAction();
  return true;
}

void axFreeFlying::StrafeInput() {
  MotorControllerCore* cc = Motor();
  if (cc && strafeInput.useInput && strafeInput.GetButtonDown()) cc->ToggleStrafe();
}

void axFreeFlying::SprintInput() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  // A sprint the motor ended (strafe switched on, stick let go) is reported before anything
  // that might skip the sprint input this frame.
  if (sprintActive_ && !cc->isSprinting) FinishSprint();
  if (!sprintInput.useInput) return;
  if (cc->sprintOnlyFree && cc->isStrafing) return;
  // With continuous sprint this is true only on the frame of the press, and the press acts as a
  // toggle; otherwise it is true for as long as the button is held. Sprint reads the flag by the
  // same setting.
  Sprint(cc->useContinuousSprint ? sprintInput.GetButtonDown() : sprintInput.GetButton());
}

// ---------------------------------------------------------------- sprint flight

void axFreeFlying::Sprint(bool hasSprintInput) {
  MotorControllerCore* cc = Motor();
  if (!cc || !isOnAction) return;
  // The motor ends a sprint by itself when the movement input stops.
  if (sprintActive_ && !cc->isSprinting) FinishSprint();
  if (cc->isSprinting) {
    // In continuous mode a second press ends the sprint; in hold mode letting go does.
    const bool release = cc->useContinuousSprint ? hasSprintInput : !hasSprintInput;
    // Ends with a reserve left, so running out of sprint does not also end the flight.
    const bool spent = cc->currentStamina <= stamina + cc->sprintStamina * 0.1f;
    if (release || spent || !HasInput()) FinishSprint();
    return;
  }
  if (hasSprintInput) StartSprintImmediately();
}

bool axFreeFlying::StartSprintImmediately() {
  MotorControllerCore* cc = Motor();
  if (!cc || !isOnAction || lockInput || cc->isSprinting || cc->customAction || !HasInput()) return false;
  if (cc->sprintOnlyFree && cc->isStrafing) return false;
  if (cc->currentStamina <= stamina + cc->sprintStamina * 0.1f) return false;
  const double now = GetTime().TimeSinceStart();
  const bool chained = multiSprintCount.current > 0 && now - lastSprintEnd_ <= multiSprintChainTime;
  multiSprintCount.current = chained ? std::min(multiSprintCount.current + 1, multiSprintCount.origin + 1) : 1;
  cc->MarkSprinting(true);
  sprintActive_ = true;
  BeginSprint();
  ShowAirTrails(true);
  UpdateCameraState();
  OnStartSprinting.Invoke();
  return true;
}

// Can be called with no sprint running. sprintActive_ is the ability's own record, apart from the
// motor's isSprinting, which the motor may clear first; it makes the finish event go out once per
// sprint and stamps the time that the chain window is measured from.
void axFreeFlying::FinishSprint() {
  MotorControllerCore* cc = Motor();
  if (cc && cc->isSprinting) cc->EndSprint();
  if (sprintActive_) {
    sprintActive_ = false;
    lastSprintEnd_ = GetTime().TimeSinceStart();
    OnFinishSprinting.Invoke();
  }
  ShowAirTrails(false);
  if (isOnAction) SetCapsuleCollider();
}

void axFreeFlying::BeginSprint() {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  if (cc->isStrafing) {
    currentMoveSpeed = strafeSprintSpeed.moveSpeed;
  } else {
    currentMoveSpeed = freeSprintSpeed.moveSpeed;
    const int n = multiSprintCount.current;
    // The bonus grows with the chain position and covers positions 2 up to origin. With speed 20,
    // multiplier 0.6 and origin 3, the sprints run at 20, 24 and 36, then at 20 again for the
    // fourth.
    if (multiSprintCount.origin >= 1 && n >= 2 && n <= multiSprintCount.origin)
      currentMoveSpeed = freeSprintSpeed.moveSpeed * (multiSprintSpeedMultiplier * static_cast<float>(n));
  }
  SetCapsuleCollider();
}

void axFreeFlying::ShowAirTrails(bool show) {
  SceneObject* trails = airTrailsObj.Get();
  if (trails && trails->ActiveSelf() != show) trails->SetActive(show);
}

// Picks one state by priority: aiming a shooter weapon, then sprinting, then strafing, then plain
// flight.
void axFreeFlying::UpdateCameraState() {
  CharacterInput* in = tpInput.Get();
  MotorControllerCore* cc = Motor();
  if (!in || !cc || !isOnAction) return;
  const std::string* wanted = &cameraState;
  const auto* shooter = dynamic_cast<const ShooterInputCore*>(in);
  if (shooter && shooter->hasShooterWeapon && shooter->aimInput.useInput && shooter->aimInput.GetButton())
    wanted = &aimingCameraState;
  else if (cc->isSprinting) wanted = &sprintCameraState;
  else if (cc->isStrafing) wanted = &strafeCameraState;
  // An empty name means that this mode has no camera of its own, and the current state stays.
  if (wanted->empty()) return;
  // Skips the change only when the input component still holds the state the flight asked for. If
  // other code has switched the camera since, the flight's state is applied again.
  if (in->changeCameraState && flightCameraState_ == *wanted && in->customCameraState == *wanted) return;
  flightCameraState_ = *wanted;
  in->ChangeCameraState(*wanted, true);
}

// ---------------------------------------------------------------- damage rules

bool axFreeFlying::IgnoreDamageOnAction() const {
  if (!isOnAction) return false;
  return noDamageOnAction || (isFlyingEscape && noDamageOnEscape) || (isFlyingSprintRoll && noDamageOnSprintRoll);
}

bool axFreeFlying::IgnoreActiveRagdollOnAction() const { return isOnAction && noRagdollOnAction; }

// ---------------------------------------------------------------- queries

Vec3 axFreeFlying::AimDirection() const {
  CharacterInput* in = tpInput.Get();
  if (const CharacterCamera* cam = in ? in->MainCamera() : nullptr) return cam->Forward();
  return tr ? tr->Forward() : kVec3Forward;
}

// Strafing reads the raw stick and so ends the moment it is released; free flight reads the
// smoothed one and fades out. Both values are squared lengths: a stick at 0.3 gives 0.09 and does
// not count, while 0.32 gives 0.1024 and does.
bool axFreeFlying::HasSmoothInput() const {
  MotorControllerCore* cc = Motor();
  if (cc && cc->isStrafing) return inputSqrt >= 0.1f;
  return inputSmoothSqrt >= 0.1f;
}

// Follows one tagged animator state: raises `onStart` when it begins, and on its end restores
// the flight capsule before raising `onFinish`.
bool axFreeFlying::TrackTaggedState(const char* tag, bool& now, bool& before, Event<>& onStart, Event<>& onFinish) {
  MotorControllerCore* cc = Motor();
  now = cc && cc->HasTaggedAnimatorState(tag);
  if (now != before) {
    // Stored before the events go out, so a listener that leads back here sees no change and
    // raises nothing a second time.
    before = now;
    if (now) {
      onStart.Invoke();
    } else {
      SetCapsuleCollider();
      onFinish.Invoke();
    }
  }
  return now;
}

bool axFreeFlying::IsFlyingEscape() {
  return TrackTaggedState("IsFlyingEscape", isFlyingEscape, prevFlyingEscape, OnStartEscape, OnFinshEscape);
}

bool axFreeFlying::IsFlyingSprintRoll() {
  return TrackTaggedState("IsFlyingSprintRoll", isFlyingSprintRoll, prevFlyingSprintRoll, OnStartSprintRoll,
                          OnFinshSprintRoll);
}

// The value is kept even without an animator, because UpdateHardLanding decides from flyingState
// whether a dive is running.
void axFreeFlying::FlyingState(int value) {
  if (value == flyingState) return;
  flyingState = value;
  if (Animator* a = MotorAnimator()) a->SetInteger(flyingStateHash, value);
}

// Drawing the pose that is already showing does nothing, so the animation is not restarted.
void axFreeFlying::FlyingIdle(FlyingIdleType value) {
  if (value == flyingIdle) return;
  flyingIdle = value;
  const int v = static_cast<int>(value);
  Animator* a = MotorAnimator();
  if (!a) return;
  a->SetInteger(idleRandomStateHash, v);
  if (const char* state = IdleStateName(v)) a->CrossFadeInFixedTime(state, 0.25f);
}

void axFreeFlying::SetCapsuleCollider() {
  MotorControllerCore* cc = Motor();
  CapsuleCollider* cap = MotorCapsule();
  if (!cc || !cap) return;
  CapsuleDirection axis = CapsuleDirection::Y;
  Vec3 center = cc->colliderCenterDefault;
  float height = cc->colliderHeightDefault;
  if (isOnAction) {
    if (cc->isSprinting) {
      axis = CapsuleDirection::Z;
      center = capsuleColliderCenterOnSprint;
    } else if (HasInput()) {
      height = cc->colliderHeightDefault * 0.5f;
    }
  }
  // Out of flight the motor has stood the capsule up when flight gave the hero back.
  cc->ShapeActionCapsule(*this, axis, center, height);
}

}  // namespace vigil
