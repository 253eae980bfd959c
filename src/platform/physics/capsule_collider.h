#pragma once
// A capsule: a cylinder with hemispherical ends, lying along one local axis (Y by default).
// height is measured end to end, caps included; a height below twice the radius gives a
// sphere. Reshaping at run time (another axis, centre or height) is allowed at any moment.
#include "platform/physics/collider.h"

namespace vigil {

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() = default;
  CapsuleCollider(float radius, float height, const Vec3& center = Vec3(0.0f))
      : center_(center), radius_(radius), height_(height) {}

  Vec3 Center() const { return center_; }
  void SetCenter(const Vec3& center);
  float Radius() const { return radius_; }
  void SetRadius(float radius);  // clamped to 0 or more
  float Height() const { return height_; }
  void SetHeight(float height);  // clamped to 0 or more
  CapsuleDirection Direction() const { return direction_; }
  void SetDirection(CapsuleDirection direction);

  ColliderShape Describe() const override;

 private:
  Vec3 center_{0.0f};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  CapsuleDirection direction_ = CapsuleDirection::Y;
};

}  // namespace vigil
