#include "world/building_colliderchk.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"

namespace vigil {

void BuildingColliderchk::OnTriggerEnter(Collider& other) {
  if (other.GetSceneObject().Layer() == kMarkedLayer) IsCollider = true;
}

void BuildingColliderchk::OnTriggerExit(Collider& other) {
  if (other.GetSceneObject().Layer() == kMarkedLayer) IsCollider = false;
}

BuildingColliderchk* BuildingMarkerVolume::Marker() const {
  Transform* parent = GetTransform().Parent();
  return parent ? parent->GetSceneObject().GetComponent<BuildingColliderchk>() : nullptr;
}

void BuildingMarkerVolume::Start() {
  if (!Marker())
    Log::Error("BuildingMarkerVolume: " + GetSceneObject().Name() + " has no BuildingColliderchk on its parent");
}

// A disabled marker hears nothing, as it would with the volume on its own object.
void BuildingMarkerVolume::OnTriggerEnter(Collider& other) {
  BuildingColliderchk* marker = Marker();
  if (marker && marker->IsActiveAndEnabled()) marker->OnTriggerEnter(other);
}

void BuildingMarkerVolume::OnTriggerExit(Collider& other) {
  BuildingColliderchk* marker = Marker();
  if (marker && marker->IsActiveAndEnabled()) marker->OnTriggerExit(other);
}

}  // namespace vigil
