#include "platform/package/melee_manager.h"

#include <array>
#include <cmath>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/character_base.h"
#include "platform/package/combat_hit.h"
#include "platform/package/health_component.h"
#include "platform/package/melee_weapon.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

MeleeManager::MeleeManager() { ignoreTags.reserve(2); }

void MeleeManager::Start() {
  if (!rightWeapon) rightWeapon = GetSceneObject().GetComponentInChildren<MeleeWeapon>(false);
}

MeleeWeapon* MeleeManager::CurrentWeapon() const {
  MeleeWeapon* w = rightWeapon.Get();
  // A weapon whose object is inactive counts as not in hand, so the left one and then bare hands
  // take over.
  if (w && w->GetSceneObject().ActiveInHierarchy()) return w;
  w = leftWeapon.Get();
  return w && w->GetSceneObject().ActiveInHierarchy() ? w : nullptr;
}

bool MeleeManager::StartAttack(bool strong) {
  if (isAttacking) return false;
  SceneObject& go = GetSceneObject();
  if (const auto* health = go.GetComponent<HealthComponent>(); health && health->isDead) return false;
  if (const auto* character = dynamic_cast<const CharacterBaseCore*>(go.GetComponent<HealthComponent>());
      character && character->ragdolled)
    return false;
  current_ = strong ? &strongAttack : &weakAttack;
  SoftLock();
  isAttacking = true;
  hitWindowOpen = false;
  attackTimer = 0.0f;
  struckCount_ = 0;
  ++attacksStarted;
  if (Animator* a = go.GetComponentInChildren<Animator>(true); a && a->HasController()) {
    const std::int32_t state = Animator::StringToHash(current_->animatorState);
    for (int layer = 0; layer < a->LayerCount(); ++layer) {
      if (!a->HasState(layer, state)) continue;
      a->CrossFadeInFixedTime(state, 0.1f, layer);
      break;
    }
  }
  onStartAttack.Invoke();
  return true;
}

void MeleeManager::SoftLock() {
  lockedTarget.Reset();
  if (!(softLockRange > 0.0f)) return;
  PhysicsWorld* physics = PhysicsWorld::Of(GetEngine());
  if (!physics) return;
  Transform& self = GetTransform();
  const Vec3 here = self.Position();
  const Vec3 ahead = Vec3(self.Forward().x, 0.0f, self.Forward().z);
  std::array<Handle<Collider>, 16> found;
  const int n = physics->OverlapSphere(here + kVec3Up, softLockRange, found, hitLayers, QueryTriggerInteraction::Ignore,
                                       QueryIgnore::Hierarchy(GetSceneObject()));
  HealthComponent* best = nullptr;
  float bestDistance = softLockRange;
  Vec3 bestWay{0.0f};
  for (int i = 0; i < n; ++i) {
    Collider* c = found[static_cast<std::size_t>(i)].Get();
    HealthComponent* target = c ? FindHealthOf(*c) : nullptr;
    if (!target || target->isDead || &target->GetSceneObject() == &GetSceneObject()) continue;
    if (HasAnyTag(target->GetSceneObject(), ignoreTags)) continue;
    const Vec3 at = target->GetTransform().Position();
    const Vec3 way(at.x - here.x, 0.0f, at.z - here.z);
    const float d = math::Magnitude(way);
    if (d >= bestDistance || d < 1e-3f || std::fabs(at.y - here.y) > 1.2f) continue;
    if (math::SqrMagnitude(ahead) > 0.0f && math::Angle(ahead, way) > softLockAngle) continue;
    best = target;
    bestDistance = d;
    bestWay = way;
  }
  if (!best) return;
  lockedTarget = best;
  // The blow goes where the player meant it: turned to face him, body and all.
  const Quat facing = math::LookRotation(bestWay / bestDistance, kVec3Up);
  self.SetRotation(facing);
  if (Rigidbody* rb = GetSceneObject().GetComponent<Rigidbody>()) rb->SetRotation(facing);
}

