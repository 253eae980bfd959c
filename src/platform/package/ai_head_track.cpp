/*
 * Points the head at the target held by the AI on the same object, found once in Start, and gives
 * up the look target when the AI is dead, ragdolled or without an enemy.
 */
#include "platform/package/ai_head_track.h"

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/package/ai_controller.h"

namespace vigil {

AIControlCore* AIHeadTrack::Controller() const { return owner_ ? controller_ : nullptr; }

void AIHeadTrack::Start() {
  useCamera = false;
  HeadTrack::Start();
  for (const auto& c : GetSceneObject().Components()) {
    if (auto* ai = dynamic_cast<AIControlCore*>(c.get())) {
      controller_ = ai;
      owner_ = &ai->Health();
      break;
    }
  }
}

void AIHeadTrack::LateUpdate() {
  AIControlCore* ai = Controller();
  const SceneObject* target = ai ? ai->currentTarget.Get() : nullptr;
  if (target && !ai->IsDead() && !ai->IsRagdolled()) {
    SetLookTarget(target->GetTransform().Position() + kVec3Up * targetHeight);
  } else {
    hasLookTarget = false;
  }
  // Runs last so that the base works with this frame's choice.
  HeadTrack::LateUpdate();
}

}  // namespace vigil
