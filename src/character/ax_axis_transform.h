#pragma once
// A transform with the axis an ability turns it about and its rest rotation.
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

struct axAxisTransform {
  Handle<SceneObject> target;
  Vec3 axis{0.0f};
  Quat originLocalRotation = kQuatIdentity;
};

}  // namespace vigil
