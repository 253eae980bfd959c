#pragma once
// Free flight for the player: take off from the street or in mid-air, cruise in free mode (the
// body turns into the flight) or strafe mode (the body keeps the view's heading), climb and
// dive, dodge, roll during a sprint, and leave by a plain exit or a hard landing that ends in
// a crater. The ability owns no frame hook: it rides the input component's per-frame and
// per-physics-step events, so it always runs just before the input's own handling and the
// motor's step.
#include <cstdint>
#include <string>

#include "character/ax_action_damage_rules.h"
#include "platform/core/engine_instance.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/character_motor.h"
#include "platform/package/input_binding.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"
#include "platform/utility/float_min_max.h"
#include "platform/utility/float_origin.h"
#include "platform/utility/int_origin.h"
#include "traversal/flying/ax_effect_template.h"
#include "traversal/flying/ax_free_flying_speed.h"

namespace vigil {

class Animator;
class CapsuleCollider;
class CharacterInput;
class MotorControllerCore;
class Ragdoll;
class Rigidbody;
class Transform;
class axThirdPersonMotor;

class axFreeFlying : public ActionBehaviour, public axActionDamageRules {
 public:
  enum class FlyingIdleType { HandsOnWaist = 0, CrossArms = 1, HasWeapon = 2 };
  enum class FreeFlyingAnimatorState { None = 0, Flying = 1, HardLanding = 2 };

  axFreeFlying();
  ~axFreeFlying() override;

  // The flying ability created last; empty once it is gone.
  static axFreeFlying* Instance() { return instance_.Get(); }

  // ---- Bindings
  InputBinding toggleFlyingInput{"Z", "", "Fly"};
  InputBinding flyingInput{"W"};
  InputBinding landingInput{"S"};
  InputBinding flyingSubInput{"LeftControl"};
  InputBinding straightUpInput{"Space", "", "Jump"};
  InputBinding straightDownInput{"LeftControl", "", "Descend"};
  InputBinding strafeInput{"Tab", "RightStickClick", "RightStickClick"};
  InputBinding immediateSprintInput{"LeftControl"};
  InputBinding sprintInput{"LeftShift"};
  InputBinding slowInput{"LeftAlt"};
  InputBinding escapeInput{"Q", "", "FlyEscape"};
  InputBinding sprintRollLeftInput{"A"};
  InputBinding sprintRollRightInput{"D"};
  InputBinding sprintRollUpInput{"W"};

  // ---- Settings
  bool useSubInput = false;
  std::string cameraState = "FreeFlying";
  std::string strafeCameraState = "FreeFlyingStrafing";
  std::string sprintCameraState = "FreeFlyingSprint";
  std::string aimingCameraState = "FreeFlyingAiming";
  LayerMask moveStopLayerMask{1u};
  float maxMoveStopCheckDistance = 1.5f;
  FloatMinMax groundDistance{0.15f, 100.0f, 0.0f};
  bool autoDrawHideWeapon = true;
  Vec3 capsuleColliderCenterOnSprint{0.0f, 1.1f, 0.0f};
  float flyJumpUpVelocity = 30.0f;
  bool autoCancelFlying = false;
  LayerMask obstacleLayerMask{1u};
  float minHardLandingGroundDistance = 10.0f;
  float hardLandingForce = 150.0f;
  float stamina = 2.0f;
  float sprintStamina = 0.0f;
  float escapeStamina = 10.0f;
  float sprintRollStamina = 10.0f;
  float staminaRecoveryDelay = 2.5f;
  bool useFlyingEscapeRootMotion = true;
  float flyingEscapeSpeedMultiplier = 2.0f;
  bool useFlyingSprintRollRootMotion = true;
  float flyingSprintRollSpeedMultiplier = 2.0f;
  float stopMoveSpeed = 18.0f;
  axFreeFlyingSpeed freeSpeed{10.0f, 6.0f, 3.0f, 4.0f};
  axFreeFlyingSpeed freeSprintSpeed{15.0f, 10.0f, 4.0f, 50.0f};
  axFreeFlyingSpeed strafeSpeed{10.0f, 5.0f, 15.0f, 10.0f};
  axFreeFlyingSpeed strafeSprintSpeed{15.0f, 8.0f, 15.0f, 30.0f};
  FloatMinMax rotationSpeed{3.0f, 6.0f, 0.0f};
  float slowModeMultiplier = 0.4f;
  IntOrigin multiSprintCount{3, 0};
  float multiSprintSpeedMultiplier = 1.2f;
  // A sprint started within this many seconds of the last one's end extends the chain.
  float multiSprintChainTime = 1.0f;
  float resetRollingSpeed = 2.0f;
  float rollingSpeed = 5.0f;
  float rollingThreshold = 0.15f;
  FloatOrigin rolling{45.0f, 0.0f};
  FloatOrigin randomIdleTime{2.0f, 0.0f};
  bool noRagdolOnEscape = true;
  bool noRagdollOnSprintRoll = true;
  bool noDamageOnAction = false;
  bool noRagdollOnAction = false;
  bool noDamageOnEscape = true;
  bool noDamageOnSprintRoll = true;
  bool activeRagdollOnSprintCrash = true;
  FloatOrigin crashVelocity{3.0f, 0.0f};
  FloatMinMax crashAngle{40.0f, 90.0f, 0.0f};
  Handle<SceneObject> airTrailsObj;  // shown while sprint-flying
  axEffectTemplate hardLandingStartFxTemplate;
  axEffectTemplate hardLandingCraterFxTemplate;
  bool allowFromGrapplingRope = true;
  bool debugMode = false;
  // Per second, the share of a gust's drift that the flight takes back.
  float windDriftDecay = 0.8f;

