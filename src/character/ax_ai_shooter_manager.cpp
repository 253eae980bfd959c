/*
 * Refreshes the held weapons from the animator's hand bones and adds the character's tag to the
 * ignored ones.
 */
#include "character/ax_ai_shooter_manager.h"

#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/shooter_weapon.h"

namespace vigil {
namespace {
ShooterWeapon* ActiveWeaponIn(const Transform* bone) {
  if (!bone || !bone->GetSceneObject().ActiveInHierarchy()) return nullptr;
  return bone->GetSceneObject().GetComponentInChildren<ShooterWeapon>(false);
}
}  // namespace

void axAIShooterManager::Init() {
  SceneObject& go = GetSceneObject();
  // Without an animator the weapon fields keep their previous values.
  if (const Animator* a = go.GetComponent<Animator>()) {
    rightWeapon = ActiveWeaponIn(a->GetBoneTransform(HumanBodyBones::RightHand));
    leftWeapon = ActiveWeaponIn(a->GetBoneTransform(HumanBodyBones::LeftHand));
  }
  // The search before adding keeps repeated Init calls from piling up duplicates of the tag.
  if (std::find(ignoreTags.begin(), ignoreTags.end(), go.Tag()) == ignoreTags.end()) ignoreTags.push_back(go.Tag());
}

}  // namespace vigil
