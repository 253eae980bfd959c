#include "platform/package/character_base.h"

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"

namespace vigil {

void CharacterBaseCore::Init() {
  if (!animator) animator = self_->GetSceneObject().GetComponentInChildren<Animator>(true);
}

void CharacterBaseCore::EnableRagdoll(const DamageInfo& damage) { onActiveRagdoll.Invoke(damage); }

void CharacterBaseCore::ResetRagdoll() {
  ragdolled = false;
  onResetRagdoll.Invoke();
}

}  // namespace vigil
