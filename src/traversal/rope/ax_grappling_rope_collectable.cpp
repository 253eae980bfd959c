#include "traversal/rope/ax_grappling_rope_collectable.h"

#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"
#include "traversal/rope/ax_grappling_rope.h"

namespace vigil {

void axGrapplingRopeCollectable::OnTriggerEnter(Collider& other) {
  SceneObject& object = other.GetSceneObject();
  if (!object.CompareTag("Player")) return;
  if (axGrapplingRope* rope = object.GetComponentInChildren<axGrapplingRope>()) grapplingRope = rope;
}

void axGrapplingRopeCollectable::CollectGrapplingRope() {
  axGrapplingRope* rope = grapplingRope.Get();
  if (!rope) return;
  // Taken already, going at the end of this frame: a second call must not add again.
  if (GetSceneObject().IsBeingDestroyed()) return;
  if (static_cast<long long>(rope->ropeAmount) + amount > rope->ropeMaxAmount) {
    onReachedMaxAmount.Invoke();
    return;
  }
  rope->SetAmount(amount);
  onCollected.Invoke();
  Destroy(GetSceneObject());
}

}  // namespace vigil
