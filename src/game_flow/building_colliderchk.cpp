#include "game_flow/building_colliderchk.h"

#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"

namespace vigil {

void BuildingColliderchk::OnTriggerEnter(Collider& other) {
  if (other.GetSceneObject().Layer() == kMarkedLayer) IsCollider = true;
}

void BuildingColliderchk::OnTriggerExit(Collider& other) {
  if (other.GetSceneObject().Layer() == kMarkedLayer) IsCollider = false;
}

}  // namespace vigil
