#pragma once
// The add-on's ray-cast helpers around a character's capsule. All of them skip trigger
// colliders and the character's own colliders (those on its transform or below it), and
// allocate nothing. The debug-drawing flag is accepted and has no effect.
//
// The capsule is taken as the physics world holds it: the collider's centre, radius, height
// and axis on its object, with the object's world pose and scale.
#include "platform/core/math.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/physics_types.h"
#include "platform/utility/float_min_max.h"

namespace vigil {

class CapsuleCollider;
class Rigidbody;
class Transform;

struct AXSRaycast {
  // True when an obstacle of the mask lies within `distance` metres of the capsule's surface
  // along `direction`. Cast: a ray from the capsule's world centre along the direction,
  // lengthened by the capsule's reach that way. On a hit, `hit` holds the obstacle's point
  // and surface normal, and its distance from the capsule's surface.
  static bool CheckForwardRayCollision(const Transform& transform, const Vec3& direction,
                                       const CapsuleCollider& capsule, RaycastHit& hit, LayerMask obstacleLayer,
                                       float distance, bool debug = false);

  // True when ground of the mask lies below the character's feet (the capsule's lowest point)
  // within `groundDetectionDistance`. Casts straight down from the capsule's centre, moved
  // `zOffset` metres along the transform's forward: a ray, and a sphere of 0.9 times the
  // capsule radius that also finds ledges and slopes beside the ray; the ray wins unless it
  // misses or finds ground more than `groundMaxDistance` below the feet while the sphere finds
  // nearer ground. On a hit:
  //   groundLevel.min     = world height of the ground surface
  //   groundLevel.max     = that height + groundMaxDistance (up to where the feet count as near)
  //   groundLevel.current = the feet's height above the ground, 0 within groundMinDistance
  // Without ground, `groundLevel` is left as it was.
  static bool CheckGroundLevel(const Transform& transform, const CapsuleCollider& capsule, RaycastHit& hit,
                               FloatMinMax& groundLevel, float groundDetectionDistance, float zOffset,
                               LayerMask groundLayer, float groundMinDistance, float groundMaxDistance,
                               bool debug = false);

  // Braking against obstacles ahead of the move. The way ahead is the rigid body's velocity
  // (its transform's forward when it is nearly still); the capsule, 0.9 times as thick, is
  // cast along it. With an obstacle of the mask at distance d from the capsule's surface
  // within maxDistance, the target is 1 - d / maxDistance (1 when touching). The weight rises
  // to the target at once and eases down toward it at `smooth` per second (over the engine's
  // current delta time); with nothing in the way it is 0. Afterwards it lies in 0..1 and the
  // caller scales the move's velocity by (1 - weight). `hit` holds the obstacle, if any.
  static void CheckMoveStopWeight(const Rigidbody& rigidbody, const CapsuleCollider& capsule, LayerMask layerMask,
                                  RaycastHit& hit, float& weight, float maxDistance, float smooth, bool debug = false);
};

}  // namespace vigil
