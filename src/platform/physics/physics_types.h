#pragma once
// The plain records of the physics kind: query settings, hit records, contacts and collisions
// (Bounds, which colliders report, is the core's).
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/core/bounds.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class Collider;
class SceneObject;
class Rigidbody;
class Transform;

// How a query treats trigger colliders: as the world's queriesHitTriggers says, never, or always.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// How AddForce and AddTorque read their vector:
//   Force          newtons, integrated over the next step (mass matters)
//   Acceleration   metres per second squared over the next step (mass does not matter)
//   Impulse        newton-seconds, an instant change of momentum (mass matters)
//   VelocityChange metres per second, an instant change of velocity (mass does not matter)
// All of them are collected between steps and applied at the start of the next step.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// Colliders a query passes over before any shape test is run on them: those on `root` or
// below it in the hierarchy, and those attached to `body` (its solids and the triggers riding
// on it). A character casting from inside its own capsule names itself here instead of
// dropping its own hits afterwards, which would cost a penetration solve per cast.
struct QueryIgnore {
  const SceneObject* root = nullptr;
  const Rigidbody* body = nullptr;

  static QueryIgnore Hierarchy(const SceneObject& root) { return QueryIgnore{&root, nullptr}; }
  static QueryIgnore Body(const Rigidbody& body) { return QueryIgnore{nullptr, &body}; }
  bool Empty() const { return !root && !body; }
};

inline constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// One hit of a ray or shape cast. For shape casts that start inside a collider (reported
// only by the *CastAll queries) the distance is 0, the point is the cast's origin and the
// normal is the reversed cast direction.
struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Handle<Collider> collider;
  Handle<Rigidbody> rigidbody;  // empty for a static collider

  // The hit collider's transform, or null once it is gone (or for an empty record).
  Transform* GetTransform() const;
};

// A point where two colliders touch. The normal points from the other collider toward
// the one receiving the callback; separation is negative while they interpenetrate.
struct ContactPoint {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float separation = 0.0f;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives about the other side of a new contact. The pointers and the
// contacts are valid during the callback only; keep a Handle to hold on to an object.
struct Collision {
  Collider* collider = nullptr;        // the other collider
  Rigidbody* rigidbody = nullptr;      // its body; null when the other collider is static
  SceneObject* sceneObject = nullptr;  // the other collider's object
  Collider* thisCollider = nullptr;    // the receiving side's collider
  std::span<const ContactPoint> contacts;
  // Velocities are those the bodies had when they met (before the step resolved the
  // contact). relativeVelocity = otherVelocity - this body's velocity.
  Vec3 relativeVelocity{0.0f};
  Vec3 otherVelocity{0.0f};
  // Total impulse the contact applied to the receiving side during the step.
  Vec3 impulse{0.0f};

  Transform* GetTransform() const;
  int ContactCount() const { return static_cast<int>(contacts.size()); }
};

}  // namespace vigil
