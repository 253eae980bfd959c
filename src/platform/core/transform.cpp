#include "platform/core/transform.h"

#include <algorithm>
#include <atomic>

#include "platform/core/scene_object.h"

namespace vigil {

namespace {
// Atomic: tests run engines on several threads, and the order must hold across all of them.
std::atomic<std::uint64_t> stampCounter{0};
}  // namespace

std::uint64_t Transform::NextStamp() { return stampCounter.fetch_add(1, std::memory_order_relaxed) + 1; }
std::uint64_t Transform::CurrentStamp() { return stampCounter.load(std::memory_order_relaxed); }

std::uint64_t Transform::HierarchyStamp() const {
  std::uint64_t s = stamp_;
  for (const Transform* p = parent_; p; p = p->parent_) s = std::max(s, p->stamp_);
  return s;
}

Mat4 Transform::LocalToWorld() const {
  Mat4 m = math::TRS(localPosition_, localRotation_, localScale_);
  // Ancestors multiply on the left, so a point passes through the nearest parent first and the
  // root last.
  for (const Transform* p = parent_; p; p = p->parent_)
    m = math::TRS(p->localPosition_, p->localRotation_, p->localScale_) * m;
  return m;
}

Vec3 Transform::Position() const {
  if (!parent_) return localPosition_;
  return parent_->TransformPoint(localPosition_);
}

void Transform::SetPosition(const Vec3& world) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  Touch();
}

Quat Transform::Rotation() const {
  Quat q = localRotation_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

void Transform::SetRotation(const Quat& world) {
  Quat q = math::Normalize(world);
  localRotation_ = parent_ ? math::Normalize(math::Inverse(parent_->Rotation()) * q) : q;
  Touch();
}

Vec3 Transform::LossyScale() const {
  // Ignores rotation: a turned child under an unevenly scaled parent is sheared, which three
  // factors can't express.
  Vec3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
  Vec3 p = local;
  // Scale, rotate, then move, level by level: x = 1 with scale 2 and position 5, unrotated, gives
  // 7.
  for (const Transform* t = this; t; t = t->parent_) p = t->localRotation_ * (p * t->localScale_) + t->localPosition_;
  return p;
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  // Recursion undoes the root first; then this level goes backwards: position, rotation, scale.
  Vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  p = math::InverseRotate(localRotation_, p - localPosition_);
  auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
  return Vec3(safeDiv(p.x, localScale_.x), safeDiv(p.y, localScale_.y), safeDiv(p.z, localScale_.z));
}

Vec3 Transform::TransformVector(const Vec3& local) const {
  Vec3 v = local;
  for (const Transform* t = this; t; t = t->parent_) v = t->localRotation_ * (v * t->localScale_);
  return v;
}

void Transform::Translate(const Vec3& delta, bool worldSpace) {
  SetPosition(Position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vec3& eulerDegrees, bool worldSpace) {
  Quat r = math::Euler(eulerDegrees);
  if (worldSpace) SetRotation(r * Rotation());
  else SetLocalRotation(localRotation_ * r);
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  Quat r = math::AngleAxis(degrees, axis);
  SetPosition(point + r * (Position() - point));
  SetRotation(r * Rotation());
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
  Vec3 dir = worldTarget - Position();
  // Within about 1e-5 units there is no usable direction, so the rotation stays.
  if (math::SqrMagnitude(dir) < 1e-10f) return;
  SetRotation(math::LookRotation(dir, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  Vec3 wp = Position();
  Quat wr = Rotation();
  Vec3 ws = LossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  Touch();
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1.0f);
    auto safeDiv = [](float v, float s) { return s != 0.0f ? v / s : v; };
    localScale_ = Vec3(safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z));
    Touch();
  }
  owner_.OnParentChanged();
}

Transform& Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->owner_.Name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    // "a/b" finds a, then b below it; "a/" ends at a.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // An empty path finds nothing, not this transform.
  return t == this ? nullptr : const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

std::size_t Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<std::size_t>(it - parent_->children_.begin());
}

}  // namespace vigil
