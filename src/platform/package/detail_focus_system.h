#pragma once
// Sets the engine's detail focus at the start of every frame: the object tagged "Player" and
// the main camera's view. Far characters read it to thin their animation, thinking and
// ground probes (DetailFocus).
#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

class DetailFocusSystem final : public EngineSystem {
 public:
  explicit DetailFocusSystem(Engine& engine) : engine_(engine) {}
  void OnFrameBegin() override;
  void OnSceneUnloading() override { hero_.Reset(); }

 private:
  Engine& engine_;
  Handle<SceneObject> hero_;
};

}  // namespace vigil
