#pragma once
// The player's motor: locomotion on a capsule rigid body, ground checks, jumping, crouching,
// sprinting with stamina, damage intake, and the animator feed.
//
// How the class chain is built. A character component is one class made of levels, and the
// traversal add-on slides a class of its own between every two levels (its overrides must
// reach the component that sits on the player). So that this package never names the add-on,
// each level above the health root is a mixin template over its base class:
//
//   HealthComponent                         health, death           (health_component.h)
//   CharacterBaseLevel<Base>                animator, ragdoll event  (character_base.h)
//   MotorLevel<Base>                        movement, ground, stamina, damage rules
//   AnimatorLevel<Base>                     animator parameters
//   ControllerLevel<Base>                   locomotion and rotation types, sprint/jump/crouch
//
// The package's own chain is CharacterMotor below; the add-on instantiates the same levels
// over its own classes (Level<axSomething>). The templates only forward to non-template
// cores compiled once in .cpp files: MotorCore, MotorAnimatorCore and MotorControllerCore.
// The cores derive from each other virtually, so a component of any chain holds exactly one
// of each, and `MotorControllerCore*` (alias CharacterMotorRole) is how the package's other
// components (input, free climb, ragdoll) reach "the motor" whatever chain built it.
// Overrides of a core's virtual operations belong in the levels above it.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/character_base.h"

namespace vigil {

class Animator;
enum class CapsuleDirection;
class CapsuleCollider;
class Rigidbody;
class Transform;
class CharacterCamera;
class PhysicsWorld;
struct RaycastHit;

// One locomotion profile (free or strafe).
struct MovementSpeed {
  float movementSmooth = 6.0f;   // input smoothing rate, per second
  float animationSmooth = 0.2f;  // damping time of the animator feed, seconds
  float rotationSpeed = 16.0f;   // turn rate, per second
  bool walkByDefault = false;
  bool rotateWithCamera = false;
  float walkSpeed = 2.0f;
  float runningSpeed = 4.0f;
  float sprintSpeed = 6.0f;
  float crouchSpeed = 2.0f;
};

// What an ability that takes over the hero's motion needs the motor to hold back.
struct MotorActionLocks {
  bool customAction = false;  // the ability moves the body; the motor's locomotion stands aside
  bool movement = false;      // no movement from the input
  bool rotation = false;      // no turning from the input
  bool groundCheck = false;   // no grounding or ground snapping
  bool moveSpeed = false;     // the ability sets the move speed
  bool capsule = false;       // the ability shapes the capsule
  bool animations = false;    // no locomotion animator feed
  bool noGravity = false;     // the body's gravity off
  // The physics mode: what the body is while the ability holds it. Off means as the motor keeps it.
  bool kinematic = false;     // the ability places the body itself (a kinematic body)
  bool capsuleOff = false;    // the motor's capsule out of the world (the ability brings its own collider)
  bool freeRotation = false;  // the body may turn freely (a tumble)
};

class MotorCore {
 public:
  enum class LocomotionType { FreeWithStrafe, OnlyStrafe, OnlyFree };

  MotorCore();
  virtual ~MotorCore();
  MotorCore(const MotorCore&) = delete;
  MotorCore& operator=(const MotorCore&) = delete;

  // ---- Settings
  LocomotionType locomotionType = LocomotionType::FreeWithStrafe;
  MovementSpeed freeSpeed;
  MovementSpeed strafeSpeed;
  bool useContinuousSprint = true;  // a press starts the sprint, it lasts while moving
  bool sprintOnlyFree = true;       // no sprint while strafing
  bool rotateByWorld = false;
  // Jump: `jumpHeight` metres above the take-off; `airSpeed` horizontal speed in the air.
  bool jumpAndRotate = true;
  bool jumpWithRigidbodyForce = false;
  float jumpHeight = 1.2f;
  float airSpeed = 5.0f;
  float airSmooth = 6.0f;
  float extraGravity = -10.0f;  // added while falling, m/s²
  float limitFallVelocity = -25.0f;
  // Roll: a short dash that the damage rules may protect.
  float rollSpeed = 6.0f;
  float rollDuration = 0.6f;
  bool noDamageWhileRolling = true;
  bool noActiveRagdollWhileRolling = true;
  // Ground
  std::uint32_t groundLayer = 1u;
  float groundMinDistance = 0.25f;
  float groundMaxDistance = 0.5f;
  float groundDetectionDistance = 10.0f;
  float slopeLimit = 75.0f;
  float stepOffsetMaxHeight = 0.5f;
  float stepOffsetDistance = 0.1f;
  // Crouch
  std::uint32_t autoCrouchLayer = 1u;
  float headDetect = 0.96f;         // head room wanted above a crouched capsule's top
  float crouchHeightFactor = 0.6f;  // crouched capsule height / standing height
  // Stamina (per second where accumulative)
  float maxStamina = 200.0f;
  float staminaRecovery = 40.0f;
  float sprintStamina = 30.0f;
  float jumpStamina = 30.0f;
  float rollStamina = 25.0f;
  float staminaRecoveryDelay = 1.0f;  // after sprinting, jumping or rolling
  // Fall damage: metres above `fallMinHeight` times the factor.
  float fallDamageFactor = 10.0f;
  float fallMinHeight = 6.0f;
  float fallMinVerticalVelocity = -10.0f;
  // Collider defaults (read from the capsule at start-up)
  float colliderRadiusDefault = 0.3f;
  float colliderHeightDefault = 1.8f;
  Vec3 colliderCenterDefault{0.0f, 0.9f, 0.0f};

