/*
 * Each frame, hands the friend and the distance to keep to the AI on the same object, which
 * follows only while it has no target.
 */
#include "platform/package/ai_companion.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/package/ai_controller.h"

namespace vigil {

// controller_ is a raw pointer, so the handle to the same AI's health component tells whether it
// still exists.
AIControlCore* AICompanion::Controller() const { return owner_ ? controller_ : nullptr; }

void AICompanion::Start() {
  for (const auto& c : GetSceneObject().Components()) {
    if (auto* ai = dynamic_cast<AIControlCore*>(c.get())) {
      controller_ = ai;
      owner_ = &ai->Health();
      break;
    }
  }
  if (!friendObject) friendObject = GetScene().FindWithTag(friendTag);
}

void AICompanion::Update() {
  AIControlCore* ai = Controller();
  if (!ai) return;
  if (!friendObject) friendObject = GetScene().FindWithTag(friendTag);
  ai->followTarget = friendObject;
  ai->followDistance = followDistance;
}

}  // namespace vigil
