#pragma once
// The firearm side of the player: which weapon is in hand, and shots from the muzzle toward
// the point under the crosshair (or straight ahead without a camera).
#include <cstdint>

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
  // While the character aims, its animated right arm is turned (up to this many degrees) so
  // the gun points at the point under the crosshair; 0 leaves the arm as animated.
  float aimArmMaxAngle = 70.0f;

  // The weapon in hand when its object is shown, else null.
  ShooterWeapon* CurrentWeapon() const;
  // The point under the crosshair: the first hit of the camera's forward ray from the muzzle's
  // depth on, within the weapon's range, else the end of that range. Shots go from the muzzle
  // to it, so whatever stands between the muzzle and the point takes the hit.
  Vec3 AimPoint(const CharacterCamera* camera) const;
  // The same; `onSomething` tells whether the ray met a collider within range.
  Vec3 AimPoint(const CharacterCamera* camera, bool& onSomething) const;
  bool Shoot(const CharacterCamera* camera);
  bool Reload();

  void Start() override;
  void LateUpdate() override;

 private:
  std::uint64_t armTurnedForPose_ = 0;  // the animator pose the arm was last turned on
};

}  // namespace vigil
