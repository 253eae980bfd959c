#include "platform/utility/axs_raycast.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

namespace {

// A capsule in world space: the segment between its end-sphere centres, and its radius.
struct WorldCapsule {
  Vec3 center{0.0f};
  Vec3 axis{0.0f, 1.0f, 0.0f};  // unit
  float radius = 0.5f;
  float halfSegment = 0.5f;  // centre to an end-sphere centre

  Vec3 End(float sign) const { return center + axis * (halfSegment * sign); }
  // How far the surface reaches from the centre along a unit direction.
  float Reach(const Vec3& dir) const { return radius + halfSegment * std::fabs(math::Dot(axis, dir)); }
};

// Same scaling rules as the physics world uses for the collider.
WorldCapsule WorldShape(const CapsuleCollider& capsule) {
  const Transform& t = capsule.GetTransform();
  const Vec3 scale = glm::abs(t.LossyScale());
  const int a = static_cast<int>(capsule.Direction());
  Vec3 localAxis(0.0f);
  localAxis[a] = 1.0f;
  WorldCapsule w;
  w.center = t.TransformPoint(capsule.Center());
  w.axis = math::Normalize(t.Rotation() * localAxis);
  if (w.axis == kVec3Zero) w.axis = kVec3Up;
  w.radius = std::max(capsule.Radius() * std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]), 1e-4f);
  const float total = capsule.Height() * scale[a];
  w.halfSegment = std::max(total * 0.5f - w.radius, 0.0f);
  return w;
}

// The character's own colliders (its transform and everything below, ragdoll bones included)
// are passed over by the world before any shape test: the casts start inside them.
QueryIgnore Own(const Transform& self) { return QueryIgnore::Hierarchy(self.GetSceneObject()); }

PhysicsWorld* WorldOf(const Component& c) { return PhysicsWorld::Of(c.GetEngine()); }

}  // namespace

bool AXSRaycast::CheckForwardRayCollision(const Transform& transform, const Vec3& direction,
                                          const CapsuleCollider& capsule, RaycastHit& hit, LayerMask obstacleLayer,
                                          float distance, bool /*debug*/) {
  PhysicsWorld* world = WorldOf(capsule);
  const Vec3 dir = math::Normalize(direction);
  if (!world || dir == kVec3Zero || !(distance >= 0.0f) || !std::isfinite(distance)) return false;
  const WorldCapsule shape = WorldShape(capsule);
  const float reach = shape.Reach(dir);
  RaycastHit found;
  if (!world->Raycast(shape.center, dir, found, reach + distance, obstacleLayer, QueryTriggerInteraction::Ignore,
                      Own(transform)))
    return false;
  hit = found;
  hit.distance = std::max(found.distance - reach, 0.0f);
  return true;
}

bool AXSRaycast::CheckGroundLevel(const Transform& transform, const CapsuleCollider& capsule, RaycastHit& hit,
                                  FloatMinMax& groundLevel, float groundDetectionDistance, float zOffset,
                                  LayerMask groundLayer, float groundMinDistance, float groundMaxDistance,
                                  bool /*debug*/) {
  PhysicsWorld* world = WorldOf(capsule);
  if (!world || !(groundDetectionDistance >= 0.0f) || !std::isfinite(groundDetectionDistance) ||
      !std::isfinite(zOffset))
    return false;
  const WorldCapsule shape = WorldShape(capsule);
  const Vec3 origin = shape.center + transform.Forward() * zOffset;
  const float toFeet = shape.Reach(kVec3Down);
  const float reach = toFeet + groundDetectionDistance;

  // The ray: the ground right under the character.
  RaycastHit chosen;
  bool found = false;
  float feetDistance = 0.0f;
  if (world->Raycast(origin, kVec3Down, chosen, reach, groundLayer, QueryTriggerInteraction::Ignore, Own(transform))) {
    feetDistance = chosen.distance - toFeet;
    found = true;
  }
  // The sphere: ledges and slopes beside the ray.
  if (!found || feetDistance > groundMaxDistance) {
    const float r = shape.radius * 0.9f;
    // From the height of the lowest end-sphere centre: that sphere sits toFeet - r above the feet.
    const float lift = toFeet - r;
    // What the sphere starts inside is not below it: a closest cast skips that.
    RaycastHit h;
    if (world->SphereCast(origin, r, kVec3Down, h, lift + groundDetectionDistance, groundLayer,
                          QueryTriggerInteraction::Ignore, Own(transform))) {
      const float d = h.distance - lift;
      if (!found || d < feetDistance) {
        chosen = h;
        feetDistance = d;
        found = true;
        // On an edge the cast's contact point sits on the rounding of the shape's collision
        // margin (up to 4 cm); the surface's height comes from a short ray 5 cm beyond it.
        const Vec3 outward = math::Normalize(Vec3(h.point.x - origin.x, 0.0f, h.point.z - origin.z));
        RaycastHit top;
        if (world->Raycast(h.point + outward * 0.05f + Vec3(0.0f, 0.1f, 0.0f), kVec3Down, top, 0.2f, groundLayer,
                           QueryTriggerInteraction::Ignore, Own(transform))) {
          chosen.point.y = top.point.y;
        }
      }
    }
  }
  if (!found) return false;
  hit = chosen;
  groundLevel.min = chosen.point.y;
  groundLevel.max = chosen.point.y + groundMaxDistance;
  feetDistance = std::max(feetDistance, 0.0f);
  groundLevel.current = feetDistance <= groundMinDistance ? 0.0f : feetDistance;
  return true;
}

void AXSRaycast::CheckMoveStopWeight(const Rigidbody& rigidbody, const CapsuleCollider& capsule, LayerMask layerMask,
                                     RaycastHit& hit, float& weight, float maxDistance, float smooth, bool /*debug*/) {
  if (!std::isfinite(weight)) weight = 0.0f;
  weight = math::Clamp01(weight);
  PhysicsWorld* world = WorldOf(capsule);
  if (!world || !(maxDistance > 0.0f) || !std::isfinite(maxDistance)) {
    weight = 0.0f;
    return;
  }
  Vec3 dir = math::Normalize(rigidbody.Velocity());
  if (math::Magnitude(rigidbody.Velocity()) < 0.01f || dir == kVec3Zero) dir = rigidbody.GetTransform().Forward();
  WorldCapsule shape = WorldShape(capsule);
  const float shrink = shape.radius * 0.1f;
  shape.radius -= shrink;
  // A closest cast skips what it starts inside: that is not ahead of anything.
  RaycastHit found;
  if (!world->CapsuleCast(shape.End(-1.0f), shape.End(1.0f), shape.radius, dir, found, maxDistance + shrink, layerMask,
                          QueryTriggerInteraction::Ignore, Own(capsule.GetTransform()))) {
    weight = 0.0f;
    return;
  }
  hit = found;
  const float d = std::max(found.distance - shrink, 0.0f);
  const float target = 1.0f - math::Clamp01(d / maxDistance);
  const float dt = rigidbody.GetTime().DeltaTime();
  const float eased = math::Lerp(weight, target, std::isfinite(smooth) ? smooth * dt : 1.0f);
  weight = math::Clamp01(std::max(target, eased));
}

}  // namespace vigil
