#pragma once
// Lets a caller of the filtered casts leave colliders out (its own body, a held weapon).
namespace vigil {

class Collider;

class IAXSColliderFilter {
 public:
  virtual ~IAXSColliderFilter() = default;
  // True excludes the collider.
  virtual bool FilterCollider(const Collider& other) const = 0;
};

}  // namespace vigil
