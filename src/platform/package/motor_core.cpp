#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_motor.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace {
constexpr auto kIgnoreTriggers = QueryTriggerInteraction::Ignore;
// Below this the contact itself holds the character; pulling harder only digs the capsule into
// the floor (costly penetration solving every step).
constexpr float kSnapDistance = 0.06f;
// Moved less than a millimetre since its last ground probe: standing still.
constexpr float kProbeStillSqr = 1e-6f;

Vec3 Flat(const Vec3& v) { return {v.x, 0.0f, v.z}; }
}  // namespace

// The casts start inside the character's own capsule: the world passes over its colliders
// (and anything below it, such as ragdoll bones) before testing shapes.
bool MotorCore::RaycastOthers(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t layers,
                              RaycastHit& hit) const {
  PhysicsWorld* physics = Physics();
  if (!physics) return false;
  return physics->Raycast(origin, direction, hit, maxDistance, layers, kIgnoreTriggers,
                          QueryIgnore::Hierarchy(health_->GetSceneObject()));
}

bool MotorCore::SphereCastOthers(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                                 std::uint32_t layers, RaycastHit& hit) const {
  PhysicsWorld* physics = Physics();
  if (!physics) return false;
  return physics->SphereCast(origin, radius, direction, hit, maxDistance, layers, kIgnoreTriggers,
                             QueryIgnore::Hierarchy(health_->GetSceneObject()));
}

MotorCore::MotorCore() = default;
MotorCore::~MotorCore() = default;

void MotorCore::BindCore(HealthComponent& health, CharacterBaseCore& character) {
  health_ = &health;
  character_ = &character;
}

Transform& MotorCore::MotorTransform() const { return health_->GetTransform(); }
PhysicsWorld* MotorCore::Physics() const { return health_->GetEngine().GetSystem<PhysicsWorld>(); }
float MotorCore::FixedDeltaTime() const { return health_->GetTime().FixedDeltaTime(); }
float MotorCore::DeltaTime() const { return health_->GetTime().DeltaTime(); }
double MotorCore::GameTime() const { return health_->GetTime().TimeSinceStart(); }
bool MotorCore::HasMovementInput() const { return math::SqrMagnitude(Flat(input)) > 0.01f; }

void MotorCore::Init() {
  if (initialized_) return;
  SceneObject& go = health_->GetSceneObject();
  character_->Init();
  if (!_rigidbody) _rigidbody = go.GetComponent<Rigidbody>();
  if (!_capsuleCollider) _capsuleCollider = go.GetComponent<CapsuleCollider>();
  if (Rigidbody* rb = Body()) {
    // An upright character: only the motor turns it.
    rb->constraints = RigidbodyConstraints::FreezeRotation;
  }
  if (CapsuleCollider* cap = Capsule()) {
    colliderRadiusDefault = cap->Radius();
    colliderHeightDefault = cap->Height();
    colliderCenterDefault = cap->Center();
    // A frictionless capsule slides along walls instead of sticking to them.
    cap->SetFriction(0.0f);
  }
  currentStamina = maxStamina;
  heightReached = MotorTransform().Position().y;
  fallStartHeight_ = heightReached;
  initialized_ = true;
}

void MotorCore::isCrouching(bool value) {
  if (isCrouching_ == value) return;
  isCrouching_ = value;
}

// ---------------------------------------------------------------- per physics step

void MotorCore::UpdateMotor() {
  if (!initialized_) Init();
  if (Rigidbody* rb = Body()) verticalVelocity = rb->Velocity().y;
  CheckStamina();
  CheckGround();
  ControlCapsuleHeight();
  ControlJumpBehaviour();
  AirControl();
  StaminaRecovery();
  if (isRolling) {
    rollCounter -= FixedDeltaTime();
    if (rollCounter <= 0.0f) {
      isRolling = false;
      // A roll that ends under something low leaves the player crouched; growing the capsule
      // into the ceiling would push the body into the floor.
      if (!CheckCanStandUp()) isCrouching(true);
    }
  }
}

