#pragma once
// A melee weapon held by a character (fist, bat, blade): its damage and the hit box that is
// live while an attack swings. The box is in the weapon object's frame.
#include <string>

#include "platform/core/math.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/damage_info.h"

namespace vigil {

class MeleeWeapon : public ActionBehaviour {
 public:
  MeleeWeapon() = default;

  int damageValue = 20;
  float strongAttackMultiplier = 2.0f;
  bool activeRagdollOnStrong = false;  // a strong blow can knock the target down
  Vec3 hitBoxCenter{0.0f, 0.0f, 0.4f};
  Vec3 hitBoxSize{0.5f, 0.5f, 0.8f};
  std::string damageType = "Melee";
};

}  // namespace vigil
