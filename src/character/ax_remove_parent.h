#pragma once
// Detaches its object from its parent where it stands (a prop thrown off a moving vehicle),
// then tells the scene through OnRemoved.
#include "platform/core/component.h"
#include "platform/core/event.h"

namespace vigil {

class axRemoveParent : public Component {
 public:
  axRemoveParent() = default;

  Event<> OnRemoved;

  void RemoveParent();
};

}  // namespace vigil
