/*
 * Gathers the static colliders as one triangle list and gets a navmesh from it, either by building
 * or by loading a file whose settings and fingerprint match. Both entry points drop the old mesh
 * first and then go through Collect, which also renews the fingerprint, so the geometry is
 * gathered even when a file ends up being used. The mesh pointer is the sign of success: while it
 * is null there is no navmesh, whatever the source field still says.
 */
#include "platform/navigation/navigation_world.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_file.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"

namespace vigil {
namespace {

// Appends 8 vertices and 12 triangles. Indices are offset by the vertices already present, so a
// second box after a first one uses 8 to 15. The corners must follow the bit order below, or the
// faces come out twisted.
void AddBox(const Vec3 corners[8], std::vector<Vec3>& v, std::vector<std::uint32_t>& idx) {
  const auto base = static_cast<std::uint32_t>(v.size());
  v.insert(v.end(), corners, corners + 8);
  // Corner i has bit 0 for +x, bit 1 for +y, bit 2 for +z.
  static constexpr std::uint32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  // Each face lists its corners around the edge and is split along the diagonal from the first to
  // the third: {2, 3, 7, 6} becomes 2, 3, 7 and 2, 7, 6.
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

// Appends to both lists without clearing them, so callers start with empty ones to get just this
// geometry.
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
        // The same bit order as AddBox: i = 5 is binary 101, which gives +x, -y, +z. Each corner
        // goes through the transform on its own, so a rotated box stays rotated instead of growing
        // to its bounds.
        for (int i = 0; i < 8; ++i) {
          const Vec3 local = shape.center + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
          corners[i] = tr.TransformPoint(local);
        }
        AddBox(corners, vertices, indices);
        break;
      }
      case ColliderShape::Kind::Mesh: {
        if (!shape.mesh) break;
        // Must be taken before this mesh's vertices are appended, as its indices count from 0.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        const auto n = static_cast<std::uint32_t>(shape.mesh->vertices.size());
        for (const Vec3& p : shape.mesh->vertices) vertices.push_back(tr.TransformPoint(p));
        const auto& mi = shape.mesh->indices;
        // The bound leaves out an incomplete triangle at the end: 7 indices give two triangles and
        // the last index is ignored.
        for (std::size_t i = 0; i + 2 < mi.size(); i += 3) {
          // Triangles with indices past the vertices collide with nothing; walk on nothing either.
          if (mi[i] >= n || mi[i + 1] >= n || mi[i + 2] >= n) continue;
          indices.insert(indices.end(), {base + mi[i], base + mi[i + 1], base + mi[i + 2]});
        }
        break;
      }
      case ColliderShape::Kind::Sphere:
      case ColliderShape::Kind::Capsule:
        // The bounds are used as they come, without the transform that boxes and meshes go through
        // above.
        AddAabb(c->GetBounds(), vertices, indices);
        break;
    }
  }
}

bool NavigationWorld::Collect(LayerMask layers, std::vector<Vec3>& vertices, std::vector<std::uint32_t>& indices) {
  PhysicsWorld* physics = PhysicsWorld::Of(*engine_);
  if (!physics) {
    Log::Error("NavigationWorld: no physics world to bake from");
    return false;
  }
  CollectStaticGeometry(*physics, layers, vertices, indices);
  // Covers the lists in the order the colliders were returned. Without a physics world the earlier
  // fingerprint stays.
  fingerprint_ = NavMeshGeometryFingerprint(vertices, indices);
  return true;
}

bool NavigationWorld::Bake(const NavMeshBuildSettings& settings, LayerMask layers) {
  // Dropped before anything can fail, so every early return below leaves Mesh() null and
  // MeshSource() at None.
  mesh_.reset();
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  if (!Collect(layers, vertices, indices)) return false;
  std::string error;
  mesh_ = NavMesh::Build(vertices, indices, settings, &error);
  if (!mesh_) {
    Log::Error("NavigationWorld: bake failed: " + error);
    return false;
  }
  source_ = Source::Baked;
  return true;
}

bool NavigationWorld::LoadOrBake(const std::filesystem::path& file, const NavMeshBuildSettings& settings,
                                 LayerMask layers) {
  mesh_.reset();
  // Cleared up front, so a failed or non-writing call does not leave the path of an earlier bake
  // behind.
  writtenFile_.clear();
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  if (!Collect(layers, vertices, indices)) return false;
  const std::string name = file.string();
  if (bakedFiles == BakedFiles::Use) {
    // The steps run from cheap to costly, and the first that fails sets the reason. A missing or
    // stale file is expected and logged as a message; a file that cannot be read, decoded or
    // turned into a mesh counts as refused and is logged as an error. Either way control falls
    // through to the bake below.
    std::string why;
    bool refused = false;
    NavMeshFile stored;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      // An error from exists() itself also ends up here, since it returns false then.
      why = "missing";
    } else if (!ReadNavMeshFile(file, stored, why)) {
      refused = true;
    } else if (!(stored.settings == settings)) {
      why = "stale (baked with other settings)";
    } else if (stored.geometryFingerprint != fingerprint_) {
      why = "stale (the level's geometry changed since it was baked)";
    } else if ((mesh_ = NavMesh::FromTileData(stored.tileData, settings, &why))) {
      source_ = Source::Loaded;
      return true;
    } else {
      refused = true;
    }
    const std::string line = "Navmesh file " + name + " " + (refused ? "refused: " : "") + why +
                             "; baking the navmesh at load (vigil --bake-navmesh makes it again)";
    if (refused) {
      Log::Error(line);
    } else {
      Log::Message(line);
    }
  }
  NavMeshFile out;
  std::string error;
  // The tile data is asked for just in Write mode; otherwise Build gets a null pointer for it.
  mesh_ =
      NavMesh::Build(vertices, indices, settings, &error, bakedFiles == BakedFiles::Write ? &out.tileData : nullptr);
  if (!mesh_) {
    Log::Error("NavigationWorld: bake failed: " + error);
    return false;
  }
  source_ = Source::Baked;
  if (bakedFiles != BakedFiles::Write) return true;
  out.geometryFingerprint = fingerprint_;
  out.settings = settings;
  // The mesh is already in place here, so after a failed write the call returns false while Mesh()
  // still gives the new navmesh.
  if (!WriteNavMeshFile(file, out, error)) {
    Log::Error("Navmesh file " + name + " not written: " + error);
    return false;
  }
  writtenFile_ = file;
  Log::Message("Navmesh baked into " + name + " (" + std::to_string(mesh_->PolygonCount()) + " polygons, " +
               std::to_string(out.tileData.size() + kNavMeshFileHeaderBytes) + " bytes)");
  return true;
}

}  // namespace vigil
