#pragma once
// A simulated body. The colliders on its object and on its children (those without a
// Rigidbody of their own) move with it; their volumes set its centre of mass and inertia.
//
// Settings are plain fields, read by the world at the start of every physics step, so a
// change (kinematic, gravity, drag, mass...) takes effect at the next step.
//
// Sync with the transform: after every step the world writes the body's pose to its object's
// transform. A transform moved by game code (a teleport) is picked up before the next step:
// a dynamic body keeps its velocity, a kinematic body follows the transform and takes the
// motion of that step as its velocity (so what it hits feels its speed).
//
// Drag is a per-second damping applied at the start of every step of length dt:
//   v <- v / (1 + drag * dt)        w <- w / (1 + angularDrag * dt)
// after which the collected impulses are added and the step integrates forces and gravity.
// So with drag 1 a body left alone at 10 m/s moves at 10 / 1.02 = 9.804 m/s after one
// 0.02 s step, and a falling body settles near (1 + drag * dt) * g / drag.
//
// A body with one collider sweeps a sphere along its motion each step, so it does not pass
// through thin walls however fast it goes; a body built of several colliders relies on its
// thickness. Bodies at rest fall asleep after two seconds (below 0.1 m/s and 0.1 rad/s).
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/physics/physics_types.h"

namespace vigil {

class PhysicsWorld;

namespace physics_detail {
struct BodyRecord;
struct Impl;
}  // namespace physics_detail

enum class RigidbodyInterpolation {
  None,        // the transform shows the pose of the last step
  Interpolate  // between steps the transform shows a blend of the last two steps' poses
};

// Freezes are about world axes.
enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) == static_cast<std::uint32_t>(flag);
}

class Rigidbody : public Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  // Settings.
  float mass = 1.0f;          // kilograms; values that are not finite and above 0 count as 1e-7
  float drag = 0.0f;          // per second, see above; negative counts as 0
  float angularDrag = 0.05f;  // per second
  bool useGravity = true;
  bool isKinematic = false;  // moved by game code (transform, MovePosition), not by forces
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;

  // State. Velocities are those after the last step (or as set since); metres per second and
  // radians per second about world axes.
  Vec3 Velocity() const;
  void SetVelocity(const Vec3& velocity);
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(const Vec3& radiansPerSecond);
  // Velocity of the body at a world point (linear plus the turn about the centre of mass).
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  // The body's own pose in the simulation (the object's pivot), which may differ from the
  // transform while interpolating. Setting it teleports the body and its transform now.
  Vec3 Position() const;
  void SetPosition(const Vec3& position);
  Quat Rotation() const;
  void SetRotation(const Quat& rotation);
  // Kinematic bodies: reach this pose during the next step, pushing what is in the way.
  // Dynamic bodies: placed there at the next step (velocity kept). Ignored while the body
  // is not in the world.
  void MovePosition(const Vec3& position);
  void MoveRotation(const Quat& rotation);

  // Centre of mass: local to the object (volume-weighted centre of the solid colliders,
  // the pivot when there are none) and in world space.
  Vec3 CenterOfMass() const;
  Vec3 WorldCenterOfMass() const;

  // Forces are collected until the next step (see ForceMode). Kinematic bodies ignore them,
  // and so do bodies not in the world (disabled, inactive): what was collected when a body
  // leaves the world goes with it. Non-finite vectors are refused.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  // Force at a world point: also turns the body about its centre of mass.
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  // A sleeping body is not simulated until something touches it, a force or velocity is
  // given to it, or WakeUp. Bodies fall asleep by themselves after resting for a while.
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::Impl;
  void Collect(ForceMode mode, const Vec3& linear, const Vec3& angular);

  // SetPosition and SetRotation: either may be null (that part of the pose stays).
  void Teleport(const Vec3* position, const Quat* rotation);
  PhysicsWorld* world_ = nullptr;
  physics_detail::BodyRecord* record_ = nullptr;
  // Collected between steps, by kind (see ForceMode).
  struct Pending {
    Vec3 force{0.0f}, acceleration{0.0f}, impulse{0.0f}, velocityChange{0.0f};
    Vec3 torque{0.0f}, angularAcceleration{0.0f}, angularImpulse{0.0f}, angularVelocityChange{0.0f};
    bool any = false;
  } pending_;
  bool hasMovePosition_ = false;
  bool hasMoveRotation_ = false;
  Vec3 movePosition_{0.0f};
  Quat moveRotation_ = kQuatIdentity;
};

}  // namespace vigil
