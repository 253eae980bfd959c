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
#include "traversal/forces/ax_wind_force.h"
#include "traversal/forces/ax_wind_force_target.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil {
namespace {
constexpr std::int32_t kIsGrounded = Animator::StringToHash("IsGrounded");
constexpr std::int32_t kInputHorizontal = Animator::StringToHash("InputHorizontal");
constexpr std::int32_t kInputVertical = Animator::StringToHash("InputVertical");
constexpr float kCrossFade = 0.25f;

// Euler angles in 0..360; float noise around a full turn counts as 0, so a level body facing
// heading 0 reads (0, 0, 0) and not (359.99, 0, 0).
float Degrees360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a < 1e-3f || a > 360.0f - 1e-3f) a = 0.0f;
  return a;
}

const char* IdleStateName(int value) {
  switch (value) {
    case 0:
      return "FlyingIdle_HandsOnWaist";
    case 1:
      return "FlyingIdle_CrossArms";
    case 2:
      return "FlyingIdle_HasWeapon";
    default:
      return nullptr;
  }
}

void SetPose(Transform& tr, Rigidbody* rb, const Quat& rotation) {
  tr.SetRotation(rotation);
  if (rb) rb->SetRotation(tr.Rotation());
}
}  // namespace

axFreeFlying::axFreeFlying()
    : flyingStateHash(Animator::StringToHash("FlyingState")),
      idleRandomStateHash(Animator::StringToHash("IdleRandom")),
      rollingMagnitudeHash(Animator::StringToHash("RollingMagnitude")) {
  instance_ = this;
}
axFreeFlying::~axFreeFlying() = default;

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
  if (!IsAvailable() || lockInput || axTime::timeScale() == 0.0f) return;
  if (!Motor()) return;
  if (ImmediateSprintToggleInput()) return;
  FlyingToggleInput();
  if (!isOnAction) return;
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
  if (!lockInput) cc->input = flyInput_;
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

void axFreeFlying::CheckChainedAction() {
  if (axMotor_ && axMotor_->IsGrapplingRopeOnAction() && allowFromGrapplingRope)
    if (axGrapplingRopeBase* rope = axMotor_->GrapplingRope()) rope->Interrupt();
}

bool axFreeFlying::HardLandingCondition() {
  MotorControllerCore* cc = Motor();
  return cc && cc->groundDistance > cc->groundMinDistance && cc->groundDistance >= minHardLandingGroundDistance;
}

bool axFreeFlying::TakeOffFromGround() const {
  MotorControllerCore* cc = Motor();
  return cc && cc->groundDistance <= groundDistance.min;
}

bool axFreeFlying::ImmediateSprintFlyingStartCondition() {
  MotorControllerCore* cc = Motor();
  if (!cc || cc->customAction) return false;
  if (IsGrapplingRopeBusy()) return allowFromGrapplingRope;
  return true;
}

// ---------------------------------------------------------------- input handlers

void axFreeFlying::FlyingToggleInput() {
  if (useSubInput) {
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
  Sprint(cc->useContinuousSprint ? sprintInput.GetButtonDown() : sprintInput.GetButton());
}

// ---------------------------------------------------------------- sprint flight

void axFreeFlying::Sprint(bool hasSprintInput) {
  MotorControllerCore* cc = Motor();
  if (!cc || !isOnAction) return;
  // The motor ends a sprint by itself when the movement input stops.
  if (sprintActive_ && !cc->isSprinting) FinishSprint();
  if (cc->isSprinting) {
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
  cc->isSprinting = true;
  sprintActive_ = true;
  BeginSprint();
  ShowAirTrails(true);
  UpdateCameraState();
  OnStartSprinting.Invoke();
  return true;
}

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
    if (multiSprintCount.origin >= 1 && n >= 2 && n <= multiSprintCount.origin)
      currentMoveSpeed = freeSprintSpeed.moveSpeed * (multiSprintSpeedMultiplier * static_cast<float>(n));
  }
  SetCapsuleCollider();
}

