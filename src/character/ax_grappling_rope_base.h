#pragma once
// What the motor and the free climb read of the grappling rope: availability, the action
// flags, the two protection settings and the interrupt. The rope ability derives from this.
#include "platform/package/action_behaviour.h"

namespace vigil {

class axGrapplingRopeBase : public ActionBehaviour {
 public:
  axGrapplingRopeBase() = default;

  bool isOnAction = false;
  bool isOnMoveAction = false;
  bool noDamageOnAction = true;   // no damage while the rope pulls the character
  bool noRagdollOnAction = true;  // hits do not ragdoll the character while it pulls

  virtual bool IsAvailable() const { return isAvailable; }
  virtual void IsAvailable(bool value) { isAvailable = value; }
  bool IsOnAction() const { return isOnAction; }
  void IsOnAction(bool value) { isOnAction = value; }
  // Ends the ability from any state.
  virtual void Interrupt() {
    isOnAction = false;
    isOnMoveAction = false;
  }

 protected:
  bool isAvailable = false;
};

}  // namespace vigil
