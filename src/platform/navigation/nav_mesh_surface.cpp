/*
 * Hands the component's settings and layers to the engine's NavigationWorld and keeps the outcome
 * of the latest attempt in `baked`.
 */
#include "platform/navigation/nav_mesh_surface.h"

#include "platform/core/log.h"
#include "platform/navigation/navigation_world.h"

namespace vigil {

bool NavMeshSurface::Bake() {
  NavigationWorld* nav = NavigationWorld::Of(GetEngine());
  if (!nav) {
    Log::Error("NavMeshSurface: the engine has no NavigationWorld");
    baked = false;
    return false;
  }
  baked = nav->Bake(settings, layers);
  return baked;
}

}  // namespace vigil