  // ---- State
 private:
  MotorActionLocks actionLocks_;  // declared before its read-only views below

 public:
  bool isGrounded = true;
  bool isJumping = false;
  bool isSprinting = false;
  bool isStrafing = false;
  bool isRolling = false;
  bool isSliding = false;
  bool customAction = false;
  bool lockMovement = false;
  bool lockRotation = false;
  // Read-only: the action that holds the hero sets these (BeginAction).
  const bool& lockSetMoveSpeed = actionLocks_.moveSpeed;
  const bool& disableCheckGround = actionLocks_.groundCheck;
  const bool& disableAnimations = actionLocks_.animations;
  // Set by an action's capsule lock; a bench may pin the capsule's shape without an action.
  bool lockCapsule = false;
  bool stopMove = false;
  Vec3 input{0.0f};  // raw movement input: x right, z forward
  Vec3 inputSmooth{0.0f};
  float inputMagnitude = 0.0f;
  float verticalSpeed = 0.0f;
  float horizontalSpeed = 0.0f;
  float verticalVelocity = 0.0f;
  float moveSpeed = 0.0f;
  Vec3 moveDirection{0.0f};  // world, flat
  float groundDistance = 0.0f;
  Vec3 groundNormal{0.0f, 1.0f, 0.0f};
  float heightReached = 0.0f;
  float currentStamina = 200.0f;
  float currentStaminaRecoveryDelay = 0.0f;
  float jumpCounter = 0.0f;
  float rollCounter = 0.0f;
  Handle<Rigidbody> _rigidbody;
  Handle<CapsuleCollider> _capsuleCollider;

  Event<> OnStaminaEnd;
  Event<> OnJump;
  Event<> OnStartSprinting;
  Event<> OnFinishSprinting;
  Event<> OnLand;

  bool isCrouching() const { return isCrouching_; }
  virtual void isCrouching(bool value);

  // ---- Operations
  virtual void Init();
  bool IsInitialized() const { return initialized_; }
  // One physics step of the motor's own work (ground, capsule, jump, air, stamina).
  virtual void UpdateMotor();
  virtual void CheckStamina();
  virtual void StaminaRecovery();
  // Subtracts value (× the physics step when accumulative); below 0 it is set to 0.
  virtual void ReduceStamina(float value, bool accumulative);
  // As ReduceStamina, not during a custom action, and a result below 0 raises OnStaminaEnd.
  virtual void DrainStamina(float value, bool accumulative);
  virtual void ControlCapsuleHeight();
  virtual void CheckGround();
  virtual void CheckGroundDistance();
  virtual float GroundAngle() const;
  virtual void AirControl();
  virtual void ControlJumpBehaviour();
  virtual bool JumpFwdCondition() const;
  virtual void CheckFallDamage();
  virtual void ResetCapsule();
  virtual void SetControllerMoveSpeed(const MovementSpeed& speed);
  virtual void MoveCharacter(const Vec3& direction);
  virtual void RotateToDirection(const Vec3& direction);
  virtual void RotateToDirection(const Vec3& direction, float rotationSpeed);
  virtual void StopCharacter();
  // Ends a sprint in progress with its OnFinishSprinting event; nothing when not sprinting.
  void EndSprint();

