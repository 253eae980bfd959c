#include "game_flow/vehicle_impact.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

void VehicleImpact::Start() { lastPosition_ = GetTransform().Position(); }

void VehicleImpact::FixedUpdate() {
  const float dt = GetTime().FixedDeltaTime();
  Transform& car = GetTransform();
  const Vec3 here = car.Position();
  // Traffic is kinematic and moved by its route: its speed is how far it went in the step.
  if (dt > 0.0f) velocity_ = (here - lastPosition_) / dt;
  lastPosition_ = here;
  speed_ = math::Magnitude(Vec3(velocity_.x, 0.0f, velocity_.z));
  const BoxCollider* box = GetSceneObject().GetComponent<BoxCollider>();
  if (!box) return;
  if (!hero_) hero_ = GetScene().FindWithTag("Player");
  SceneObject* hero = hero_.Get();
  if (!hero || !hero->ActiveInHierarchy()) return;
  const Vec3 half = box->Size() * 0.5f;
  const Vec3 local = car.InverseTransformPoint(hero->GetTransform().Position()) - box->Center();
  // The hero's capsule (feet to head, radius around) against the car's box, in its space.
  const bool touching = std::abs(local.x) < half.x + heroRadius && std::abs(local.z) < half.z + heroRadius &&
                        local.y < half.y && local.y + heroHeight > -half.y;
  if (touching) Hit(*hero, local, half);
}

void VehicleImpact::Hit(SceneObject& hero, const Vec3& local, const Vec3& half) {
  Transform& car = GetTransform();
  // Out of the box to the nearer side of the car's path, a hand's width clear.
  const float side = local.x < 0.0f ? -1.0f : 1.0f;
  Vec3 out = local;
  out.x = side * (half.x + heroRadius + 0.1f);
  const Vec3 world = car.TransformPoint(out + GetSceneObject().GetComponent<BoxCollider>()->Center());
  Transform& ht = hero.GetTransform();
  const Vec3 at(world.x, ht.Position().y, world.z);
  ht.SetPosition(at);
  Rigidbody* body = hero.GetComponent<Rigidbody>();
  if (body) body->SetPosition(at);
  const double now = GetTime().TimeSinceStart();
  if (speed_ < minSpeed || now - lastHit_ < cooldown) return;
  lastHit_ = now;
  const Vec3 sideways = car.TransformDirection(Vec3(side, 0.0f, 0.0f));
  const Vec3 along = speed_ > 1e-3f ? Vec3(velocity_.x, 0.0f, velocity_.z) / speed_ : kVec3Zero;
  if (body && !body->isKinematic)
    body->SetVelocity((sideways + along * 0.5f) * (speed_ * knockShare) + kVec3Up * (speed_ * 0.25f));
  auto* health = hero.GetComponent<HealthComponent>();
  if (!health) return;
  DamageInfo damage(static_cast<int>(std::lround(speed_ * damagePerSpeed)));
  damage.sender = &GetSceneObject();
  damage.receiver = &hero;
  damage.damageType = "Vehicle";
  damage.ignoreDefense = true;
  damage.hitPosition = at + kVec3Up;
  lastDamage = damage.damageValue;
  ++hits;
  health->TakeDamage(damage);
}

}  // namespace vigil