void MotorCore::CheckStamina() {
  if (!isSprinting) return;
  if (HasMovementInput() && currentStamina > 0.0f) {
    currentStaminaRecoveryDelay = staminaRecoveryDelay;
    DrainStamina(sprintStamina, true);
  }
  if (!HasMovementInput() || currentStamina <= 0.0f) {
    // Out of breath: a held sprint input must be let go before the next sprint, or the
    // first recovered drop of stamina would restart it and recovery would never get going.
    if (currentStamina <= 0.0f) sprintExhausted_ = true;
    EndSprint();
  }
}

void MotorCore::EndSprint() {
  if (!isSprinting) return;
  isSprinting = false;
  OnFinishSprinting.Invoke();
}

void MotorCore::StaminaRecovery() {
  if (isSprinting) return;
  if (currentStaminaRecoveryDelay > 0.0f) {
    currentStaminaRecoveryDelay = std::max(0.0f, currentStaminaRecoveryDelay - FixedDeltaTime());
    return;
  }
  if (currentStamina < maxStamina)
    currentStamina = std::min(maxStamina, currentStamina + staminaRecovery * FixedDeltaTime());
}

void MotorCore::ReduceStamina(float value, bool accumulative) {
  if (!math::IsFinite(value)) return;
  currentStamina -= accumulative ? value * FixedDeltaTime() : value;
  if (currentStamina < 0.0f) currentStamina = 0.0f;
}

void MotorCore::DrainStamina(float value, bool accumulative) {
  if (customAction || !math::IsFinite(value)) return;
  const float before = currentStamina;
  currentStamina -= accumulative ? value * FixedDeltaTime() : value;
  // Emptied exactly counts as running out too, or a sprint could end without the event.
  if (currentStamina < 0.0f || (currentStamina == 0.0f && before > 0.0f)) {
    currentStamina = 0.0f;
    OnStaminaEnd.Invoke();
  }
}

bool MotorCore::CheckCanStandUp() const {
  const CapsuleCollider* cap = Capsule();
  PhysicsWorld* physics = Physics();
  if (!cap || !physics) return true;
  const Transform& tr = MotorTransform();
  const float radius = colliderRadiusDefault * 0.9f;
  const Vec3 start = tr.Position() + kVec3Up * (cap->Height() * 0.5f);
  // From mid-capsule up to where a standing head would be.
  const float length = std::max(0.0f, colliderHeightDefault - cap->Height() * 0.5f - radius) + 0.05f;
  RaycastHit hit;
  return !SphereCastOthers(start, radius, kVec3Up, length, autoCrouchLayer, hit);
}

void MotorCore::ControlCapsuleHeight() {
  CapsuleCollider* cap = Capsule();
  if (!cap || lockCapsule) return;
  // Stay down under a low ceiling even when the player asks to stand.
  if (isCrouching_ || isRolling) {
    const float h = colliderHeightDefault * crouchHeightFactor;
    if (std::fabs(cap->Height() - h) > 1e-4f) {
      cap->SetHeight(h);
      cap->SetCenter(colliderCenterDefault - Vec3(0.0f, (colliderHeightDefault - h) * 0.5f, 0.0f));
    }
  } else if (std::fabs(cap->Height() - colliderHeightDefault) > 1e-4f) {
    ResetCapsule();
  }
}

void MotorCore::ResetCapsule() {
  if (CapsuleCollider* cap = Capsule()) {
    cap->SetRadius(colliderRadiusDefault);
    cap->SetHeight(colliderHeightDefault);
    cap->SetCenter(colliderCenterDefault);
  }
}

