#pragma once
// Draws one of the built-in meshes with a material, scaled by the object's transform.
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace vigil {

class MeshRenderer : public Renderer {
 public:
  MeshRenderer() = default;
  explicit MeshRenderer(MeshKind kind, Vec4 color = {0.8f, 0.8f, 0.8f, 1.0f}) : mesh(kind) {
    material.baseColor = color;
  }

  MeshKind mesh = MeshKind::Box;
  Material material;

  Bounds GetBounds() const override;
  std::size_t TriangleCount() const { return BuiltinMesh(mesh).TriangleCount(); }
};

}  // namespace vigil
