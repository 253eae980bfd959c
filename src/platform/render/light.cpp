/*
 * Picks the sun: the first enabled directional light in object order, skipping objects that are
 * inactive or being destroyed, or null if there is none.
 */
#include "platform/render/light.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace vigil {

Light* Light::Sun(const Scene& scene) {
  for (const auto& o : scene.Objects()) {
    if (o->IsBeingDestroyed() || !o->ActiveInHierarchy()) continue;
    for (const auto& c : o->Components())
      if (auto* l = dynamic_cast<Light*>(c.get()); l && l->IsActiveAndEnabled() && l->type == Type::Directional)
        return l;
  }
  return nullptr;
}

}  // namespace vigil