void MotorCore::CheckGroundDistance() {
  const CapsuleCollider* cap = Capsule();
  PhysicsWorld* physics = Physics();
  if (!physics) return;
  const Transform& tr = MotorTransform();
  const float radius = cap ? cap->Radius() : colliderRadiusDefault;
  const Vec3 feet = tr.Position();
  if (isGrounded && groundProbeValid_ && groundProbeSkips_ + 1 < DetailFocus::kHiddenInterval &&
      math::SqrMagnitude(feet - groundProbeAt_) < kProbeStillSqr &&
      health_->GetEngine().Detail().TierOf(feet, DetailFocus::kCharacterReach) != DetailTier::Near) {
    ++groundProbeSkips_;
    ++groundProbesSkipped_;
    return;
  }
  groundProbeSkips_ = 0;
  groundProbeAt_ = feet;
  groundProbeValid_ = true;
  float dist = groundDetectionDistance;
  Vec3 normal = kVec3Up;
  RaycastHit hit;
  // A ray under the middle, then a sphere for edges and steps the ray misses.
  const Vec3 rayStart = feet + kVec3Up * radius;
  if (RaycastOthers(rayStart, kVec3Down, groundDetectionDistance + radius, groundLayer, hit)) {
    dist = hit.distance - radius;
    normal = hit.normal;
  }
  const float sphereRadius = radius * 0.9f;
  const Vec3 sphereStart = feet + kVec3Up * (radius + 0.05f);
  if (SphereCastOthers(sphereStart, sphereRadius, kVec3Down, groundDetectionDistance + radius, groundLayer, hit)) {
    // The sphere's lowest point starts radius + 0.05 - sphereRadius above the feet.
    const float d = hit.distance - (radius + 0.05f - sphereRadius);
    if (d < dist) {
      dist = d;
      if (hit.normal.y > 0.0f) normal = hit.normal;
    }
  }
  groundDistance = math::Clamp(dist, 0.0f, groundDetectionDistance);
  groundNormal = math::Normalize(normal);
  if (math::SqrMagnitude(groundNormal) == 0.0f) groundNormal = kVec3Up;
}

float MotorCore::GroundAngle() const { return math::Angle(groundNormal, kVec3Up); }

void MotorCore::BeginAction(const Object& owner, const MotorActionLocks& locks) {
  if (!actionOwner_) {
    // The motor gives the hero away: remember the body as it keeps it, to give it back so.
    freeMode_ = FreeMode{};
    if (const Rigidbody* rb = Body()) {
      freeMode_.kinematic = rb->isKinematic;
      freeMode_.constraints = static_cast<std::uint32_t>(rb->constraints);
    }
    if (const CapsuleCollider* cap = Capsule()) freeMode_.capsuleEnabled = cap->Enabled();
  }
  actionOwner_ = Handle<Object>(const_cast<Object*>(&owner));
  ApplyActionLocks(locks);
}

void MotorCore::SetActionLocks(const Object& owner, const MotorActionLocks& locks) {
  if (HoldsAction(owner)) ApplyActionLocks(locks);
}

bool MotorCore::EndAction(const Object& owner) {
  if (!HoldsAction(owner)) return false;
  actionOwner_.Reset();
  ApplyActionLocks(MotorActionLocks{});
  return true;
}

bool MotorCore::ShapeActionCapsule(const Object& owner, CapsuleDirection direction, const Vec3& center, float height) {
  CapsuleCollider* cap = Capsule();
  if (!cap || !HoldsAction(owner) || !actionLocks_.capsule) return false;
  // Only real changes: a reshape makes the world rebuild the collider.
  if (cap->Direction() != direction) cap->SetDirection(direction);
  if (cap->Center() != center) cap->SetCenter(center);
  if (cap->Height() != height) cap->SetHeight(height);
  return true;
}

bool MotorCore::SteerAction(const Object& owner, const Vec3& rawInput, const Vec3& smoothInput) {
  if (!HoldsAction(owner)) return false;
  input = rawInput;
  inputSmooth = smoothInput;
  return true;
}

bool MotorCore::SetActionMoveSpeed(const Object& owner, float speed) {
  if (!HoldsAction(owner) || !actionLocks_.moveSpeed) return false;
  moveSpeed = speed;
  return true;
}

