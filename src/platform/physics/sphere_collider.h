#pragma once
// A sphere: center in the object's local frame and radius.
#include "platform/physics/collider.h"

namespace vigil {

class SphereCollider : public Collider {
 public:
  SphereCollider() = default;
  explicit SphereCollider(float radius, const Vec3& center = Vec3(0.0f)) : center_(center), radius_(radius) {}

  Vec3 Center() const { return center_; }
  void SetCenter(const Vec3& center);
  float Radius() const { return radius_; }
  void SetRadius(float radius);  // clamped to 0 or more

  ColliderShape Describe() const override;

 private:
  Vec3 center_{0.0f};
  float radius_ = 0.5f;
};

}  // namespace vigil
