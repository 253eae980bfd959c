/*
 * Applies the zoom and then places the object above its target; with no target, neither happens.
 */
#include "character/ax_simple_follow_top_down.h"

#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

void axSimpleFollowTopDown::CameraZoomInput() {
  if (!cameraZoomInput.useInput) return;
  // With zoomSpeed 100, an axis of 0.1 lowers a height of 50 to 40, if the range allows it.
  height.current = math::Clamp(height.current - cameraZoomInput.GetAxis() * zoomSpeed, height.min, height.max);
}

void axSimpleFollowTopDown::LateUpdate() {
  SceneObject* followed = target.Get();
  if (!followed) return;
  CameraZoomInput();
  GetTransform().SetPosition(followed->GetTransform().Position() + kVec3Up * height.current);
}

}  // namespace vigil
