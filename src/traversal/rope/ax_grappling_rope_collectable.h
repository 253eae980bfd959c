#pragma once
// A rope pickup: a trigger volume that remembers the player rope that entered it; a scene
// binding then calls CollectGrapplingRope to add `amount` throws, never past the rope's
// maximum (a refused pickup stays in the level).
#include <cstdint>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class axGrapplingRope;

class axGrapplingRopeCollectable : public ActionBehaviour {
 public:
  axGrapplingRopeCollectable() = default;

  std::int32_t amount = 1;
  Event<> onCollected;
  Event<> onReachedMaxAmount;
  Handle<axGrapplingRope> grapplingRope;  // the rope of the player who last entered

  // Before any player rope entered the trigger there is nothing to fill: nothing happens.
  void CollectGrapplingRope();

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace vigil
