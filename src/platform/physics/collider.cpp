// Collider settings and shape descriptions, from which the world builds Bullet shapes, and
// the collider's place in the simulation: joining and leaving it, its body and its bounds.
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"

namespace vigil {

namespace {
// Non-finite input would spread into the simulation; such values are refused.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void Collider::SetIsTrigger(bool trigger) {
  // An unchanged value returns before Changed, here and in most setters below, so repeated calls
  // with the same setting do not mark the collider dirty.
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  Changed();
}

void Collider::SetFriction(float friction) {
  if (!std::isfinite(friction)) return;
  // Clamped before the comparison, so -1 on a collider whose friction is already 0 changes
  // nothing.
  friction = std::max(friction, 0.0f);
  if (friction == friction_) return;
  friction_ = friction;
  Changed();
}

void Collider::SetBounciness(float bounciness) {
  if (!std::isfinite(bounciness)) return;
  bounciness = std::clamp(bounciness, 0.0f, 1.0f);
  if (bounciness == bounciness_) return;
  bounciness_ = bounciness;
  Changed();
}

// ---- box ----

void BoxCollider::SetCenter(const Vec3& center) {
  if (!Finite(center) || center == center_) return;
  center_ = center;
  Changed();
}

void BoxCollider::SetSize(const Vec3& size) {
  if (!Finite(size)) return;
  // A size of (-2, 1, 1) is stored as (2, 1, 1), and flipping a sign later counts as no change.
  const Vec3 s = glm::abs(size);
  if (s == size_) return;
  size_ = s;
  Changed();
}

ColliderShape BoxCollider::Describe() const {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Box;
  d.center = center_;
  // The constructor stores its size as given, so the absolute value is taken here as well.
  d.size = glm::abs(size_);
  return d;
}

// ---- sphere ----

void SphereCollider::SetCenter(const Vec3& center) {
  if (!Finite(center) || center == center_) return;
  center_ = center;
  Changed();
}

void SphereCollider::SetRadius(float radius) {
  if (!std::isfinite(radius)) return;
  radius = std::max(radius, 0.0f);
  if (radius == radius_) return;
  radius_ = radius;
  Changed();
}

ColliderShape SphereCollider::Describe() const {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Sphere;
  d.center = center_;
  d.radius = std::max(radius_, 0.0f);
  return d;
}

// ---- capsule ----

void CapsuleCollider::SetCenter(const Vec3& center) {
  if (!Finite(center) || center == center_) return;
  center_ = center;
  Changed();
}

void CapsuleCollider::SetRadius(float radius) {
  if (!std::isfinite(radius)) return;
  radius = std::max(radius, 0.0f);
  if (radius == radius_) return;
  radius_ = radius;
  Changed();
}

void CapsuleCollider::SetHeight(float height) {
  if (!std::isfinite(height)) return;
  height = std::max(height, 0.0f);
  if (height == height_) return;
  height_ = height;
  Changed();
}

void CapsuleCollider::SetDirection(CapsuleDirection direction) {
  if (direction == direction_) return;
  direction_ = direction;
  Changed();
}

ColliderShape CapsuleCollider::Describe() const {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Capsule;
  d.center = center_;
  d.radius = std::max(radius_, 0.0f);
  // Negative values can still arrive through the constructor, which does not clamp as the setters
  // do.
  d.height = std::max(height_, 0.0f);
  d.direction = direction_;
  return d;
}

// ---- mesh ----

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> mesh) {
  // There is no equality test here: setting the same mesh again still marks the collider dirty.
  mesh_ = std::move(mesh);
  Changed();
}

ColliderShape MeshCollider::Describe() const {
  ColliderShape d;
  d.kind = ColliderShape::Kind::Mesh;
  d.mesh = mesh_;
  return d;
}

using physics_detail::FromBt;
using physics_detail::ToBt;

// ---- Collider ----

Collider::~Collider() {
  // Covers a collider destroyed while it still has a record. The derived part is already gone by
  // now, so Describe of the concrete shape can no longer be reached from here.
  if (world_ && record_) world_->impl_->RemoveCollider(*this);
}

void Collider::OnEnable() {
  // The world is looked up on each enable; with none, world_ stays null and the collider's queries
  // fall back to their defaults.
  world_ = PhysicsWorld::Of(GetEngine());
  if (world_) world_->impl_->AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_ && record_) world_->impl_->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // Exits queued when it was disabled would find it gone at delivery.
  if (PhysicsWorld* world = PhysicsWorld::Of(GetEngine())) world->impl_->DeliverTriggerEventsOf(*this);
}

// Only marks the record; the queries below call Flush before they read it. Outside the world there
// is nothing to mark, and the new values simply stay in the fields.
void Collider::Changed() {
  if (world_ && record_) world_->impl_->MarkDirty(record_);
}

Rigidbody* Collider::AttachedRigidbody() const {
  if (!world_ || !record_) return nullptr;
  world_->impl_->Flush();
  // record_ is tested again because the Flush above comes between the first test and this use. A
  // collider without a body, or not yet built, gives null.
  if (!record_ || !record_->body || !record_->built) return nullptr;
  return record_->body->rb;
}

Bounds Collider::GetBounds() const {
  // Outside the world, or while no shape is built, the result is a zero-size box at the object's
  // position, not at the collider's centre.
  if (!world_ || !record_) return Bounds{GetTransform().Position(), Vec3(0.0f)};
  world_->impl_->Flush();
  const physics_detail::ColliderRecord* r = record_;
  if (!r || !r->built || !r->shape) return Bounds{GetTransform().Position(), Vec3(0.0f)};
  btTransform pose;
  // A collider with its own collision object uses that object's pose. Otherwise its place is the
  // body's pose times its local offset: an unrotated body at (10, 0, 0) with a child at (0, 1, 0)
  // gives (10, 1, 0).
  if (r->object) pose = r->object->getWorldTransform();
  else pose = ToBt(world_->impl_->BodyObjectPose(*r->body)) * r->childLocal;
  btVector3 mn, mx;
  // The box is aligned to the world axes, so it grows as the shape turns: a unit cube rotated 45
  // degrees about Y spans about 1.41 in X and Z.
  r->shape->getAabb(pose, mn, mx);
  return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

}  // namespace vigil
