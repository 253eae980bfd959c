/*
 * Keeps an object's active state in step with its ancestors and hands its components to the scene.
 * SetActive and OnParentChanged both start from the parent's cached activeInHierarchy_, and
 * RefreshActive carries the result down the subtree.
 */
#include "platform/core/game_object.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace vigil {

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() { MarkDead(); }

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("Layer " + std::to_string(layer) + " of '" + name_ + "' is outside 0..31");
    return;
  }
  layer_ = layer;
}

bool GameObject::IsPersistent() const {
  const Transform* p = transform_.Parent();
  // Only the topmost ancestor's flag counts; one set on a child has no effect while it has a
  // parent.
  return p ? p->GetGameObject().IsPersistent() : persistent_;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  const Transform* p = transform_.Parent();
  RefreshActive(p ? p->GetGameObject().activeInHierarchy_ : true);
}

void GameObject::OnParentChanged() {
  const Transform* p = transform_.Parent();
  RefreshActive(p ? p->GetGameObject().activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
  // Switching an object on under an inactive parent gives true && false, so its components are not
  // refreshed until the parent becomes active.
  const bool now = activeSelf_ && parentActive;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    // Index loop: a hook may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) scene_.RefreshComponent(components_[i].get());
  }
  for (std::size_t i = 0; i < transform_.ChildCount(); ++i)
    transform_.GetChild(i).GetGameObject().RefreshActive(activeInHierarchy_);
}

void GameObject::Attach(std::unique_ptr<Component> component, std::uint8_t hooks) {
  Component* c = component.get();
  // Owner and hooks are filled in before the scene sees the component, because refreshing it can
  // run hooks that use them.
  c->gameObject_ = this;
  c->hooks_ = hooks;
  components_.push_back(std::move(component));
  scene_.Register(c);
  scene_.RefreshComponent(c);
}

}  // namespace vigil
