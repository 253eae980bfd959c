#pragma once
// Stands in for the rope ability: only the flags the motor, the climb and flight read, and the
// interrupts they call.
#include "character/ax_grappling_rope_base.h"

namespace vigil::test {

class TestRope : public axGrapplingRopeBase {
 public:
  TestRope() { isAvailable = true; }
  void Interrupt() override {
    ++interrupts;
    axGrapplingRopeBase::Interrupt();
  }
  int interrupts = 0;
};

}  // namespace vigil::test
