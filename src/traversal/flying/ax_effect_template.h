#pragma once
// A scene-object template for one-shot effects (the hard landing's dust ring and crater):
// a name and a builder that puts the effect's components on a fresh object. Spawned copies
// remove themselves after `lifetime` seconds of game time (0 keeps them).
#include <functional>
#include <string>

#include "platform/core/math.h"

namespace vigil {

class Scene;
class SceneObject;
class Transform;

struct axEffectTemplate {
  std::string name = "Effect";
  std::function<void(SceneObject&)> build;
  float lifetime = 4.0f;

  explicit operator bool() const { return static_cast<bool>(build); }
  // A copy at the world position and rotation, under `parent` when one is given.
  SceneObject* Spawn(Scene& scene, const Vec3& position, const Quat& rotation, Transform* parent = nullptr) const;
};

}  // namespace vigil
