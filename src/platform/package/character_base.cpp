/*
 * Staggers and animates a hurt character and passes ragdoll requests on as events. TakeDamage in
 * the template calls HitReaction or EnableRagdoll after the health level has applied the damage.
 */
#include "platform/package/character_base.h"

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace vigil {

void CharacterBaseCore::Init() {
  if (!animator) animator = self_->GetSceneObject().GetComponentInChildren<Animator>(true);
}

void CharacterBaseCore::EnableRagdoll(const DamageInfo& damage) { onActiveRagdoll.Invoke(damage); }

namespace {
constexpr std::int32_t kHitReactionState = Animator::StringToHash("HitReaction");
}

void CharacterBaseCore::HitReaction(const DamageInfo& /*damage*/) {
  ++hitReactions;
  // Set before the animator checks, so the stagger works without one. Hits at 10.0 and 10.2 s move
  // its end from 10.4 to 10.6.
  hitReactionUntil = self_->GetTime().TimeSinceStart() + hitReactionTime;
  Animator* a = animator.Get();
  if (!a || !a->HasController() || !a->Enabled()) return;
  for (int layer = 0; layer < a->LayerCount(); ++layer) {
    if (!a->HasState(layer, kHitReactionState)) continue;
    a->CrossFadeInFixedTime(kHitReactionState, 0.05f, layer);
    return;
  }
}

bool CharacterBaseCore::IsInHitReaction() const { return self_->GetTime().TimeSinceStart() < hitReactionUntil; }

void CharacterBaseCore::ResetRagdoll() {
  ragdolled = false;
  onResetRagdoll.Invoke();
}

}  // namespace vigil
