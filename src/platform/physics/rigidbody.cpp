// Forces collected between steps. The simulation state itself is in physics_world.cpp.
#include "platform/physics/rigidbody.h"

#include <cmath>

#include "platform/core/transform.h"

namespace vigil {

namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void Rigidbody::Collect(ForceMode mode, const Vec3& linear, const Vec3& angular) {
  if (!record_) return;  // not simulated: nothing would apply it until a later re-enable
  Pending& p = pending_;
  switch (mode) {
    case ForceMode::Force:
      p.force += linear;
      p.torque += angular;
      break;
    case ForceMode::Acceleration:
      p.acceleration += linear;
      p.angularAcceleration += angular;
      break;
    case ForceMode::Impulse:
      p.impulse += linear;
      p.angularImpulse += angular;
      break;
    case ForceMode::VelocityChange:
      p.velocityChange += linear;
      p.angularVelocityChange += angular;
      break;
  }
  p.any = true;
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (!Finite(force)) return;
  Collect(mode, force, Vec3(0.0f));
}

void Rigidbody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  if (!Finite(localForce)) return;
  Collect(mode, Rotation() * localForce, Vec3(0.0f));
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  if (!Finite(force) || !Finite(worldPoint)) return;
  Collect(mode, force, math::Cross(worldPoint - WorldCenterOfMass(), force));
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (!Finite(torque)) return;
  Collect(mode, Vec3(0.0f), torque);
}

void Rigidbody::MovePosition(const Vec3& position) {
  if (!Finite(position) || !record_) return;
  movePosition_ = position;
  hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(const Quat& rotation) {
  if (!math::IsFinite(rotation) || !record_) return;
  moveRotation_ = rotation;
  hasMoveRotation_ = true;
}

}  // namespace vigil
