// Flight's locomotion: stamina, hover pose, steering input, speed, turning and movement.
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
  Vec3 raw = cc->input;
  raw.x = in->horizontalInput.GetAxisRaw();
  raw.z = in->verticalInput.GetAxisRaw();
  const float fdt = axTime::fixedDeltaTime();
  const axFreeFlyingSpeed& m = cc->isStrafing ? strafeSpeed : freeSpeed;
  const float t = math::Clamp01(m.movementSmooth * fdt);
  cc->SteerAction(*this, raw, cc->inputSmooth + (raw - cc->inputSmooth) * t);
  flyInput_ = cc->input;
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
  float m = std::sqrt(l.z * l.z + l.x * l.x);
  if (m > 0.1f && m < 0.5f) m = 0.5f;
  else if (m > 0.6f) m = 1.0f;
  cc->SetAnimatorFeed(l.z, l.x, cc->isSprinting ? math::Clamp(m + 0.5f, 0.0f, 1.5f) : math::Clamp(m, 0.0f, 1.0f));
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
  if (AtCeiling()) {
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

bool axFreeFlying::AtCeiling() const {
  const MotorControllerCore* cc = Motor();
  if (!cc || !tr || !(groundDistance.min > 0.0f)) return false;
  // Below its own reach the motor's measure is the distance; at its limit it only says "at
  // least that far", so one ray looks down as far as the ceiling. Only a high flight pays it.
  if (cc->groundDistance < cc->groundDetectionDistance) return cc->groundDistance >= groundDistance.max;
  if (groundDistance.max <= cc->groundDetectionDistance) return true;
  const CapsuleCollider* cap = MotorCapsule();
  const float radius = cap ? cap->Radius() : cc->colliderRadiusDefault;
  RaycastHit hit;
  return !cc->RaycastOthers(tr->Position() + kVec3Up * radius, kVec3Down, groundDistance.max + radius, cc->groundLayer,
                            hit);
}

}  // namespace vigil