  // ---- Scene events
  Event<> OnStartActionOnGround;
  Event<> OnStartActionOnAir;
  Event<> OnFinishAction;
  Event<> OnStartSprinting;
  Event<> OnFinishSprinting;
  Event<> OnStartLanding;
  Event<> OnFinishLanding;
  Event<> OnStartEscape;
  Event<> OnFinshEscape;
  Event<> OnStartSprintRoll;
  Event<> OnFinshSprintRoll;

  // ---- Run-time state
  bool isAvailable = false;
  bool isOnAction = false;
  float inputSqrt = 0.0f;
  float inputSmoothSqrt = 0.0f;
  float currentMoveSpeed = 0.0f;
  bool Flying = false;
  bool lockInput = false;
  bool lockMovement = false;
  bool lockRotation = false;
  float horizontalDelta = 0.0f;
  float verticalDelta = 0.0f;

  // ---- Properties
  virtual bool IsAvailable() const { return isAvailable; }
  virtual void IsAvailable(bool value) { isAvailable = value; }
  virtual int FlyingState() const { return flyingState; }
  virtual void FlyingState(int value);
  bool IsOnAction() const { return isOnAction; }
  void IsOnAction(bool value) { isOnAction = value; }

  // ---- Public operations (scene bindings)
  virtual void SetSlowMode(bool activate) { isSlowMode = activate; }
  void Sprint(bool hasSprintInput);
  void BeginSprint();
  // Starts a sprint now when flight allows one; true when it started.
  bool StartSprintImmediately();
  void FinishSprint();
  void UpdateCameraState();
  bool HasWeapon() const { return false; }
  virtual void EnterHardLandingState();
  virtual void ExitActionState();

  // Damage rules for the motor.
  bool IgnoreDamageOnAction() const override;
  bool IgnoreActiveRagdollOnAction() const override;

  // A wind push on the flying body (force in newtons for one physics step): the flight keeps
  // the drift it gives and lets it die away instead of steering it out at once.
  void AddWindPush(const Vec3& force);
  Vec3 WindDrift() const { return windDrift_; }

  // ---- Read-outs for tests and the state dump
  Vec3 TargetDirection() const { return targetDirection; }
  FlyingIdleType CurrentFlyingIdle() const { return flyingIdle; }
  float UpDownInput() const { return upDownInput; }
  float UpDownInputSmooth() const { return upDownInputSmooth; }
  Vec3 FlyingEscapeDirection() const { return flyingEscapeDirection; }
  Vec3 LastLaunchImpulse() const { return lastLaunchImpulse_; }
  float MoveStopWeight() const { return moveStopWeight; }
  bool IsSlowMode() const { return isSlowMode; }
  // The camera state flight asked for last ("" when none).
  const std::string& FlightCameraState() const { return flightCameraState_; }
  CharacterInput* Input() const { return tpInput.Get(); }

  void Start() override;
  void OnDestroy() override;
  void OnCollisionEnter(const Collision& collision) override;

