#pragma once
#include "platform/package/shooter_weapon.h"

namespace vigil {

// The firearm type placed on characters; the package's firearm as it is.
class axShooterWeapon : public ShooterWeapon {
 public:
  axShooterWeapon() = default;
};

}  // namespace vigil
