#pragma once
// A companion: an AI that keeps near a friend (the first object tagged `friendTag`, the
// player by default) whenever it has no enemy to deal with.
#include <string>

#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class AIControlCore;
class HealthComponent;
class SceneObject;

class AICompanion : public ActionBehaviour {
 public:
  AICompanion() = default;

  std::string friendTag = "Player";
  Handle<SceneObject> friendObject;
  float followDistance = 3.0f;

  AIControlCore* Controller() const;

  void Start() override;
  void Update() override;

 private:
  Handle<HealthComponent> owner_;
  AIControlCore* controller_ = nullptr;
};

}  // namespace vigil
