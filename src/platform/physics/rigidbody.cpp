// Forces collected between steps, and the body's simulation state: velocities, pose,
// teleports, centre of mass and sleep, read from and written to its Bullet body.
#include "platform/physics/rigidbody.h"

#include <cmath>

#include "platform/core/transform.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/physics_world.h"

namespace vigil {

namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// Adds to separate sums for each mode, so repeated calls accumulate: forces of 3 and 4 along x
// leave 7. Neither mass nor step length enters here.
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
  // Set even for a zero vector: it records that something was collected, not that a sum is
  // nonzero.
  p.any = true;
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (!Finite(force)) return;
  Collect(mode, force, Vec3(0.0f));
}

void Rigidbody::AddRelativeForce(const Vec3& localForce, ForceMode mode) {
  if (!Finite(localForce)) return;
  // The force is turned into world axes now, so a later turn of the body does not change what was
  // collected.
  Collect(mode, Rotation() * localForce, Vec3(0.0f));
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  if (!Finite(force) || !Finite(worldPoint)) return;
  // The torque is the arm from the centre of mass crossed with the force: an arm of (2, 0, 0) and
  // a force of (0, 5, 0) give (0, 0, 10). Both parts go in under the same mode.
  Collect(mode, force, math::Cross(worldPoint - WorldCenterOfMass(), force));
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (!Finite(torque)) return;
  Collect(mode, Vec3(0.0f), torque);
}

// A later call replaces the earlier target instead of adding to it. Position and rotation have
// separate flags, so either can be requested alone.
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

using physics_detail::FromBt;
using physics_detail::ToBt;

// ---- Rigidbody (simulation state) ----

Rigidbody::~Rigidbody() {
  // Impl's destructor clears both pointers, so a component that outlives the world makes no call
  // into it.
  if (world_ && record_) world_->impl_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  // Looked up on each enable. Without a world the state getters below fall back to the transform
  // or to zero.
  world_ = PhysicsWorld::Of(GetEngine());
  if (world_) world_->impl_->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (world_ && record_) world_->impl_->RemoveBody(*this);
}

namespace {
// Gives the Bullet body after pending changes are flushed, or null when the component is not
// simulated. The record is taken by reference because Flush may change the component's field; the
// second test must read it again, where a copy would keep the old pointer.
btRigidBody* Live(PhysicsWorld* world, physics_detail::BodyRecord* const& record) {
  if (!world || !record) return nullptr;
  world->Internals().Flush();
  return record ? record->body.get() : nullptr;
}
}  // namespace

Vec3 Rigidbody::Velocity() const {
  btRigidBody* b = Live(world_, record_);
  return b ? FromBt(b->getLinearVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetVelocity(const Vec3& velocity) {
  btRigidBody* b = Live(world_, record_);
  if (!b || !physics_detail::Finite(velocity) || record_->kinematic) return;
  // The constraints as set now: a change made this frame reaches the body only at the next
  // step, and a velocity set in between must already follow it.
  b->setLinearVelocity(ToBt(velocity) * physics_detail::LinearFactor(constraints));
  // Far off, holding still must not keep the body awake for ever.
  if (record_->mayRest && b->getLinearVelocity().length() <= b->getLinearSleepingThreshold()) return;
  b->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
  btRigidBody* b = Live(world_, record_);
  return b ? FromBt(b->getAngularVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  btRigidBody* b = Live(world_, record_);
  if (!b || !physics_detail::Finite(w) || record_->kinematic) return;
  // The product is taken per component, so an axis whose factor is 0 gets no spin.
  b->setAngularVelocity(ToBt(w) * physics_detail::AngularFactor(constraints));
  b->activate(true);
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
  btRigidBody* b = Live(world_, record_);
  if (!b) return Vec3(0.0f);
  // Bullet expects the offset from the centre of mass in world axes, and adds the spin crossed
  // with it to the linear velocity. A spin of (0, 0, 2) at offset (3, 0, 0) adds (0, 6, 0).
  return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
}

Vec3 Rigidbody::Position() const {
  btRigidBody* b = Live(world_, record_);
  // The Bullet body's origin is its centre of mass, so the object's pivot comes from
  // BodyObjectPose rather than from the body's transform.
  return b ? world_->impl_->BodyObjectPose(*record_).position : GetTransform().Position();
}

Quat Rigidbody::Rotation() const {
  btRigidBody* b = Live(world_, record_);
  return b ? world_->impl_->BodyObjectPose(*record_).rotation : GetTransform().Rotation();
}

void Rigidbody::SetPosition(const Vec3& position) {
  if (!physics_detail::Finite(position)) return;
  Teleport(&position, nullptr);
}

void Rigidbody::SetRotation(const Quat& rotation) {
  if (!physics_detail::Finite(rotation)) return;
  // Teleport uses the rotation as given, so it is brought to unit length here.
  const Quat unit = math::Normalize(rotation);
  Teleport(nullptr, &unit);
}

void Rigidbody::Teleport(const Vec3* position, const Quat* rotation) {
  btRigidBody* b = Live(world_, record_);
  if (!b) {
    if (position) GetTransform().SetPosition(*position);
    if (rotation) GetTransform().SetRotation(*rotation);
    return;
  }
  // A jump, not a move: no sweep, velocities kept, nothing to interpolate from, and the
  // triggers riding on the body go with it now rather than at the next step.
  physics_detail::BodyRecord& r = *record_;
  physics_detail::Pose pose = world_->impl_->BodyObjectPose(r);
  if (position) pose.position = *position;
  if (rotation) pose.rotation = *rotation;
  const btTransform t = ToBt(pose) * physics_detail::Translation(r.com);
  b->setWorldTransform(t);
  b->setInterpolationWorldTransform(t);
  b->activate(true);
  r.prev = r.curr = pose;
  r.Wrote(physics_detail::WritePose(GetTransform(), pose));
  world_->impl_->world.updateSingleAabb(b);
  world_->impl_->PlaceFollowers(r);
}

Vec3 Rigidbody::CenterOfMass() const {
  if (!Live(world_, record_)) return Vec3(0.0f);
  // Read after Live, whose flush may have changed the record.
  return record_->com;
}

Vec3 Rigidbody::WorldCenterOfMass() const {
  btRigidBody* b = Live(world_, record_);
  if (!b) return GetTransform().Position();
  return FromBt(b->getCenterOfMassPosition());
}

void Rigidbody::Sleep() {
  btRigidBody* b = Live(world_, record_);
  if (!b || record_->kinematic) return;
  // Cleared so that a body woken later starts from rest instead of resuming its old motion.
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  btRigidBody* b = Live(world_, record_);
  // The forced activate skips Bullet's own test for kinematic bodies, so the check here is what
  // leaves them out.
  if (b && !record_->kinematic) b->activate(true);
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Live(world_, record_);
  // A body that is merely ready to sleep is in another Bullet state and counts as awake; one that
  // is not simulated gives false.
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace vigil
