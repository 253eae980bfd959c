#pragma once
// A top-down follow camera: sits straight above its target at `height.current`, which the
// zoom wheel changes within [height.min, height.max]. Put it on the camera's object; the
// camera's rotation is the scene's to set.
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/input_binding.h"
#include "platform/utility/float_min_max.h"

namespace vigil {

class SceneObject;

class axSimpleFollowTopDown : public ActionBehaviour {
 public:
  axSimpleFollowTopDown() = default;

  InputBinding cameraZoomInput{"Mouse ScrollWheel", "", ""};
  float zoomSpeed = 100.0f;
  FloatMinMax height{10.0f, 300.0f, 0.0f};
  Handle<SceneObject> target;

  // While the binding is in use: height.current -= axis * zoomSpeed, then clamped.
  void CameraZoomInput();

  // After every other update, so the target has moved for this frame.
  void LateUpdate() override;
};

}  // namespace vigil
