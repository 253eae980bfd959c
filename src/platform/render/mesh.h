#pragma once
// The built-in shapes a scene is made of, as triangle lists in their own unit space:
// box, sphere and cylinder fill -0.5..0.5 on every axis; the capsule is 2 tall and 1 wide,
// like a capsule collider of height 2 and radius 0.5; plane and quad lie flat with
// their face up (plane, y = 0, 10 x 10 like a ground tile) or toward -z (quad, 1 x 1).
#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace vigil {

enum class MeshKind : std::uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Quad };
inline constexpr int kMeshKindCount = 6;

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
  std::size_t TriangleCount() const { return indices.size() / 3; }
};

// Built once, shared by every renderer.
const Mesh& BuiltinMesh(MeshKind kind);
// The same shape with fewer facets, for things a few pixels across and for shadow maps;
// shapes without curves are returned as they are.
const Mesh& BuiltinMeshCoarse(MeshKind kind);
// Fewer facets still: round shapes only a few pixels across, or a texel or two in a shadow map.
const Mesh& BuiltinMeshTiny(MeshKind kind);
const char* MeshKindName(MeshKind kind);

}  // namespace vigil
