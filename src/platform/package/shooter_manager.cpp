#include "platform/package/shooter_manager.h"

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/physics_world.h"

namespace vigil {

void ShooterManager::Start() {
  if (!rWeapon) rWeapon = GetSceneObject().GetComponentInChildren<ShooterWeapon>(true);
}

ShooterWeapon* ShooterManager::CurrentWeapon() const {
  ShooterWeapon* w = rWeapon.Get();
  return w && w->GetSceneObject().ActiveInHierarchy() ? w : nullptr;
}

Vec3 ShooterManager::AimPoint(const CharacterCamera* camera) const {
  const ShooterWeapon* w = CurrentWeapon();
  const float range = w ? w->range : 50.0f;
  if (!camera) {
    const Transform& t = GetTransform();
    return (w ? w->MuzzlePosition() : t.Position()) + t.Forward() * range;
  }
  const Vec3 origin = camera->Position();
  const Vec3 forward = camera->Forward();
  if (PhysicsWorld* physics = PhysicsWorld::Of(GetEngine())) {
    RaycastHit hit;
    // The camera sits behind the character: skip the character itself.
    if (physics->Raycast(origin, forward, hit, range + 10.0f, w ? w->hitLayers : kDefaultRaycastLayers,
                         QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(GetSceneObject())))
      return hit.point;
  }
  return origin + forward * (range + 10.0f);
}

bool ShooterManager::Shoot(const CharacterCamera* camera) {
  ShooterWeapon* w = CurrentWeapon();
  if (!w) return false;
  return w->ShootAt(AimPoint(camera), &GetSceneObject());
}

bool ShooterManager::Reload() {
  ShooterWeapon* w = CurrentWeapon();
  return w && w->Reload();
}

}  // namespace vigil
