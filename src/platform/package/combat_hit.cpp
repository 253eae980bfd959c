/*
 * Resolves a struck collider to the health component that takes the hit, and tests an object's tag
 * against a list.
 */
#include "platform/package/combat_hit.h"

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

HealthComponent* FindHealthOf(const Collider& collider) {
  // The attached body is asked first, so a health component there wins over one on the collider's
  // own object.
  if (Rigidbody* rb = collider.AttachedRigidbody())
    if (auto* h = rb->GetSceneObject().GetComponent<HealthComponent>()) return h;
  for (const Transform* t = &collider.GetTransform(); t; t = t->Parent())
    if (auto* h = t->GetSceneObject().GetComponent<HealthComponent>()) return h;
  return nullptr;
}

bool HasAnyTag(const SceneObject& object, std::span<const std::string> tags) {
  for (const std::string& tag : tags)
    if (object.CompareTag(tag)) return true;
  return false;
}

}  // namespace vigil
