#pragma once
// A reference to a transform that reads null once its scene object is gone: transforms are
// parts of their objects, so the object's handle stands guard for them.
#include "platform/core/object.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

class TransformRef {
 public:
  TransformRef() = default;
  TransformRef(std::nullptr_t) {}
  TransformRef(Transform* transform) : object_(transform ? &transform->GetSceneObject() : nullptr) {}

  Transform* Get() const {
    SceneObject* o = object_.Get();
    return o ? &o->GetTransform() : nullptr;
  }
  Transform* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  friend bool operator==(const TransformRef& a, const Transform* b) { return a.Get() == b; }

 private:
  Handle<SceneObject> object_;
};

}  // namespace vigil
