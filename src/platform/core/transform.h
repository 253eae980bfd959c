#pragma once
// Position, rotation and scale of a scene object within its parent, and the hierarchy.
// World values are computed from the parent chain on demand; hierarchies here are shallow.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  // Parent and children hold this object's address, so a copy would have no place in their links.
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& GetSceneObject() const { return owner_; }

  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    Touch();
  }
  Quat LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& q) {
    localRotation_ = math::Normalize(q);
    Touch();
  }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Touch();
  }
  Vec3 LocalEulerAngles() const { return math::EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) {
    localRotation_ = math::Euler(degrees);
    Touch();
  }

  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  Vec3 EulerAngles() const { return math::EulerAngles(Rotation()); }
  void SetEulerAngles(const Vec3& degrees) { SetRotation(math::Euler(degrees)); }
  Vec3 LossyScale() const;
  void SetPositionAndRotation(const Vec3& p, const Quat& q) {
    // Either order works: both setters depend on the parents, not on each other's field.
    SetPosition(p);
    SetRotation(q);
  }

  Vec3 Forward() const { return Rotation() * kVec3Forward; }
  Vec3 Right() const { return Rotation() * kVec3Right; }
  Vec3 Up() const { return Rotation() * kVec3Up; }
  void SetForward(const Vec3& direction) { SetRotation(math::LookRotation(direction)); }

  Mat4 LocalToWorld() const;
  Mat4 WorldToLocal() const { return math::Inverse(LocalToWorld()); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  // Rotation only, so length is kept; TransformVector applies scale too.
  Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }
  Vec3 InverseTransformDirection(const Vec3& world) const { return math::InverseRotate(Rotation(), world); }
  Vec3 TransformVector(const Vec3& local) const;

  void Translate(const Vec3& delta, bool worldSpace = false);
  void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
  void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
  void LookAt(const Vec3& worldTarget, const Vec3& up = kVec3Up);

  // Hierarchy. With `worldPositionStays` the world pose is kept across the re-parenting.
  Transform* Parent() const { return parent_; }
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform& Root();
  std::size_t ChildCount() const { return children_.size(); }
  // Unchecked: i must be below ChildCount().
  Transform& GetChild(std::size_t i) const { return *children_[i]; }
  // Direct child by name, or a path "a/b/c".
  Transform* Find(std::string_view path) const;
  // Also true when other is this transform itself.
  bool IsChildOf(const Transform& other) const;
  // 0 for a root too, whatever other roots exist.
  std::size_t SiblingIndex() const;

  // Change stamps: every change of a transform (its local pose, scale or parent) takes the
  // next number of one counter for the whole process. The world pose is unchanged since a
  // moment when the stamps of the transform and all its parents are at most the counter's
  // value read then; a collider that never moves is checked with a few integer reads.
  std::uint64_t Stamp() const { return stamp_; }
  std::uint64_t HierarchyStamp() const;
  static std::uint64_t CurrentStamp();

 private:
  friend class Scene;
  void Touch() { stamp_ = NextStamp(); }
  static std::uint64_t NextStamp();
  SceneObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = kQuatIdentity;
  Vec3 localScale_{1.0f};
  std::uint64_t stamp_ = NextStamp();
};

}  // namespace vigil
