#pragma once
// The building marker the hookshot reads: IsCollider is true while a collider on physics
// layer 8 (the player's layer) is inside the building's trigger volume, so the rope button
// will not hook a building the player is already on. There is no count: the first such
// collider to leave clears the flag even if another is still inside.
#include "platform/core/component.h"

namespace vigil {

class BuildingColliderchk : public Component {
 public:
  static constexpr int kMarkedLayer = 8;

  BuildingColliderchk() = default;

  bool IsCollider = false;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
};

// The trigger volume of a building's marker, on a child object of the building. The volume
// reaches a little past the walls and above the roof; on its own object it can sit on a layer
// that aim rays skip (the ignore-raycast layer), so a rope or hookshot meets the wall itself,
// not the air in front of it. It passes its enter and leave events to the BuildingColliderchk
// on its parent.
class BuildingMarkerVolume : public Component {
 public:
  BuildingMarkerVolume() = default;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  BuildingColliderchk* Marker() const;
};

}  // namespace vigil