void axFreeFlying::ShowAirTrails(bool show) {
  SceneObject* trails = airTrailsObj.Get();
  if (trails && trails->ActiveSelf() != show) trails->SetActive(show);
}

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
  if (wanted->empty()) return;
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

void axFreeFlying::FlyingState(int value) {
  if (value == flyingState) return;
  flyingState = value;
  if (Animator* a = MotorAnimator()) a->SetInteger(flyingStateHash, value);
}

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
  // Only real changes: a reshape makes the world rebuild the collider.
  if (cap->Direction() != axis) cap->SetDirection(axis);
  if (cap->Center() != center) cap->SetCenter(center);
  if (cap->Height() != height) cap->SetHeight(height);
}

// ---------------------------------------------------------------- locomotion

bool axFreeFlying::StaminaConsumption() {
  MotorControllerCore* cc = Motor();
  if (!cc) return false;
  cc->DrainStamina(cc->isSprinting ? sprintStamina : stamina, true);
  return cc->currentStamina > 0.0f;
}

void axFreeFlying::TriggerRandomIdle() {
  MotorControllerCore* cc = Motor();
  if (!cc || cc->customAction || cc->isStrafing || cc->isSprinting || HasInput()) return;
  if (randomIdleTime.origin > 0.0f) {
    const CapsuleCollider* cap = MotorCapsule();
    if (cap && cap->Enabled()) {
      randomIdleTime.current += axTime::deltaTime();
      if (randomIdleTime.current >= randomIdleTime.origin) {
        randomIdleTime.current = 0.0f;
        FlyingIdle(static_cast<FlyingIdleType>(GetEngine().GetRandom().Range(0, 2)));
      }
    } else {
      randomIdleTime.current = 0.0f;
    }
  }
  SetCapsuleCollider();
}

void axFreeFlying::MoveInput() {
  MotorControllerCore* cc = Motor();
  CharacterInput* in = tpInput.Get();
  if (!cc || !in || !tr) return;
  cc->input.x = in->horizontalInput.GetAxisRaw();
  cc->input.z = in->verticalInput.GetAxisRaw();
  flyInput_ = cc->input;
  const float fdt = axTime::fixedDeltaTime();
  const axFreeFlyingSpeed& m = cc->isStrafing ? strafeSpeed : freeSpeed;
  const float t = math::Clamp01(m.movementSmooth * fdt);
  cc->inputSmooth = cc->inputSmooth + (cc->input - cc->inputSmooth) * t;
  inputSqrt = math::SqrMagnitude(cc->input);
  inputSmoothSqrt = math::SqrMagnitude(cc->inputSmooth);

  if (straightUpInput.useInput && straightUpInput.GetButton()) upDownInput = 1.0f;
  else if (straightDownInput.useInput && straightDownInput.GetButton()) upDownInput = -1.0f;
  else upDownInput = 0.0f;
  const axFreeFlyingSpeed& m2 = cc->isStrafing ? strafeSpeed : freeSpeed;
  upDownInputSmooth = math::Lerp(upDownInputSmooth, upDownInput, m2.movementSmooth * fdt);
  upDownInputSmoothAbs = std::fabs(upDownInputSmooth);

  const CharacterCamera* cam = in->MainCamera();
  const auto cameraRelative = [&] {
    const Vec3 right = cam ? cam->Right() : tr->Right();
    const Vec3 up = cam ? cam->Up() : tr->Up();
    const Vec3 forward = math::AngleAxis(-90.0f, up) * right;
    return right * cc->inputSmooth.x + forward * cc->inputSmooth.z;
  };
  if (cc->isStrafing) {
    targetDirection = cameraRelative();
  } else if (cc->isSprinting) {
    targetDirection = AimDirection();
  } else if (HasInput()) {
    targetDirection = cameraRelative();
  } else {
    const Vec3 a = AimDirection();
    const float u = math::Clamp01(freeSpeed.movementSmooth * axTime::deltaTime());
    targetDirection.x += (a.x - targetDirection.x) * u;
    targetDirection.y += (0.0f - targetDirection.y) * u;
    targetDirection.z += (a.z - targetDirection.z) * u;
  }
  targetDirection = math::Normalize(targetDirection);
  UpdatePose(!HasInput() && !cc->isSprinting);
  UpdateAnimator(targetDirection);
  UpdateFlyingSpeed();
}