  // ---- Who holds the hero's motion
  // An ability takes the hero with the locks it needs; one begun later takes him over (the
  // earlier owner has lost him and its end changes nothing). Only the owner changes or ends
  // its action; the end lifts every lock, gives gravity back and returns the body to the
  // physics mode it had when the motor gave the hero away. A capsule lock that is lifted
  // (by the end or by a hand-over to an ability without it) stands the capsule up again.
  void BeginAction(const Object& owner, const MotorActionLocks& locks);
  void SetActionLocks(const Object& owner, const MotorActionLocks& locks);
  // True when `owner` held the hero.
  bool EndAction(const Object& owner);
  // The owner's shape of the capsule; refused (false) unless `owner` holds the hero with the
  // capsule lock.
  bool ShapeActionCapsule(const Object& owner, CapsuleDirection direction, const Vec3& center, float height);
  // What an ability may mark on the motor while it moves the hero.
  void MarkGrounded(bool grounded) { isGrounded = grounded; }
  void MarkJumping(bool jumping) { isJumping = jumping; }
  // Quiet: no sprint events, for an ability that raises its own.
  void MarkSprinting(bool sprinting) { isSprinting = sprinting; }
  void MarkStrafing(bool strafing) { isStrafing = strafing; }
  // The fall-damage rules count a fall from this height.
  void MarkHeightReached(float height) { heightReached = height; }
  void MarkVerticalVelocity(float velocity) { verticalVelocity = velocity; }
  // Feet placed on the ground by the ability itself, before the next ground check.
  void MarkGroundReached() { groundDistance = 0.0f; }
  // The animator feed an ability computes for its own moves (it may run before it holds the hero).
  void SetAnimatorFeed(float vertical, float horizontal, float magnitude) {
    verticalSpeed = vertical;
    horizontalSpeed = horizontal;
    inputMagnitude = magnitude;
  }
  void SetFreeRotationSpeed(float speed) { freeSpeed.rotationSpeed = speed; }
  // Raw movement input outside an action (a push ahead, or a stop at a hand-over).
  void SetRawInput(const Vec3& raw) { input = raw; }
  // Input locks held apart from any action (an aim that freezes the feet); an action's
  // begin, change or end overwrites them.
  void HoldMovementLock(bool locked) { lockMovement = locked; }
  void ReleaseInputLocks() {
    lockMovement = false;
    lockRotation = false;
  }
  // The owner's steering as the motor's step sees it (raw and smoothed input); refused (false)
  // to anyone else.
  bool SteerAction(const Object& owner, const Vec3& rawInput, const Vec3& smoothInput);
  // The move speed of an owner that holds the move-speed lock; refused (false) otherwise.
  bool SetActionMoveSpeed(const Object& owner, float speed);
  // Stamina an ability spends (a rate when accumulative); recovery waits `recoveryDelay` after.
  // `drain` spends as the motor's own moves do (nothing in a custom action, OnStaminaEnd at 0).
  void SpendStamina(float value, bool accumulative, float recoveryDelay, bool drain);
  void DelayStaminaRecovery(float seconds) { currentStaminaRecoveryDelay = seconds; }
  // The ability moving the hero now; none when the motor's own locomotion has him.
  const Object* ActionOwner() const { return actionOwner_.Get(); }
  bool HoldsAction(const Object& owner) const { return actionOwner_.Get() == &owner; }
  const MotorActionLocks& ActionLocks() const { return actionLocks_; }
  // The rolling rules of the damage intake.
  virtual bool IgnoreDamageRolling() const;
  virtual bool IgnoreDamageActiveRagdollRolling() const;
  // Room above the crouched capsule to stand up.
  virtual bool CheckCanStandUp() const;
  virtual std::string DebugInfo(std::string_view additionalText = {}) const;
  // The debug text with the given vector on the input lines.
  std::string DebugInfoWithInput(const Vec3& shownInput, std::string_view additionalText) const;

  // Casts that skip the character's own colliders (it may sit on a ground layer itself).
  bool RaycastOthers(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t layers,
                     RaycastHit& hit) const;
  bool SphereCastOthers(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                        std::uint32_t layers, RaycastHit& hit) const;

  // Runs the damage rules of this level; false when the hit is ignored.
  bool FilterDamage(DamageInfo& damage);
  void AfterDamage(const DamageInfo& damage);

