#pragma once
// A trigger volume that answers the player stepping in.
#include "platform/core/component.h"
#include "platform/core/event.h"

namespace vigil {

class Collider;

// Calls what the file binds when the player enters this object's trigger (a rope pickup
// collects, a walk zone starts its walkers).
class PlayerTrigger : public Component {
 public:
  Event<> onEnter;
  bool once = true;
  void OnTriggerEnter(Collider& other) override;

 private:
  bool fired_ = false;
};

}  // namespace vigil
