#pragma once
// A firearm: a clip of ammunition with a reserve, a rate of fire, a range and a damage per
// shot. A shot is a ray from the muzzle against the weapon's layer mask; the first collider
// that is not the shooter's own or of an ignored tag takes the hit, and its health (if any)
// the damage. onShot is the muzzle hook (flash, sound, tracer) and fires for every shot.
#include <span>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class SceneObject;
class Transform;

class ShooterWeapon : public ActionBehaviour {
 public:
  ShooterWeapon() = default;

  int clipSize = 12;
  int ammo = 12;       // in the clip
  int totalAmmo = 48;  // in reserve
  bool infiniteAmmo = false;
  float fireRate = 4.0f;        // shots per second
  float hearingRadius = 25.0f;  // AIs this near come for whoever fired
  float range = 50.0f;          // metres
  int damage = 25;
  float reloadTime = 1.2f;
  bool activeRagdollOnHit = false;
  LayerMask hitLayers = kDefaultRaycastLayers;
  std::vector<std::string> ignoreTags;
  Handle<SceneObject> muzzle;  // the weapon's own object when unset

  bool isReloading = false;
  float reloadTimer = 0.0f;
  double lastShotTime = -1e9;
  int shotsFired = 0;
  RaycastHit lastHit;
  bool lastShotHit = false;
  Vec3 lastShotOrigin{0.0f};
  Vec3 lastShotDirection{0.0f, 0.0f, 1.0f};

  Event<> onShot;  // muzzle effect hook
  Event<const RaycastHit&> onHit;
  Event<> onEmptyClip;
  Event<> onReload;
  Event<> onFinishReload;
  Event<> onEnableAim;
  Event<> onDisableAim;

  Vec3 MuzzlePosition() const;
  bool CanShoot() const;
  // Fires along `direction` from the muzzle for `shooter` (its colliders are never hit).
  // False when the rate of fire, an empty clip or a reload stops the shot. Extra tags are
  // skipped like the weapon's own.
  virtual bool Shoot(const Vec3& direction, const SceneObject* shooter,
                     std::span<const std::string> extraIgnoreTags = {});
  bool ShootAt(const Vec3& point, const SceneObject* shooter, std::span<const std::string> extraIgnoreTags = {});
  // Starts a reload when the clip is not full and there is ammunition in reserve.
  virtual bool Reload();

  void Update() override;
};

}  // namespace vigil
