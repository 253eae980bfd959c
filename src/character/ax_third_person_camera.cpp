#include "character/ax_third_person_camera.h"

#include "platform/core/scene.h"

namespace vigil {

axThirdPersonCamera* axThirdPersonCamera::Instance(const Scene& scene) {
  Handle<axThirdPersonCamera>& cached = _instance.In(scene.GetEngine());
  if (!cached) cached = scene.FindObjectOfType<axThirdPersonCamera>();
  return cached.Get();
}

}  // namespace vigil
