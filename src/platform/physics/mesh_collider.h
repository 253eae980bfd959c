#pragma once
// A static triangle mesh (level geometry). It never joins a Rigidbody: with one on its object
// or above it still acts as static geometry that follows its transform. Triangles are
// two-sided for rays, casts and contacts, so the winding does not matter.
#include <memory>

#include "platform/physics/collider.h"

namespace vigil {

class MeshCollider : public Collider {
 public:
  MeshCollider() = default;
  explicit MeshCollider(std::shared_ptr<const TriangleMesh> mesh) : mesh_(std::move(mesh)) {}

  const std::shared_ptr<const TriangleMesh>& Mesh() const { return mesh_; }
  // Indices beyond the vertices drop their triangle; an empty mesh collides with nothing.
  void SetMesh(std::shared_ptr<const TriangleMesh> mesh);

  ColliderShape Describe() const override;

 private:
  std::shared_ptr<const TriangleMesh> mesh_;
};

}  // namespace vigil