// The figure hovers in its idle pose and takes the flying pose as soon as it moves; the pose
// draw itself (TriggerRandomIdle) only changes which hover pose that is.
void axFreeFlying::UpdatePose(bool hovering) {
  if (hovering == hoverPose_) return;
  hoverPose_ = hovering;
  Animator* a = MotorAnimator();
  if (!a) return;
  if (const char* state = hovering ? IdleStateName(static_cast<int>(flyingIdle)) : "Free Flying")
    a->CrossFadeInFixedTime(state, kCrossFade, -1, 0.0f);
}

void axFreeFlying::UpdateAnimator(const Vec3& direction) {
  MotorControllerCore* cc = Motor();
  if (!cc || !tr) return;
  const Vec3 l = tr->InverseTransformDirection(direction);
  cc->verticalSpeed = l.z;
  cc->horizontalSpeed = l.x;
  float m = std::sqrt(cc->verticalSpeed * cc->verticalSpeed + cc->horizontalSpeed * cc->horizontalSpeed);
  if (m > 0.1f && m < 0.5f) m = 0.5f;
  else if (m > 0.6f) m = 1.0f;
  cc->inputMagnitude = cc->isSprinting ? math::Clamp(m + 0.5f, 0.0f, 1.5f) : math::Clamp(m, 0.0f, 1.0f);
  if (Animator* a = MotorAnimator()) {
    const float fdt = axTime::fixedDeltaTime();
    a->SetFloat(axAnimatorParameters::HorizontalInput, horizontalDelta, cc->freeSpeed.animationSmooth, fdt);
    a->SetFloat(axAnimatorParameters::VerticalInput, verticalDelta, cc->freeSpeed.animationSmooth, fdt);
    // The sprint bank, so the figure leans as the body does.
    if (a->HasParameter(rollingMagnitudeHash)) a->SetFloat(rollingMagnitudeHash, rolling.current);
  }
}

void axFreeFlying::UpdateFlyingSpeed() {
  MotorControllerCore* cc = Motor();
  if (!cc || cc->isSprinting) return;
  const float fdt = axTime::fixedDeltaTime();
  if (HasSmoothInput() || upDownInputSmoothAbs > 0.1f) {
    const float r = (HasSmoothInput() ? inputSmoothSqrt : upDownInputSmoothAbs) * fdt;
    const axFreeFlyingSpeed& m = cc->isStrafing ? strafeSpeed : freeSpeed;
    currentMoveSpeed = math::Lerp(currentMoveSpeed, m.moveSpeed, r);
  } else {
    currentMoveSpeed = math::Lerp(currentMoveSpeed, 0.0f, stopMoveSpeed * fdt);
  }
}

void axFreeFlying::ResetPose(bool immediate) {
  currentMoveSpeed = 0.0f;
  if (!tr) return;
  Vec3 flat = math::ProjectOnPlane(tr->Forward(), kVec3Up);
  if (math::SqrMagnitude(math::Normalize(flat)) == 0.0f) {
    // Facing straight up or down: the heading is where the body's up (or back) points.
    const Vec3 up = tr->Up();
    flat = math::ProjectOnPlane(tr->Forward().y < 0.0f ? up : -up, kVec3Up);
  }
  const Quat look = math::LookRotation(flat);
  if (immediate) SetPose(*tr, rb.Get(), look);
  else SetPose(*tr, rb.Get(), math::Slerp(tr->Rotation(), look, rotationSpeed.max * axTime::fixedDeltaTime()));
}

