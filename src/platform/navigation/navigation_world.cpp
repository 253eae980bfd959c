#include "platform/navigation/navigation_world.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace vigil {
namespace {

void AddBox(const Vec3 corners[8], std::vector<Vec3>& v, std::vector<std::uint32_t>& idx) {
  const auto base = static_cast<std::uint32_t>(v.size());
  v.insert(v.end(), corners, corners + 8);
  // Corner i has bit 0 for +x, bit 1 for +y, bit 2 for +z.
  static constexpr std::uint32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : kFaces) {
    idx.insert(idx.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
  }
}

void AddAabb(const Bounds& b, std::vector<Vec3>& v, std::vector<std::uint32_t>& idx) {
  Vec3 corners[8];
  const Vec3 lo = b.Min(), hi = b.Max();
  for (int i = 0; i < 8; ++i) corners[i] = Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  AddBox(corners, v, idx);
}

}  // namespace

void NavigationWorld::CollectStaticGeometry(PhysicsWorld& physics, LayerMask layers, std::vector<Vec3>& vertices,
                                            std::vector<std::uint32_t>& indices) {
  std::vector<Collider*> colliders;
  physics.GetStaticColliders(colliders);
  for (Collider* c : colliders) {
    if (!layers.Contains(c->GetSceneObject().Layer())) continue;
    const ColliderShape shape = c->Describe();
    const Transform& tr = c->GetTransform();
    switch (shape.kind) {
      case ColliderShape::Kind::Box: {
        Vec3 corners[8];
        const Vec3 h = shape.size * 0.5f;
        for (int i = 0; i < 8; ++i) {
          const Vec3 local = shape.center + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
          corners[i] = tr.TransformPoint(local);
        }
        AddBox(corners, vertices, indices);
        break;
      }
      case ColliderShape::Kind::Mesh: {
        if (!shape.mesh) break;
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const auto n = static_cast<std::uint32_t>(shape.mesh->vertices.size());
        for (const Vec3& p : shape.mesh->vertices) vertices.push_back(tr.TransformPoint(p));
        const auto& mi = shape.mesh->indices;
        for (std::size_t i = 0; i + 2 < mi.size(); i += 3) {
          // Triangles with indices past the vertices collide with nothing; walk on nothing either.
          if (mi[i] >= n || mi[i + 1] >= n || mi[i + 2] >= n) continue;
          indices.insert(indices.end(), {base + mi[i], base + mi[i + 1], base + mi[i + 2]});
        }
        break;
      }
      case ColliderShape::Kind::Sphere:
      case ColliderShape::Kind::Capsule:
        AddAabb(c->GetBounds(), vertices, indices);
        break;
    }
  }
}

bool NavigationWorld::Bake(const NavMeshBuildSettings& settings, LayerMask layers) {
  mesh_.reset();
  PhysicsWorld* physics = PhysicsWorld::Of(*engine_);
  if (!physics) {
    Log::Error("NavigationWorld: no physics world to bake from");
    return false;
  }
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  CollectStaticGeometry(*physics, layers, vertices, indices);
  std::string error;
  mesh_ = NavMesh::Build(vertices, indices, settings, &error);
  if (!mesh_) {
    Log::Error("NavigationWorld: bake failed: " + error);
    return false;
  }
  return true;
}

}  // namespace vigil