void MotorCore::SpendStamina(float value, bool accumulative, float recoveryDelay, bool drain) {
  DelayStaminaRecovery(recoveryDelay);
  if (drain) DrainStamina(value, accumulative);
  else ReduceStamina(value, accumulative);
}

void MotorCore::ApplyActionLocks(const MotorActionLocks& locks) {
  const bool capsuleGiven = actionLocks_.capsule && !locks.capsule;
  actionLocks_ = locks;
  customAction = locks.customAction;
  lockMovement = locks.movement;
  lockRotation = locks.rotation;
  lockCapsule = locks.capsule;
  if (Rigidbody* rb = Body()) rb->useGravity = !locks.noGravity;
  ApplyPhysicsMode(locks);
  if (capsuleGiven) {
    // Upright and standing: the crouch rules reshape it from there on the next step.
    CapsuleCollider* cap = Capsule();
    if (cap && cap->Radius() != colliderRadiusDefault) cap->SetRadius(colliderRadiusDefault);
    if (cap && cap->Direction() != CapsuleDirection::Y) cap->SetDirection(CapsuleDirection::Y);
    if (cap && cap->Center() != colliderCenterDefault) cap->SetCenter(colliderCenterDefault);
    if (cap && cap->Height() != colliderHeightDefault) cap->SetHeight(colliderHeightDefault);
  }
}

void MotorCore::ApplyPhysicsMode(const MotorActionLocks& locks) {
  if (Rigidbody* rb = Body()) {
    const bool kinematic = locks.kinematic || freeMode_.kinematic;
    if (rb->isKinematic != kinematic) rb->isKinematic = kinematic;
    const auto constraints =
        locks.freeRotation ? RigidbodyConstraints::None : static_cast<RigidbodyConstraints>(freeMode_.constraints);
    if (rb->constraints != constraints) rb->constraints = constraints;
  }
  if (CapsuleCollider* cap = Capsule()) {
    const bool enabled = freeMode_.capsuleEnabled && !locks.capsuleOff;
    if (cap->Enabled() != enabled) cap->SetEnabled(enabled);
  }
}

void MotorCore::CheckGround() {
  CheckGroundDistance();
  // A ragdoll is left to the physics: the snapping below would push a tumbling body into the floor.
  if (disableCheckGround || character_->ragdolled) return;
  Rigidbody* rb = Body();
  const float y = MotorTransform().Position().y;
  if (!isGrounded) {
    heightReached = std::max(heightReached, y);
    airVerticalVelocity_ = verticalVelocity;  // the landing step's own velocity is already stopped
  }

  if (groundDistance <= groundMinDistance && !isJumping) {
    if (!isGrounded) {
      isGrounded = true;
      CheckFallDamage();
      OnLand.Invoke();
    }
    isGrounded = true;
    heightReached = y;
    isSliding = GroundAngle() > slopeLimit && GroundAngle() < 89.0f;
    // Stay on slopes and down small steps instead of floating off them.
    if (rb && groundDistance > kSnapDistance) {
      Vec3 v = rb->Velocity();
      if (v.y <= 0.0f) rb->SetVelocity({v.x, std::min(v.y, -groundDistance / FixedDeltaTime()), v.z});
    }
  } else if (groundDistance >= groundMaxDistance || isJumping) {
    if (isGrounded) fallStartHeight_ = y;
    isGrounded = false;
    isSliding = false;
    // Heavier on the way down only, so a jump still reaches its height.
    if (rb && !isJumping && rb->useGravity) {
      Vec3 v = rb->Velocity();
      if (v.y < 0.0f) {
        v.y = std::max(limitFallVelocity, v.y + extraGravity * FixedDeltaTime());
        rb->SetVelocity(v);
      }
    }
  } else if (isGrounded && rb) {
    // Between the two distances: a grounded character walks down small drops.
    Vec3 v = rb->Velocity();
    if (v.y <= 0.0f) rb->SetVelocity({v.x, std::min(v.y, -groundDistance / FixedDeltaTime()), v.z});
  }
}

