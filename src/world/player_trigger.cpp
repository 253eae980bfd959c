#include "world/player_trigger.h"

#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"

namespace vigil {

void PlayerTrigger::OnTriggerEnter(Collider& other) {
  if (fired_ && once) return;
  if (!other.GetSceneObject().CompareTag("Player")) return;
  fired_ = true;
  onEnter.Invoke();
}

}  // namespace vigil
