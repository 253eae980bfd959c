#include "traversal/rope/rope_limit.h"

#include <algorithm>

#include "traversal/rope/ax_grappling_rope.h"

namespace vigil {

void RopeLimit::OnEnable() {
  axGrapplingRope* r = rope.Get();
  if (!r) return;
  r->useUnlimitedRope = false;
  r->ropeAmount = std::min(amount, r->ropeMaxAmount);
}

}  // namespace vigil
