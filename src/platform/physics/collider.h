#pragma once
// The base of every collider: a shape on a scene object that takes part in the physics world
// while the component is enabled and its object active.
//
// A collider moves with the nearest Rigidbody on its own object or an ancestor (its attached
// body); without one it is static. Static colliders may still be moved by game code through
// their transform: the world picks the new pose up before the next step. Shapes follow the
// object's world scale (box size per axis, sphere radius by the largest axis, capsule
// radius by the larger cross axis and height by its own axis).
//
// Layer and tag are the object's (SceneObject::Layer, SceneObject::Tag). Shape settings reach
// the world before the next query or step. A collider finds its body when it is enabled and
// whenever a Rigidbody is enabled or disabled; moving it under another parent at run time
// takes effect when it is next enabled.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/bounds.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class PhysicsWorld;
class Rigidbody;

namespace physics_detail {
struct ColliderRecord;
struct Impl;
}  // namespace physics_detail

enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

// Triangles for a MeshCollider: three indices into vertices per triangle.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
};

// What the world builds a collider from, in the object's local frame before scale.
struct ColliderShape {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vec3 center{0.0f};
  Vec3 size{1.0f};      // box
  float radius = 0.5f;  // sphere, capsule
  float height = 2.0f;  // capsule, end to end
  CapsuleDirection direction = CapsuleDirection::Y;
  std::shared_ptr<const TriangleMesh> mesh;
};

class Collider : public Component {
 public:
  Collider() = default;
  ~Collider() override;

  // A trigger reports overlaps (OnTriggerEnter/Exit) and blocks nothing.
  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);

  // Surface settings. Two touching surfaces combine by multiplying; a body with several
  // colliders uses those of the first solid one.
  float Friction() const { return friction_; }
  void SetFriction(float friction);  // clamped to 0 or more
  float Bounciness() const { return bounciness_; }
  void SetBounciness(float bounciness);  // clamped to 0..1

  // The body this collider moves with, or null while it is static or not in the world.
  Rigidbody* AttachedRigidbody() const;
  // World-space box around the collider as the world holds it; the object's position when the
  // collider is not in the world (disabled, inactive or no PhysicsWorld).
  Bounds GetBounds() const;

  virtual ColliderShape Describe() const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Setters call this: the world rebuilds the collider before its next query or step.
  void Changed();

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::Impl;
  PhysicsWorld* world_ = nullptr;
  physics_detail::ColliderRecord* record_ = nullptr;
  bool isTrigger_ = false;
  float friction_ = 0.6f;
  float bounciness_ = 0.0f;
};

}  // namespace vigil
