/*
 * Caches the character's ragdoll once the base level has started.
 */
#include "character/ax_control_ai.h"

#include "platform/core/scene_object.h"

namespace vigil {

void axControlAI::Start() {
  AIControlLevel::Start();
  ragdoll = GetSceneObject().GetComponent<Ragdoll>();
}

}  // namespace vigil
