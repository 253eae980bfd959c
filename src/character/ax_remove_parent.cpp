/*
 * Clears the parent before raising OnRemoved, so listeners find the object already detached.
 */
#include "character/ax_remove_parent.h"

#include "platform/core/transform.h"

namespace vigil {

void axRemoveParent::RemoveParent() {
  GetTransform().SetParent(nullptr, true);
  OnRemoved.Invoke();
}

}  // namespace vigil