void axFreeFlying::UpdateRotation() {
  MotorControllerCore* cc = Motor();
  if (!cc || !tr || lockRotation || cc->customAction) return;
  const float fdt = axTime::fixedDeltaTime();
  if (cc->isStrafing) {
    targetRotation = math::LookRotation(math::Normalize(math::ProjectOnPlane(AimDirection(), kVec3Up)));
    SetPose(*tr, rb.Get(), math::Slerp(tr->Rotation(), targetRotation, fdt * strafeSpeed.rotationSpeed));
    return;
  }
  const Vec3 c = math::Cross(tr->Forward(), targetDirection);
  verticalDelta = c.x;
  horizontalDelta = c.y;
  if (cc->isSprinting) {
    if (std::fabs(c.y) < rollingThreshold) rolling.current = math::Lerp(rolling.current, 0.0f, resetRollingSpeed * fdt);
    else rolling.current = math::Clamp(rolling.current - c.y * rollingSpeed, -rolling.origin, rolling.origin);
    targetRotation = math::LookRotation(targetDirection) * math::AngleAxis(rolling.current, kVec3Forward);
  } else {
    targetRotation = math::LookRotation(targetDirection);
  }
  SetPose(*tr, rb.Get(), math::Slerp(tr->Rotation(), targetRotation, rotationSpeed.max * fdt));
}

void axFreeFlying::UpdateMovement() {
  MotorControllerCore* cc = Motor();
  Rigidbody* body = rb.Get();
  if (!cc || !body || !tr || lockMovement || cc->customAction) return;
  const Vec3 p = body->Position();
  const Vec3 q = tr->Position();
  const Vec3 d = targetDirection;
  const float s = currentMoveSpeed;
  const float k = HasSlowInput() ? slowModeMultiplier : 1.0f;
  const float h = axTime::fixedDeltaTime();
  if (!(h > 0.0f)) return;
  Vec3 v;
  v.x = (p.x + d.x * s * k * h - q.x) / h;
  v.z = (p.z + d.z * s * k * h - q.z) / h;
  if (groundDistance.min > 0.0f && cc->groundDistance >= groundDistance.max) {
    v.y = 0.0f;  // the ceiling
  } else {
    v.y = (p.y + d.y * s * k * h - q.y) / h;
    if (HasUpDownInput() && !cc->isSprinting) v.y += upDownInputSmooth;
  }
  // Gusts carry the body along for a while; the flight's own steering would cancel them at once.
  v.x += windDrift_.x;
  v.z += windDrift_.z;
  windDrift_ = windDrift_ * std::exp(-windDriftDecay * h);
  body->SetVelocity(v);
}

// ---------------------------------------------------------------- enter, exit, hard landing

void axFreeFlying::AddWindPush(const Vec3& force) {
  Rigidbody* body = rb.Get();
  if (!isOnAction || !body || !(body->mass > 0.0f)) return;
  // What the force would give the body over one step, horizontally.
  const float h = axTime::fixedDeltaTime();
  windDrift_ += Vec3(force.x, 0.0f, force.z) * (h / body->mass);
}

