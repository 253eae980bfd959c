#pragma once
// The rope for a character without melee or shooter combat: the ability as it is.
#include "traversal/rope/ax_grappling_rope.h"

namespace vigil {

class axGrapplingRopeBasic : public axGrapplingRope {
 public:
  axGrapplingRopeBasic() = default;
};

}  // namespace vigil
