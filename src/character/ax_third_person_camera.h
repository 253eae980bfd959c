#pragma once
#include "platform/core/engine_instance.h"
#include "platform/core/object.h"
#include "platform/package/character_camera.h"

namespace vigil {

class Scene;

class axThirdPersonCamera : public CharacterCamera {
 public:
  axThirdPersonCamera() = default;

  // The cached camera; empty until first asked for, re-found once it is destroyed.
  static inline EngineInstance<axThirdPersonCamera> _instance;
  // The cached camera, or the first active one of the scene (null when there is none).
  static axThirdPersonCamera* Instance(const Scene& scene);
};

}  // namespace vigil
