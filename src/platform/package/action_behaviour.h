#pragma once
// The base of the character package's behaviours and of the add-on's abilities: a plain
// component, kept as its own type so abilities can be found as one family.
#include "platform/core/component.h"

namespace vigil {

class ActionBehaviour : public Component {
 public:
  ActionBehaviour() = default;
};

}  // namespace vigil
