/*
 * Chooses the firearm an AI shoots with, preferring the right hand, and searches the object's
 * children at start only if neither hand was set beforehand.
 */
#include "platform/package/ai_weapon_manager.h"

#include "platform/core/scene_object.h"
#include "platform/package/shooter_weapon.h"

namespace vigil {

AIWeaponManager::AIWeaponManager() { ignoreTags.reserve(4); }

ShooterWeapon* AIWeaponManager::CurrentWeapon() const {
  if (ShooterWeapon* w = rightWeapon.Get()) return w;
  return leftWeapon.Get();
}

void AIWeaponManager::FindWeapons() {
  if (!rightWeapon && !leftWeapon) rightWeapon = GetSceneObject().GetComponentInChildren<ShooterWeapon>(false);
}

void AIWeaponManager::Start() { FindWeapons(); }

}  // namespace vigil