void axFreeFlying::EnterActionState(bool fromGround) {
  if (isOnAction || !FlyingCondition()) return;
  MotorControllerCore* cc = Motor();
  CharacterInput* in = tpInput.Get();
  Rigidbody* body = rb.Get();
  if (!cc || !in || !body || !tr) return;
  CheckChainedAction();
  cc->isJumping = false;
  cc->isSprinting = false;
  cc->isCrouching(false);
  cc->isGrounded = true;
  if (Animator* a = MotorAnimator()) {
    a->SetBool(kIsGrounded, true);
    a->SetFloat(kInputHorizontal, 0.0f);
    a->SetFloat(kInputVertical, 0.0f);
    a->SetFloat(axAnimatorParameters::HorizontalInput, 0.0f);
    a->SetFloat(axAnimatorParameters::VerticalInput, 0.0f);
  }
  in->SetBasicInputLock(true);
  cc->lockMovement = true;
  cc->lockRotation = true;
  cc->disableCheckGround = true;
  cc->lockSetMoveSpeed = true;
  cc->lockCapsule = true;
  cc->verticalVelocity = 0.0f;
  // The motor measures the ground only as far as it looks; the ceiling needs it to look that far.
  savedGroundDetectionDistance_ = cc->groundDetectionDistance;
  cc->groundDetectionDistance = std::max(cc->groundDetectionDistance, groundDistance.max + 1.0f);
  windDrift_ = kVec3Zero;
  body->useGravity = false;
  body->drag = 1.0f;
  if (CapsuleCollider* cap = MotorCapsule()) cap->SetIsTrigger(false);
  SetCapsuleCollider();
  cc->currentStaminaRecoveryDelay = staminaRecoveryDelay;
  ResetPose(true);
  isOnAction = true;
  hoverPose_ = false;
  FlyingState(static_cast<int>(FreeFlyingAnimatorState::Flying));
  if (Animator* a = MotorAnimator()) a->CrossFadeInFixedTime("Free Flying", kCrossFade, -1, 0.0f);
  if (fromGround) {
    const Vec3 e = tr->EulerAngles();
    const Vec3 n = math::Normalize(Vec3(Degrees360(e.x), Degrees360(e.y), Degrees360(e.z)));
    const float s = freeSpeed.moveSpeed;
    lastLaunchImpulse_ = Vec3(2.0f * s * n.x, 2.0f * s * (n.y + flyJumpUpVelocity), 2.0f * s * n.z);
    body->AddForce(lastLaunchImpulse_, ForceMode::Impulse);
    OnStartActionOnGround.Invoke();
    if (axWindForce* wind = axWindForce::Instance()) {
      axWindForce::SetEffectActive(wind->LeftVfx, true, "LeftVfx");
      axWindForce::SetEffectActive(wind->RightVfx, true, "RightVfx");
      axWindForce::SetEffectActive(wind->Parachute, false, "Parachute");
    } else {
      Log::Error("[AXS-FreeFlying]no wind emitter carries the flight effects");
    }
    Log::Message("Start");
  } else {
    lastLaunchImpulse_ = kVec3Zero;
    OnStartActionOnAir.Invoke();
  }
  UpdateCameraState();
}

void axFreeFlying::ExitActionState() {
  if (!isOnAction) return;
  isOnAction = false;
  MotorControllerCore* cc = Motor();
  CharacterInput* in = tpInput.Get();
  Rigidbody* body = rb.Get();
  if (cc && (cc->isSprinting || sprintActive_)) OnFinishSprinting.Invoke();
  if (sprintActive_) lastSprintEnd_ = GetTime().TimeSinceStart();
  sprintActive_ = false;
  if (cc) {
    cc->isJumping = false;
    cc->isSprinting = false;
    cc->isCrouching(false);
    cc->isGrounded = false;
  }
  if (Animator* a = MotorAnimator()) {
    a->SetBool(kIsGrounded, false);
    a->SetFloat(kInputHorizontal, 0.0f);
    a->SetFloat(kInputVertical, 0.0f);
    a->SetFloat(axAnimatorParameters::HorizontalInput, 0.0f);
    a->SetFloat(axAnimatorParameters::VerticalInput, 0.0f);
  }
  if (in) in->SetBasicInputLock(false);
  if (cc) {
    cc->lockMovement = false;
    cc->lockRotation = false;
    cc->moveSpeed = originalMoveSpeed;
    cc->freeSpeed.rotationSpeed = originalRotationSpeed;
    cc->disableCheckGround = false;
    cc->lockSetMoveSpeed = false;
    cc->lockCapsule = false;
    cc->input = kVec3Zero;
    if (savedGroundDetectionDistance_ > 0.0f) cc->groundDetectionDistance = savedGroundDetectionDistance_;
    savedGroundDetectionDistance_ = 0.0f;
  }
  flyInput_ = kVec3Zero;
  windDrift_ = kVec3Zero;
  if (body) {
    body->useGravity = true;
    body->drag = 0.0f;
    body->SetVelocity(kVec3Zero);
    body->SetAngularVelocity(kVec3Zero);
  }
  SetCapsuleCollider();
  ResetPose(true);
  multiSprintCount.current = 0;
  lockInput = false;
  lockMovement = false;
  lockRotation = false;
  FlyingState(static_cast<int>(FreeFlyingAnimatorState::None));
  if (in) in->RestoreDefaultCameraState();
  flightCameraState_.clear();
  ShowAirTrails(false);
  OnFinishAction.Invoke();
  if (axWindForce* wind = axWindForce::Instance()) {
    axWindForce::SetEffectActive(wind->LeftVfx, false, "LeftVfx");
    axWindForce::SetEffectActive(wind->RightVfx, false, "RightVfx");
    axWindForce::SetEffectActive(wind->Jet, false, "Jet");
    axWindForce::SetEffectActive(wind->Parachute, true, "Parachute");
  } else {
    Log::Error("[AXS-FreeFlying]no wind emitter carries the flight effects");
  }
  Log::Message("enddddd");
  Flying = false;
}

