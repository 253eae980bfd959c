#pragma once
// The firearms of an AI character: the weapon in each hand and the tags its shots ignore.
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class ShooterWeapon;

class AIWeaponManager : public ActionBehaviour {
 public:
  AIWeaponManager();

  Handle<ShooterWeapon> rightWeapon;
  Handle<ShooterWeapon> leftWeapon;
  std::vector<std::string> ignoreTags;

  // The right-hand weapon, else the left one; null when neither is held.
  ShooterWeapon* CurrentWeapon() const;
  // Picks up the first active firearm below the character when no weapon is set.
  virtual void FindWeapons();

  void Start() override;
};

}  // namespace vigil
