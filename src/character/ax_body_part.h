#pragma once
// A body part of a character's ragdoll (the hips bone of an enemy): a blow or a shot that
// lands on the part's collider hurts the character it belongs to. The vehicle knock-down
// switches the part off as the body goes limp.
#include "platform/core/scene_object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/combat_hit.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"

namespace vigil {

class axBodyPart : public ActionBehaviour {
 public:
  // Passes the hit to the owner's health; false when switched off or nobody owns the part.
  bool TakeDamage(DamageInfo& damage) {
    if (!Enabled()) return false;
    const Collider* collider = GetSceneObject().GetComponent<Collider>();
    HealthComponent* health = collider ? FindHealthOf(*collider) : nullptr;
    if (!health) return false;
    health->TakeDamage(damage);
    return true;
  }
};

}  // namespace vigil
