// Entering and leaving flight, the wind's drift and the hard landing.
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

// ---------------------------------------------------------------- enter, exit, hard landing

// Jump, sprint and crouch off, grounded as given, and the animator's movement inputs at rest:
// every change of flight state starts the motor from here.
MotorActionLocks axFreeFlying::FlightLocks() {
  MotorActionLocks locks;
  locks.movement = true;
  locks.rotation = true;
  locks.groundCheck = true;
  locks.moveSpeed = true;
  locks.capsule = true;
  locks.noGravity = true;
  return locks;
}

void axFreeFlying::ResetMotorFlags(bool grounded) {
  if (MotorControllerCore* cc = Motor()) {
    cc->MarkJumping(false);
    cc->MarkSprinting(false);  // quietly: flight raises its own sprint events
    cc->isCrouching(false);
    cc->MarkGrounded(grounded);
  }
  if (Animator* a = MotorAnimator()) {
    a->SetBool(kIsGrounded, grounded);
    a->SetFloat(kInputHorizontal, 0.0f);
    a->SetFloat(kInputVertical, 0.0f);
    a->SetFloat(axAnimatorParameters::HorizontalInput, 0.0f);
    a->SetFloat(axAnimatorParameters::VerticalInput, 0.0f);
  }
}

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
  ResetMotorFlags(true);
  in->SetBasicInputLock(true);
  cc->BeginAction(*this, FlightLocks());
  cc->MarkVerticalVelocity(0.0f);
  windDrift_ = kVec3Zero;
  body->drag = 1.0f;
  if (CapsuleCollider* cap = MotorCapsule()) cap->SetIsTrigger(false);
  SetCapsuleCollider();
  cc->DelayStaminaRecovery(staminaRecoveryDelay);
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
  ResetMotorFlags(false);
  if (in) in->SetBasicInputLock(false);
  // A ragdoll or a climb that took the hero over keeps him; otherwise the motor gets him back.
  if (cc) {
    cc->SetActionMoveSpeed(*this, originalMoveSpeed);
    cc->SteerAction(*this, kVec3Zero, cc->inputSmooth);
    cc->EndAction(*this);
    cc->SetFreeRotationSpeed(originalRotationSpeed);
  }
  flyInput_ = kVec3Zero;
  windDrift_ = kVec3Zero;
  if (body) {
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
    // Falling under the motor's grounding and gravity; the speed and capsule stay flight's.
    MotorActionLocks falling;
    falling.moveSpeed = true;
    falling.capsule = true;
    cc->SetActionLocks(*this, falling);
  }
  ResetMotorFlags(false);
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
  cc->MarkHeightReached(tr->Position().y);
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
  cc->MarkGroundReached();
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

}  // namespace vigil
