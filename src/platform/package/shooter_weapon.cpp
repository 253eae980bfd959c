#include "platform/package/shooter_weapon.h"

#include <algorithm>
#include <array>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/ai_controller.h"
#include "platform/package/combat_hit.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace vigil {

Vec3 ShooterWeapon::MuzzlePosition() const {
  if (const SceneObject* m = muzzle.Get()) return m->GetTransform().Position();
  return GetTransform().Position();
}

bool ShooterWeapon::CanShoot() const {
  if (isReloading || (ammo <= 0 && !infiniteAmmo)) return false;
  // At 4 shots per second the interval is 0.25 s; a rate of 0 or less removes the limit. The 1e-6
  // slack keeps rounding from refusing a shot that is just due.
  const double interval = fireRate > 0.0f ? 1.0 / fireRate : 0.0;
  return GetTime().TimeSinceStart() - lastShotTime >= interval - 1e-6;
}

bool ShooterWeapon::ShootAt(const Vec3& point, const SceneObject* shooter,
                            std::span<const std::string> extraIgnoreTags) {
  return Shoot(point - MuzzlePosition(), shooter, extraIgnoreTags);
}

bool ShooterWeapon::Shoot(const Vec3& direction, const SceneObject* shooter,
                          std::span<const std::string> extraIgnoreTags) {
  if (!isReloading && ammo <= 0 && !infiniteAmmo) {
    onEmptyClip.Invoke();
    return false;
  }
  const Vec3 dir = math::Normalize(direction);
  if (!CanShoot() || math::SqrMagnitude(dir) == 0.0f) return false;
  lastShotTime = GetTime().TimeSinceStart();
  if (!infiniteAmmo) --ammo;
  ++shotsFired;
  lastShotHit = false;
  lastShotOrigin = MuzzlePosition();
  lastShotDirection = dir;
  onShot.Invoke();
  PhysicsWorld* physics = PhysicsWorld::Of(GetEngine());
  if (!physics) return true;
  std::array<RaycastHit, 8> hits;
  const SceneObject* self = shooter ? shooter : &GetSceneObject();
  // A shot is heard round the block: the AIs within earshot come for whoever fired it.
  AIControlCore::AlertAround(GetScene(), MuzzlePosition(), hearingRadius, const_cast<SceneObject*>(self));
  const int n = physics->RaycastAll(MuzzlePosition(), dir, hits, range, hitLayers, QueryTriggerInteraction::Ignore,
                                    QueryIgnore::Hierarchy(*self));
  for (int i = 0; i < n; ++i) {
    const RaycastHit& hit = hits[static_cast<std::size_t>(i)];
    Collider* c = hit.collider.Get();
    if (!c) continue;
    const SceneObject& struck = c->GetSceneObject();
    HealthComponent* target = FindHealthOf(*c);
    const SceneObject& owner = target ? target->GetSceneObject() : struck;
    if (HasAnyTag(owner, ignoreTags) || HasAnyTag(owner, extraIgnoreTags)) continue;
    lastHit = hit;
    lastShotHit = true;
    if (target && !target->isDead) {
      DamageInfo info(damage);
      info.damageType = "Shot";
      info.activeRagdoll = activeRagdollOnHit;
      info.sender = const_cast<SceneObject*>(self);
      info.receiver = &target->GetSceneObject();
      info.hitPosition = hit.point;
      target->TakeDamage(info);
    }
    onHit.Invoke(hit);
    break;
  }
  return true;
}

bool ShooterWeapon::Reload() {
  if (isReloading || ammo >= clipSize || (totalAmmo <= 0 && !infiniteAmmo)) return false;
  isReloading = true;
  reloadTimer = reloadTime;
  onReload.Invoke();
  return true;
}

void ShooterWeapon::Update() {
  if (!isReloading) return;
  reloadTimer -= GetTime().DeltaTime();
  if (reloadTimer > 0.0f) return;
  isReloading = false;
  // With clipSize 12, ammo 5 and totalAmmo 4, wanted is 7 and taken is 4, leaving 9 in the clip
  // and 0 in reserve.
  const int wanted = clipSize - ammo;
  const int taken = infiniteAmmo ? wanted : std::min(wanted, totalAmmo);
  ammo += taken;
  if (!infiniteAmmo) totalAmmo -= taken;
  onFinishReload.Invoke();
}

}  // namespace vigil
