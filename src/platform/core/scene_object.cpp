#include "platform/core/scene_object.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace vigil {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() { MarkDead(); }

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("Layer " + std::to_string(layer) + " of '" + name_ + "' is outside 0..31");
    return;
  }
  layer_ = layer;
}

bool SceneObject::IsPersistent() const {
  const Transform* p = transform_.Parent();
  return p ? p->GetSceneObject().IsPersistent() : persistent_;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const Transform* p = transform_.Parent();
  RefreshActive(p ? p->GetSceneObject().activeInHierarchy_ : true);
}

void SceneObject::OnParentChanged() {
  const Transform* p = transform_.Parent();
  RefreshActive(p ? p->GetSceneObject().activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = activeSelf_ && parentActive;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) scene_.RefreshComponent(components_[i].get());
  }
  // A hook may move children in or out; one moved out has been refreshed by its new parent,
  // one moved in by this one's SetParent.
  std::vector<Transform*> children;
  children.reserve(transform_.ChildCount());
  for (std::size_t i = 0; i < transform_.ChildCount(); ++i) children.push_back(&transform_.GetChild(i));
  for (Transform* child : children)
    if (child->Parent() == &transform_) child->GetSceneObject().RefreshActive(activeInHierarchy_);
}

Engine& SceneObject::GetEngine() const { return scene_.GetEngine(); }

void SceneObject::Attach(std::unique_ptr<Component> component, std::uint8_t hooks) {
  Component* c = component.get();
  c->sceneObject_ = this;
  c->hooks_ = hooks;
  components_.push_back(std::move(component));
  ++componentsVersion_;
  scene_.Register(c);
  scene_.RefreshComponent(c);
}

}  // namespace vigil
