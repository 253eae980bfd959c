#include "platform/package/shooter_manager.h"

#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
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

// After the animator has posed the arm: turned about the shoulder so the barrel (the gun's
// forward) points from the muzzle at the aim point, the gun seen on screen points at the
// crosshair. Turning moves the muzzle, so a second pass takes up what the first left.
void ShooterManager::LateUpdate() {
  if (!(aimArmMaxAngle > 0.0f)) return;
  const auto* input = GetSceneObject().GetComponent<CharacterInput>();
  const auto* aim = dynamic_cast<const ShooterInputCore*>(input);
  const ShooterWeapon* w = CurrentWeapon();
  const Animator* animator = GetSceneObject().GetComponent<Animator>();
  if (!aim || !aim->isAiming || !w || !animator) return;
  // The arm keeps its turn until the animator poses it again (a paused game poses nothing).
  if (animator->UpdateCount() == armTurnedForPose_) return;
  Transform* arm = animator->GetBoneTransform(HumanBodyBones::RightUpperArm);
  if (!arm) return;
  armTurnedForPose_ = animator->UpdateCount();
  const Vec3 point = AimPoint(input->MainCamera());
  float left = aimArmMaxAngle;
  for (int pass = 0; pass < 2 && left > 0.01f; ++pass) {
    const Vec3 to = point - w->MuzzlePosition();
    if (math::SqrMagnitude(to) < 1e-4f) return;
    const Quat turn = math::FromToRotation(w->GetTransform().Forward(), to);
    const float angle = math::Angle(kQuatIdentity, turn);
    if (angle < 0.01f) return;
    const float step = std::min(angle, left);
    left -= step;
    arm->SetRotation(math::Slerp(kQuatIdentity, turn, step / angle) * arm->Rotation());
  }
}

bool ShooterManager::Reload() {
  ShooterWeapon* w = CurrentWeapon();
  return w && w->Reload();
}

}  // namespace vigil