void MotorCore::CheckFallDamage() {
  if (customAction || fallDamageFactor == 0.0f || fallMinHeight == 0.0f) return;
  if (std::min(verticalVelocity, airVerticalVelocity_) > fallMinVerticalVelocity) return;
  const float fall = (heightReached - MotorTransform().Position().y) - fallMinHeight;
  if (fall <= 0.0f) return;
  DamageInfo damage(math::TruncateToInt(fall * fallDamageFactor), true);
  health_->TakeDamage(damage);
}

bool MotorCore::JumpFwdCondition() const {
  const CapsuleCollider* cap = Capsule();
  PhysicsWorld* physics = Physics();
  if (!cap || !physics) return true;
  const Transform& tr = MotorTransform();
  const Vec3 p1 = tr.Position() + kVec3Up * (cap->Height() * 0.5f);
  RaycastHit hit;
  return !SphereCastOthers(p1, cap->Radius() * 0.5f, tr.Forward(), 0.6f, groundLayer, hit);
}

void MotorCore::ControlJumpBehaviour() {
  if (!isJumping) return;
  jumpCounter -= FixedDeltaTime();
  if (jumpCounter <= 0.0f) {
    jumpCounter = 0.0f;
    isJumping = false;
  }
}

void MotorCore::AirControl() {
  if (isGrounded && !isJumping) return;
  Rigidbody* rb = Body();
  if (!rb || lockMovement || customAction) return;
  if (!JumpFwdCondition()) return;
  const Vec3 v = rb->Velocity();
  Vec3 flatDirection = Flat(moveDirection);
  if (math::SqrMagnitude(flatDirection) > 1.0f) flatDirection = math::Normalize(flatDirection);  // diagonals too
  const Vec3 wanted = flatDirection * airSpeed;
  const float t = math::Clamp01(airSmooth * FixedDeltaTime());
  const Vec3 flat = math::Lerp(Flat(v), wanted, t);
  rb->SetVelocity({flat.x, v.y, flat.z});
}

void MotorCore::SetControllerMoveSpeed(const MovementSpeed& speed) {
  if (lockSetMoveSpeed) return;
  float target = speed.runningSpeed;
  if (isCrouching_) target = speed.crouchSpeed;
  else if (isSprinting) target = speed.sprintSpeed;
  else if (speed.walkByDefault || inputMagnitude <= 0.5f) target = speed.walkSpeed;
  const float t = math::Clamp01(speed.movementSmooth * FixedDeltaTime());
  moveSpeed = math::Lerp(moveSpeed, target, t);
}

void MotorCore::StepOffset(Vec3& velocity) {
  const CapsuleCollider* cap = Capsule();
  PhysicsWorld* physics = Physics();
  if (!cap || !physics || math::SqrMagnitude(Flat(velocity)) < 1e-4f) return;
  const Transform& tr = MotorTransform();
  const Vec3 dir = math::Normalize(Flat(velocity));
  // Look down in front of the feet from the highest climbable step.
  const Vec3 from = tr.Position() + dir * (cap->Radius() + stepOffsetDistance) + kVec3Up * stepOffsetMaxHeight;
  RaycastHit hit;
  if (!RaycastOthers(from, kVec3Down, stepOffsetMaxHeight, groundLayer, hit)) return;
  const float rise = stepOffsetMaxHeight - hit.distance;
  if (rise > 0.02f && hit.normal.y > std::cos(slopeLimit * math::kDeg2Rad)) {
    velocity.y = std::max(velocity.y, std::min(rise / FixedDeltaTime(), 2.5f));
  }
}