  // Companions and shortcuts.
  HealthComponent& Health() const { return *health_; }
  // The last sprint ran out of stamina and the sprint input has not been let go since.
  bool SprintExhausted() const { return sprintExhausted_; }
  CharacterBaseCore& Character() const { return *character_; }
  Transform& MotorTransform() const;
  Rigidbody* Body() const { return _rigidbody.Get(); }
  CapsuleCollider* Capsule() const { return _capsuleCollider.Get(); }
  Animator* MotorAnimator() const { return character_->GetAnimator(); }
  PhysicsWorld* Physics() const;
  float FixedDeltaTime() const;
  float DeltaTime() const;
  double GameTime() const;
  bool IsDead() const { return health_->isDead; }
  bool HasMovementInput() const;
  // Ground probes left out so far: far from the hero and the camera, a character standing
  // on the ground keeps its last probe for a few steps (nothing under it moved).
  std::uint64_t GroundProbesSkipped() const { return groundProbesSkipped_; }
  const MovementSpeed& CurrentSpeedProfile() const { return isStrafing ? strafeSpeed : freeSpeed; }

 protected:
  void BindCore(HealthComponent& health, CharacterBaseCore& character);
  void SetSprintExhausted(bool value) { sprintExhausted_ = value; }

 private:
  void StepOffset(Vec3& velocity);
  void ApplyActionLocks(const MotorActionLocks& locks);
  void ApplyPhysicsMode(const MotorActionLocks& locks);
  // The body as the motor keeps it, saved when an ability first takes the hero.
  struct FreeMode {
    bool kinematic = false;
    bool capsuleEnabled = true;
    std::uint32_t constraints = 0;
  };
  Handle<Object> actionOwner_;
  FreeMode freeMode_;
  HealthComponent* health_ = nullptr;
  CharacterBaseCore* character_ = nullptr;
  bool isCrouching_ = false;
  bool initialized_ = false;
  bool sprintExhausted_ = false;
  float fallStartHeight_ = 0.0f;
  float airVerticalVelocity_ = 0.0f;
  Vec3 groundProbeAt_{0.0f};
  bool groundProbeValid_ = false;
  int groundProbeSkips_ = 0;
  std::uint64_t groundProbesSkipped_ = 0;
};

// The animator feed.
class MotorAnimatorCore : public virtual MotorCore {
 public:
  MotorAnimatorCore();
  ~MotorAnimatorCore() override;

  // Layers whose tagged states HasTaggedAnimatorState looks at (all when empty).
  int baseLayer = 0;
  int upperBodyLayer = -1;
  int fullBodyLayer = -1;

  virtual void UpdateAnimator();
  virtual void ResetInputAnimatorParameters();
  virtual bool HasTaggedAnimatorState(std::string_view tag) const;
  // Resolves the layer indices once the animator is known (on enable).
  virtual void RegisterAnimatorStateInfos();
};

// Locomotion and rotation by type, and the player's actions.
class MotorControllerCore : public virtual MotorAnimatorCore {
 public:
  MotorControllerCore();
  ~MotorControllerCore() override;

  virtual void ControlLocomotionType();
  virtual void ControlRotationType();
  // The camera the movement input is relative to (may be null: world axes).
  virtual void UpdateMoveDirection(const CharacterCamera* camera);
  virtual void Sprint(bool value);
  virtual void Strafe();
  virtual void ToggleStrafe();
  virtual void Crouch();
  virtual bool JumpConditions() const;
  virtual void Jump(bool consumeStamina = true);
  virtual bool RollConditions() const;
  virtual void Roll();

  Vec3 cameraForward{0.0f, 0.0f, 1.0f};  // flat view direction for strafe rotation
};

using CharacterMotorRole = MotorControllerCore;

template <class Base>
class MotorLevel : public Base, public virtual MotorCore {
  static_assert(std::is_base_of_v<CharacterBaseCore, Base>, "the motor level sits on a character level");

 public:
  MotorLevel() { MotorCore::BindCore(static_cast<HealthComponent&>(*this), static_cast<CharacterBaseCore&>(*this)); }
  void Start() override {
    Base::Start();
    MotorCore::Init();
  }
  void TakeDamage(DamageInfo& damage) override {
    if (!MotorCore::FilterDamage(damage)) return;
    Base::TakeDamage(damage);
    MotorCore::AfterDamage(damage);
  }
};

template <class Base>
class AnimatorLevel : public Base, public virtual MotorAnimatorCore {
  static_assert(std::is_base_of_v<MotorCore, Base>, "the animator level sits on a motor level");

 public:
  void OnEnable() override {
    Base::OnEnable();
    MotorAnimatorCore::RegisterAnimatorStateInfos();
  }
};

template <class Base>
class ControllerLevel : public Base, public virtual MotorControllerCore {
  static_assert(std::is_base_of_v<MotorAnimatorCore, Base>, "the controller level sits on an animator level");
};

using CharacterMotor = ControllerLevel<AnimatorLevel<MotorLevel<CharacterBase>>>;

}  // namespace vigil
