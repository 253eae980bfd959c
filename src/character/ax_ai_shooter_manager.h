#pragma once
// The add-on's AI weapon manager: re-reads which firearms the hands hold, and keeps the
// character's own tag among those its shots ignore.
#include "platform/package/ai_weapon_manager.h"

namespace vigil {

class axAIShooterManager : public AIWeaponManager {
 public:
  axAIShooterManager() = default;

  // Only active children of the hand bones count; a hand without one is cleared.
  virtual void Init();
};

}  // namespace vigil
