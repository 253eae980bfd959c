#pragma once
// What a car does to the hero it reaches: he is thrown clear of its path to the nearer side
// and hurt by the car's speed, at most once per `cooldown`. The car's box is the one on its
// own object; the hero is the object tagged "Player" with a health. Checked in every physics
// step before the step moves anything, so a car never shoves the hero along the street or
// drives through him.
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

class VehicleImpact : public Component {
 public:
  float damagePerSpeed = 2.5f;  // health lost per m/s of the car's speed
  float minSpeed = 2.0f;        // m/s; a car crawling slower only nudges him aside
  float heroRadius = 0.35f;     // m around the hero's feet point
  float heroHeight = 1.8f;
  float knockShare = 0.6f;  // share of the car's speed he is thrown with
  float cooldown = 1.0f;    // s between two hits on him

  // For the dump and tests.
  int hits = 0;
  int lastDamage = 0;
  float Speed() const { return speed_; }

  void Start() override;
  void FixedUpdate() override;

 private:
  void Hit(SceneObject& hero, const Vec3& local, const Vec3& half);
  Handle<SceneObject> hero_;
  Vec3 lastPosition_{0.0f};
  Vec3 velocity_{0.0f};
  float speed_ = 0.0f;
  double lastHit_ = -1e9;
};

}  // namespace vigil
