#pragma once
// The level's navigation: an engine system (engine.AddSystem<NavigationWorld>()) holding the
// navmesh that agents walk on. Bake it once the level's static geometry stands; it is read
// from the physics world's static colliders (boxes and meshes as they are, spheres and
// capsules by their bounds) on the given layers.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/physics/layer_mask.h"

namespace vigil {

class PhysicsWorld;

class NavigationWorld : public EngineSystem {
 public:
  explicit NavigationWorld(Engine& engine) : engine_(&engine) {}

  static NavigationWorld* Of(const Engine& engine) { return engine.GetSystem<NavigationWorld>(); }

  // Replaces the navmesh; false (and an error in the log) when nothing walkable came out,
  // in which case the previous navmesh is dropped too.
  bool Bake(const NavMeshBuildSettings& settings = {}, LayerMask layers = kAllLayers);
  void Clear() { mesh_.reset(); }
  const NavMesh* Mesh() const { return mesh_.get(); }

  // The triangles Bake would read, for tools and tests.
  static void CollectStaticGeometry(PhysicsWorld& physics, LayerMask layers, std::vector<Vec3>& vertices,
                                    std::vector<std::uint32_t>& indices);

  void OnSceneUnloading() override { mesh_.reset(); }

 private:
  Engine* engine_;
  std::unique_ptr<NavMesh> mesh_;
};

}  // namespace vigil
