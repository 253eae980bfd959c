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

}  // namespace vigil