void axFreeFlying::EnterHardLandingState() {
  // Only a flight can land: outside one nothing would ever clear the locks set here.
  if (!isOnAction) return;
  lockInput = true;
  lockMovement = true;
  lockRotation = true;
  MotorControllerCore* cc = Motor();
  if (cc) {
    if (sprintActive_) {
      sprintActive_ = false;
      lastSprintEnd_ = GetTime().TimeSinceStart();
      OnFinishSprinting.Invoke();
    }
    cc->isJumping = false;
    cc->isSprinting = false;
    cc->isCrouching(false);
    cc->isGrounded = false;
    cc->disableCheckGround = false;
  }
  if (Animator* a = MotorAnimator()) {
    a->SetBool(kIsGrounded, false);
    a->SetFloat(kInputHorizontal, 0.0f);
    a->SetFloat(kInputVertical, 0.0f);
    a->SetFloat(axAnimatorParameters::HorizontalInput, 0.0f);
    a->SetFloat(axAnimatorParameters::VerticalInput, 0.0f);
  }
  if (cc) {
    cc->lockMovement = false;
    cc->lockRotation = false;
  }
  if (Rigidbody* body = rb.Get()) body->useGravity = true;
  ShowAirTrails(false);
  SetCapsuleCollider();
  ResetPose(true);
  if (hardLandingStartFxTemplate && tr) hardLandingStartFxTemplate.Spawn(GetScene(), tr->Position(), kQuatIdentity, tr);
  FlyingState(static_cast<int>(FreeFlyingAnimatorState::HardLanding));
  OnStartLanding.Invoke();
}

void axFreeFlying::UpdateHardLanding() {
  if (flyingState != static_cast<int>(FreeFlyingAnimatorState::HardLanding)) return;
  MotorControllerCore* cc = Motor();
  Rigidbody* body = rb.Get();
  if (!cc || !body || !tr) return;
  body->AddForce(kVec3Down * hardLandingForce, ForceMode::Acceleration);
  // The dive is the ability's own: the motor must not count it as a fall to be hurt by.
  cc->heightReached = tr->Position().y;
  // The motor measured the ground before the last step moved the body, and a dive covers
  // more than the landing distance in a step: measure again, and land now when this step
  // would reach the ground, or it buries the capsule in the street.
  cc->CheckGroundDistance();
  float pull = hardLandingForce;
  if (const PhysicsWorld* physics = PhysicsWorld::Of(GetEngine())) pull -= physics->Gravity().y;
  const float dt = GetTime().FixedDeltaTime();
  const float fall = -(body->Velocity().y - pull * dt) * dt;
  if (cc->groundDistance >= std::max(0.25f, fall)) return;
  // Feet on the ground, not above or in it.
  const Vec3 onGround = tr->Position() + kVec3Down * cc->groundDistance;
  body->SetPosition(onGround);
  tr->SetPosition(onGround);
  cc->groundDistance = 0.0f;
  OnFinishLanding.Invoke();
  if (hardLandingCraterFxTemplate) {
    RaycastHit hit;
    FloatMinMax level;
    const CapsuleCollider* cap = MotorCapsule();
    if (cap && AXSRaycast::CheckGroundLevel(*tr, *cap, hit, level, cc->groundDetectionDistance, 0.0f, cc->groundLayer,
                                            0.1f, 0.5f, false)) {
      const Vec3 p = tr->Position();
      hardLandingCraterFxTemplate.Spawn(GetScene(), Vec3(p.x, level.min, p.z), kQuatIdentity);
    }
  }
  ExitActionState();
}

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
