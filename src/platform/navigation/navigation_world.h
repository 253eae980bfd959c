#pragma once
// The level's navigation: an engine system (engine.AddSystem<NavigationWorld>()) holding the
// navmesh that agents walk on. Bake it once the level's static geometry stands; it is read
// from the physics world's static colliders (boxes and meshes as they are, spheres and
// capsules by their bounds) on the given layers.
#include <cstdint>
#include <filesystem>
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

  // What a level does with its navmesh file (see nav_mesh_file.h).
  enum class BakedFiles {
    Use,     // load it when it was baked from this geometry with these settings, else bake
    Ignore,  // always bake
    Write,   // always bake and write the file: the offline bake
  };
  BakedFiles bakedFiles = BakedFiles::Use;
  enum class Source { None, Baked, Loaded };

  // The navmesh of the static geometry standing now, from `file` when that is up to date;
  // a missing, stale or refused file costs a bake at load and one log line saying why.
  // False (logged) when nothing walkable came out or, in Write mode, the file could not be
  // written.
  bool LoadOrBake(const std::filesystem::path& file, const NavMeshBuildSettings& settings = {},
                  LayerMask layers = kAllLayers);
  // Where the current navmesh came from, and the fingerprint of the geometry it stands for.
  Source MeshSource() const { return mesh_ ? source_ : Source::None; }
  std::uint64_t GeometryFingerprint() const { return fingerprint_; }
  // The file the last Write-mode bake wrote; empty otherwise.
  const std::filesystem::path& WrittenFile() const { return writtenFile_; }
  void Clear() { mesh_.reset(); }
  const NavMesh* Mesh() const { return mesh_.get(); }

  // The triangles Bake would read, for tools and tests.
  static void CollectStaticGeometry(PhysicsWorld& physics, LayerMask layers, std::vector<Vec3>& vertices,
                                    std::vector<std::uint32_t>& indices);

  void OnSceneUnloading() override { mesh_.reset(); }

 private:
  bool Collect(LayerMask layers, std::vector<Vec3>& vertices, std::vector<std::uint32_t>& indices);
  Engine* engine_;
  std::unique_ptr<NavMesh> mesh_;
  Source source_ = Source::None;
  std::uint64_t fingerprint_ = 0;
  std::filesystem::path writtenFile_;
};

}  // namespace vigil