void MeleeManager::StopAttack() {
  if (!isAttacking) return;
  // State is cleared before the event, so a handler can start the next attack at once.
  isAttacking = false;
  hitWindowOpen = false;
  current_ = nullptr;
  onFinishAttack.Invoke();
}

void MeleeManager::HitBox(Vec3& center, Vec3& halfExtents, Quat& rotation) const {
  if (const MeleeWeapon* w = CurrentWeapon()) {
    const Transform& t = w->GetTransform();
    center = t.TransformPoint(w->hitBoxCenter);
    halfExtents = w->hitBoxSize * 0.5f;
    rotation = t.Rotation();
    return;
  }
  const Transform& t = GetTransform();
  center = t.TransformPoint(unarmedHitBoxCenter);
  halfExtents = unarmedHitBoxSize * 0.5f;
  rotation = t.Rotation();
}

void MeleeManager::FixedUpdate() {
  if (!isAttacking || !current_) return;
  const auto* health = GetSceneObject().GetComponent<HealthComponent>();
  const auto* character = dynamic_cast<const CharacterBaseCore*>(health);
  // A knock-down or death ends the swing where it is.
  if ((health && health->isDead) || (character && character->ragdolled)) {
    StopAttack();
    return;
  }
  attackTimer += GetTime().FixedDeltaTime();
  // With a 0.02 s step, the default weak attack tests from about step 10 to step 20 and ends near
  // step 30.
  hitWindowOpen = attackTimer >= current_->hitStart && attackTimer <= current_->hitEnd;
  if (hitWindowOpen) TestHits();
  if (attackTimer >= current_->duration) StopAttack();
}

void MeleeManager::TestHits() {
  PhysicsWorld* physics = PhysicsWorld::Of(GetEngine());
  if (!physics) return;
  Vec3 center, half;
  Quat rotation;
  HitBox(center, half, rotation);
  std::array<Handle<Collider>, 16> found;
  // One body may own several colliders, so there is room for 16 results although a swing strikes
  // at most 8 targets.
  const int n = physics->OverlapBox(center, half, found, rotation, hitLayers, QueryTriggerInteraction::Ignore,
                                    QueryIgnore::Hierarchy(GetSceneObject()));
  const MeleeWeapon* weapon = CurrentWeapon();
  for (int i = 0; i < n && struckCount_ < kMaxTargets; ++i) {
    Collider* c = found[static_cast<std::size_t>(i)].Get();
    if (!c) continue;
    HealthComponent* target = FindHealthOf(*c);
    if (!target || target->isDead || &target->GetSceneObject() == &GetSceneObject()) continue;
    if (HasAnyTag(target->GetSceneObject(), ignoreTags)) continue;
    bool already = false;
    // Stops a second blow through another collider of the same target or in a later step of the
    // window.
    for (int k = 0; k < struckCount_; ++k) already = already || struck_[static_cast<std::size_t>(k)].Get() == target;
    if (already) continue;
    struck_[static_cast<std::size_t>(struckCount_++)] = target;
    int value = weapon ? weapon->damageValue : unarmedDamage;
    // The product is cut to a whole number: 20 times 2.0 gives 40, while 15 times 1.5 gives 22.
    // Bare hands double.
    if (current_->strong)
      value = static_cast<int>(static_cast<float>(value) * (weapon ? weapon->strongAttackMultiplier : 2.0f));
    DamageInfo damage(value);
    damage.damageType = weapon ? weapon->damageType : std::string("Melee");
    damage.activeRagdoll = current_->strong && weapon && weapon->activeRagdollOnStrong;
    damage.sender = &GetSceneObject();
    damage.receiver = &target->GetSceneObject();
    // The centre of the collider's bounds stands in for the contact point.
    damage.hitPosition = c->GetBounds().center;
    damage.recoil_id = current_->strong ? 1 : 0;
    target->TakeDamage(damage);
    ++hitsLanded;
    onDamageHit.Invoke(damage);
  }
}

}  // namespace vigil
