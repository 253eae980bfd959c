#pragma once
// A box: center and size (edge lengths) in the object's local frame.
#include "platform/physics/collider.h"

namespace vigil {

class BoxCollider : public Collider {
 public:
  BoxCollider() = default;
  explicit BoxCollider(const Vec3& size, const Vec3& center = Vec3(0.0f)) : center_(center), size_(size) {}

  Vec3 Center() const { return center_; }
  void SetCenter(const Vec3& center);
  Vec3 Size() const { return size_; }
  void SetSize(const Vec3& size);  // negative edges count as their length

  ColliderShape Describe() const override;

 private:
  Vec3 center_{0.0f};
  Vec3 size_{1.0f};
};

}  // namespace vigil
