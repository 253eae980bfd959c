/*
 * Turns a template into a live object: creates it under the optional parent, poses it in world
 * space, runs the builder on it and schedules its removal.
 */
#include "traversal/flying/ax_effect_template.h"

#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

SceneObject* axEffectTemplate::Spawn(Scene& scene, const Vec3& position, const Quat& rotation,
                                     Transform* parent) const {
  if (!build) return nullptr;
  SceneObject& go = scene.CreateSceneObject(name, parent ? &parent->GetSceneObject() : nullptr);
  // The pose is set before build runs, so the builder already sees the final transform.
  go.GetTransform().SetPositionAndRotation(position, rotation);
  build(go);
  if (lifetime > 0.0f) scene.Destroy(go, lifetime);
  return &go;
}

}  // namespace vigil