void MotorCore::MoveCharacter(const Vec3& direction) {
  Rigidbody* rb = Body();
  if (!rb || lockMovement || customAction) return;
  if (!isGrounded || isJumping) return;  // the air control steers in the air
  Vec3 dir = Flat(direction);
  const float len = math::Magnitude(dir);
  if (len > 1.0f) dir /= len;
  Vec3 v = dir * moveSpeed;
  if (isRolling) v = Flat(MotorTransform().Forward()) * rollSpeed;
  if (isSliding) v *= 0.2f;
  // Follow the ground plane so slopes don't launch or slow the character.
  if (groundDistance <= groundMinDistance && GroundAngle() < slopeLimit) v = math::ProjectOnPlane(v, groundNormal);
  const Vec3 current = rb->Velocity();
  // Keep the pull towards the ground that CheckGround set while hovering above it.
  if (groundDistance > kSnapDistance) v.y += std::min(current.y, 0.0f);
  StepOffset(v);
  rb->SetVelocity(v);
}

void MotorCore::StopCharacter() {
  if (Rigidbody* rb = Body()) {
    const Vec3 v = rb->Velocity();
    rb->SetVelocity({0.0f, v.y, 0.0f});
  }
  input = kVec3Zero;
  inputSmooth = kVec3Zero;
  inputMagnitude = 0.0f;
  moveSpeed = 0.0f;
}

void MotorCore::RotateToDirection(const Vec3& direction) {
  RotateToDirection(direction, CurrentSpeedProfile().rotationSpeed);
}

void MotorCore::RotateToDirection(const Vec3& direction, float rotationSpeed) {
  if (customAction || (!jumpAndRotate && !isGrounded) || character_->ragdolled) return;
  const Vec3 flat = math::Normalize(Flat(direction));
  if (math::SqrMagnitude(flat) == 0.0f) return;
  Transform& tr = MotorTransform();
  const Quat target = math::LookRotation(flat);
  // Already facing there: leave the body alone (a rotation write resets its contacts).
  if (math::Angle(tr.Rotation(), target) < 0.01f) return;
  const Quat next = math::Slerp(tr.Rotation(), target, rotationSpeed * FixedDeltaTime());
  const Vec3 e = math::EulerAngles(next);
  tr.SetEulerAngles({0.0f, e.y, 0.0f});
  if (Rigidbody* rb = Body()) rb->SetRotation(tr.Rotation());
}

// ---------------------------------------------------------------- damage

bool MotorCore::IgnoreDamageRolling() const { return isRolling && noDamageWhileRolling; }
bool MotorCore::IgnoreDamageActiveRagdollRolling() const { return isRolling && noActiveRagdollWhileRolling; }

bool MotorCore::FilterDamage(DamageInfo& damage) {
  const bool r2 = IgnoreDamageActiveRagdollRolling();
  if (health_->currentHealth <= 0.0f || IgnoreDamageRolling()) {
    if (damage.activeRagdoll && !r2) character_->EnableRagdoll(damage);
    return false;
  }
  if (damage.activeRagdoll && r2) damage.activeRagdoll = false;
  return true;
}

void MotorCore::AfterDamage(const DamageInfo& damage) {
  if (health_->isDead) {
    EndSprint();
    StopCharacter();
    return;
  }
  if (damage.staminaRecoveryDelay > 0.0f)
    currentStaminaRecoveryDelay = std::max(currentStaminaRecoveryDelay, damage.staminaRecoveryDelay);
}

std::string MotorCore::DebugInfo(std::string_view additionalText) const {
  return DebugInfoWithInput(inputSmooth, additionalText);
}

std::string MotorCore::DebugInfoWithInput(const Vec3& shownInput, std::string_view additionalText) const {
  char buf[512];
  std::snprintf(buf, sizeof(buf),
                "Input Vertical = %.2f\nInput Horizontal = %.2f\nVertical Velocity = %.2f\nGround Distance = %.2f\n"
                "Is Grounded = %d\nIs Jumping = %d\nIs Sprinting = %d\nIs Strafing = %d\nIs Crouching = %d\n"
                "Stamina = %.1f\n",
                shownInput.z, shownInput.x, verticalVelocity, groundDistance, isGrounded, isJumping, isSprinting,
                isStrafing, isCrouching_, currentStamina);
  std::string text(buf);
  text.append(additionalText);
  return text;
}

}  // namespace vigil