 protected:
  virtual Routine SetUp();
  virtual void OnFixedUpdate();
  virtual void OnUpdate();
  virtual bool FlyingCondition();
  virtual void CheckChainedAction();
  virtual bool HardLandingCondition();
  virtual void FlyingToggleInput();
  virtual void StrafeInput();
  virtual bool ImmediateSprintFlyingStartCondition();
  virtual bool ImmediateSprintToggleInput();
  virtual void SprintInput();
  virtual void EscapeInput();
  virtual void SprintRollInput();
  virtual void MoveInput();
  virtual void UpdateAnimator(const Vec3& direction);
  virtual void UpdateFlyingSpeed();
  virtual void ResetPose(bool immediate);
  virtual void UpdateRotation();
  virtual void UpdateMovement();
  virtual void UpdateHardLanding();
  virtual void UpdateEscapeMovement();
  virtual void UpdateSprintRollMovement();
  virtual bool StaminaConsumption();
  virtual void TriggerRandomIdle();
  virtual void EnterActionState(bool fromGround);

  Handle<CharacterInput> tpInput;
  Handle<Rigidbody> rb;
  float upDownInput = 0.0f;
  float upDownInputSmooth = 0.0f;
  float upDownInputSmoothAbs = 0.0f;
  float originalMoveSpeed = 0.0f;
  float originalRotationSpeed = 0.0f;

  // Companions and queries.
  MotorControllerCore* Motor() const;
  Animator* MotorAnimator() const;
  CapsuleCollider* MotorCapsule() const;
  Vec3 AimDirection() const;
  bool HasInput() const { return inputSqrt >= 0.1f; }
  bool HasSmoothInput() const;
  bool HasUpDownInput() const { return upDownInput > 0.1f || upDownInput < -0.1f; }
  bool HasUpDownSmoothInput() const { return upDownInputSmoothAbs > 0.1f; }
  bool HasSlowInput() const { return (slowInput.useInput && slowInput.GetButton()) || isSlowMode; }
  bool IsFlyingEscape();
  bool IsFlyingSprintRoll();
  bool TakeOffFromGround() const;
  bool IsGrapplingRopeBusy() const;
  // The character's hookshot has thrown its hook or pulls the character along it.
  bool IsHookshotBusy() const;

 private:
  FlyingIdleType FlyingIdle() const { return flyingIdle; }
  void FlyingIdle(FlyingIdleType value);
  void SetCapsuleCollider();
  bool TrackTaggedState(const char* tag, bool& now, bool& before, Event<>& onStart, Event<>& onFinish);
  void UpdateMoveByAnimation(bool rootMotion, float multiplier, const Vec3& direction);
  void ResetMotorFlags(bool grounded);
  // At or above groundDistance.max over the ground (and the ceiling is on).
  bool AtCeiling() const;
  // What flight holds of the motor while the hero flies.
  static MotorActionLocks FlightLocks();
  void ShowAirTrails(bool show);
  void UpdatePose(bool hovering);
  void OnCollision(const Collision& collision);

  static inline EngineInstance<axFreeFlying> instance_;

  Handle<Ragdoll> ragdoll;
  Transform* tr = nullptr;
  Handle<axThirdPersonMotor> axMotor_;
  Vec3 targetDirection{0.0f, 0.0f, 1.0f};
  Quat targetRotation = kQuatIdentity;
  std::int32_t flyingStateHash;
  std::int32_t idleRandomStateHash;
  std::int32_t rollingMagnitudeHash;
  int flyingState = 0;
  FlyingIdleType flyingIdle = FlyingIdleType::HandsOnWaist;
  bool isSlowMode = false;
  bool isFlyingEscape = false;
  bool prevFlyingEscape = false;
  bool isFlyingSprintRoll = false;
  bool prevFlyingSprintRoll = false;
  Vec3 flyingEscapeDirection{0.0f};
  Vec3 sprintRollDirection_{0.0f};
  float moveStopWeight = 0.0f;
  Vec3 flyInput_{0.0f};          // the movement input of the latest flying frame
  bool sprintActive_ = false;    // a sprint flight this ability started
  bool hoverPose_ = false;       // the figure shows its hover pose (not the flying one)
  double lastSprintEnd_ = -1e9;  // game time the last sprint flight ended
  Vec3 lastLaunchImpulse_{0.0f};
  Vec3 windDrift_{0.0f};
  std::string flightCameraState_;
  int updateListener_ = 0;
  int fixedListener_ = 0;
  RaycastHit hitScratch_;
};

// The variants a scene attaches for plain, melee or shooter play; flight is the same for all.
class axFreeFlyingBasic : public axFreeFlying {
 public:
  axFreeFlyingBasic() = default;
};
class axFreeFlyingMelee : public axFreeFlyingBasic {
 public:
  axFreeFlyingMelee() = default;
};
class axFreeFlyingShooter : public axFreeFlyingMelee {
 public:
  axFreeFlyingShooter() = default;
};

}  // namespace vigil
