/*
 * Adds rope, climb and ability state to the character motor. Start caches the two sibling
 * components, and the rope queries build on each other, from available through on action to the
 * damage exemptions. TakeDamage joins these with the rolling checks and the rules of other
 * components before the base sees the hit. Fall damage takes the same route, so the same
 * exemptions cover it.
 */
#include "character/ax_third_person_motor.h"

#include "character/ax_action_damage_rules.h"
#include "character/ax_free_climb.h"
#include "character/ax_grappling_rope_base.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

void axThirdPersonMotor::Start() {
  MotorLevel<axCharacter>::Start();
  grapplingRope = GetSceneObject().GetComponent<axGrapplingRopeBase>();
  freeClimb = GetSceneObject().GetComponent<axFreeClimb>();
}

bool axThirdPersonMotor::IsGrapplingRopeAvailable() const {
  const axGrapplingRopeBase* rope = grapplingRope.Get();
  return rope && rope->IsAvailable();
}
bool axThirdPersonMotor::IsGrapplingRopeOnAction() const {
  // The availability test also proves the handle is filled, which the dereference after it relies
  // on.
  return IsGrapplingRopeAvailable() && grapplingRope->isOnAction;
}
bool axThirdPersonMotor::IsGrapplingRopeOnMoveAction() const {
  return IsGrapplingRopeAvailable() && grapplingRope->isOnMoveAction;
}
bool axThirdPersonMotor::IsVFreeClimbOnAction() const {
  const axFreeClimb* climb = freeClimb.Get();
  return climb && climb->IsOnAction();
}

bool axThirdPersonMotor::IgnoreDamageGrapplingRope() const {
  // Depends on the move action: a rope that is in action without moving the character gives no
  // exemption.
  return IsGrapplingRopeOnMoveAction() && grapplingRope->noDamageOnAction;
}
bool axThirdPersonMotor::IgnoreDamageActiveRagdollGrapplingRope() const {
  return IsGrapplingRopeOnMoveAction() && grapplingRope->noRagdollOnAction;
}

void axThirdPersonMotor::ResetStamina() { currentStamina = maxStamina; }

bool axThirdPersonMotor::IgnoreDamageActions() const {
  // Searched on each call, so a component's rules count only while it is active and enabled; one
  // that says yes is enough.
  for (const auto& c : GetSceneObject().Components())
    if (const auto* rules = dynamic_cast<const axActionDamageRules*>(c.get()))
      if (c->IsActiveAndEnabled() && rules->IgnoreDamageOnAction()) return true;
  return false;
}
bool axThirdPersonMotor::IgnoreDamageActiveRagdollActions() const {
  for (const auto& c : GetSceneObject().Components())
    if (const auto* rules = dynamic_cast<const axActionDamageRules*>(c.get()))
      if (c->IsActiveAndEnabled() && rules->IgnoreActiveRagdollOnAction()) return true;
  return false;
}

void axThirdPersonMotor::TakeDamage(DamageInfo& damage) {
  const bool r2 = IgnoreDamageActiveRagdollRolling();
  const bool g2 = IgnoreDamageActiveRagdollGrapplingRope() || IgnoreDamageActiveRagdollActions();
  if (currentHealth <= 0.0f || IgnoreDamageRolling() || IgnoreDamageGrapplingRope() || IgnoreDamageActions()) {
    // Refusing the damage does not refuse the knockdown: a roll that ignores damage but not
    // ragdoll keeps its health and still goes limp.
    if (damage.activeRagdoll && !r2 && !g2) EnableRagdoll(damage);
    return;
  }
  // Clears the flag in the caller's own DamageInfo, so the base handles the hit without a ragdoll
  // request.
  if (damage.activeRagdoll && (r2 || g2)) damage.activeRagdoll = false;
  MotorLevel<axCharacter>::TakeDamage(damage);
}

void axThirdPersonMotor::CheckGroundDistance() {
  if (isDead || !Capsule()) return;
  MotorCore::CheckGroundDistance();
}

std::string axThirdPersonMotor::DebugInfo(std::string_view additionalText) const {
  return DebugInfoWithInput(input, additionalText);
}

void axThirdPersonMotor::RotateToDirection(const Vec3& direction, bool /*immediate*/) {
  if (customAction || (!jumpAndRotate && !isGrounded) || ragdolled || isSliding) return;
  Transform& tr = GetTransform();
  Vec3 dir = math::Normalize(Vec3(direction.x, 0.0f, direction.z));
  // A direction straight up or down has no horizontal part to face, so the present heading is
  // kept.
  if (math::SqrMagnitude(dir) == 0.0f) dir = tr.Forward();
  const Vec3 current = tr.EulerAngles();  // each in -180..180
  const Vec3 target = math::EulerAngles(math::LookRotation(math::Normalize(dir)));
  // Only the yaw changes; pitch and roll stay as they were.
  tr.SetEulerAngles({current.x, target.y, current.z});
  // The body gets the same rotation, so it and the transform agree.
  if (Rigidbody* rb = Body()) rb->SetRotation(tr.Rotation());
}

bool axThirdPersonMotor::CanExitCrouch(bool checkByForce) {
  if (isCrouching() && !checkByForce) return true;
  const CapsuleCollider* cap = Capsule();
  if (!cap) return true;
  // Sweeps a slightly thinner sphere upwards from the capsule's upper cap. With height 2 and
  // radius 0.5, a sphere of 0.45 starts 0.5 above the position and travels headDetect - 0.05.
  const float radius = cap->Radius() * 0.9f;
  const Vec3 start = GetTransform().Position() + kVec3Up * (cap->Height() * 0.5f - cap->Radius());
  const float length = headDetect - 0.1f * cap->Radius();
  RaycastHit hit;
  return !SphereCastOthers(start, radius, kVec3Up, length, autoCrouchLayer, hit);
}

void axThirdPersonMotor::AXSCheckFallDamage(float fallMinHeightValue, float fallMinVerticalVelocityValue) {
  // Falling speed is negative, so with a threshold of -10 a velocity of -8 is too slow to hurt. A
  // minimum height or a damage factor of 0 switches fall damage off.
  if (verticalVelocity > fallMinVerticalVelocityValue || fallMinHeightValue == 0.0f || customAction ||
      fallDamageFactor == 0.0f)
    return;
  // Only the drop beyond the minimum counts: from 12 down to 2 with a minimum of 4 leaves 6, and a
  // factor of 5 makes that 30 damage.
  const float fall = (heightReached - GetTransform().Position().y) - fallMinHeightValue;
  if (fall <= 0.0f) return;
  DamageInfo damage(math::TruncateToInt(fall * fallDamageFactor), true);
  TakeDamage(damage);
}

}  // namespace vigil
