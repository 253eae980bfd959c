#pragma once
// Bakes the level's navmesh when the level starts: put one on any object of a scene whose
// static geometry is built with it. Needs the engine's NavigationWorld.
#include "platform/core/component.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/physics/layer_mask.h"

namespace vigil {

class NavMeshSurface : public Component {
 public:
  NavMeshSurface() = default;

  NavMeshBuildSettings settings;
  LayerMask layers = kAllLayers;
  bool baked = false;

  // Bakes now; false (logged) without a NavigationWorld or when nothing walkable came out.
  bool Bake();
  void Start() override { Bake(); }
};

}  // namespace vigil
