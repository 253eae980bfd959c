/*
 * Caches one camera program-wide; while that handle is filled, the scene passed in is not
 * searched.
 */
#include "character/ax_third_person_camera.h"

#include "platform/core/scene.h"

namespace vigil {

Handle<axThirdPersonCamera> axThirdPersonCamera::_instance;

axThirdPersonCamera* axThirdPersonCamera::Instance(const Scene& scene) {
  if (!_instance) _instance = scene.FindObjectOfType<axThirdPersonCamera>();
  return _instance.Get();
}

}  // namespace vigil
