#include "platform/package/shooter_manager.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/shooter_weapon.h"
#include "platform/physics/physics_world.h"

namespace vigil {
namespace {
constexpr float kAimPointDepth = 0.02f;
}  // namespace

void ShooterManager::Start() {
  if (!rWeapon) rWeapon = GetSceneObject().GetComponentInChildren<ShooterWeapon>(true);
}

ShooterWeapon* ShooterManager::CurrentWeapon() const {
  ShooterWeapon* w = rWeapon.Get();
  return w && w->GetSceneObject().ActiveInHierarchy() ? w : nullptr;
}

Vec3 ShooterManager::AimPoint(const CharacterCamera* camera) const {
  bool onSomething = false;
  return AimPoint(camera, onSomething);
}

Vec3 ShooterManager::AimPoint(const CharacterCamera* camera, bool& onSomething) const {
  onSomething = false;
  const ShooterWeapon* w = CurrentWeapon();
  const float range = w ? w->range : 50.0f;
  const Vec3 muzzle = w ? w->MuzzlePosition() : GetTransform().Position();
  if (!camera) return muzzle + GetTransform().Forward() * range;
  const Vec3 forward = camera->Forward();
  // The view sits behind the hero: what lies between them is not under the crosshair for the
  // gun, so the ray starts level with the muzzle.
  const Vec3 origin = camera->Position() + forward * std::max(0.0f, math::Dot(muzzle - camera->Position(), forward));
  if (PhysicsWorld* physics = PhysicsWorld::Of(GetEngine())) {
    RaycastHit hit;
    if (physics->Raycast(origin, forward, hit, range, w ? w->hitLayers : kDefaultRaycastLayers,
                         QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(GetSceneObject()))) {
      onSomething = true;
      // A little past the surface, so the muzzle's line meets it even where the view grazes it.
      return hit.point + forward * kAimPointDepth;
    }
  }
  return origin + forward * range;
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
