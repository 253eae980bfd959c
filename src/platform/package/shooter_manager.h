#pragma once
// The firearm side of the player: which weapon is in hand, and shots toward where the view
// looks (the camera's aim point within the weapon's range, or straight ahead).
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class CharacterCamera;
class ShooterWeapon;

class ShooterManager : public ActionBehaviour {
 public:
  ShooterManager() = default;

  Handle<ShooterWeapon> rWeapon;  // found among the children at start-up when unset

  // The weapon in hand when its object is shown, else null.
  ShooterWeapon* CurrentWeapon() const;
  // The point the view looks at: the first hit of the camera's forward ray, else the end of
  // the weapon's range.
  Vec3 AimPoint(const CharacterCamera* camera) const;
  bool Shoot(const CharacterCamera* camera);
  bool Reload();

  void Start() override;
};

}  // namespace vigil
