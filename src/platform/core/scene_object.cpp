#include "platform/core/scene_object.h"

#include <array>
#include <atomic>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace vigil {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() { MarkDead(); }

namespace {
std::atomic<std::uint64_t> layerChanges{0};
}  // namespace

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("Layer " + std::to_string(layer) + " of '" + name_ + "' is outside 0..31");
    return;
  }
  if (layer_ != layer) layerChanges.fetch_add(1, std::memory_order_relaxed);
  layer_ = layer;
}

std::uint64_t SceneObject::LayerChanges() { return layerChanges.load(std::memory_order_relaxed); }

bool SceneObject::IsPersistent() const {
  const Transform* p = transform_.Parent();
  return p ? p->GetSceneObject().IsPersistent() : persistent_;
}

// Under an inactive parent, SetActive(true) changes only activeSelf_; the effective flag stays
// false until the parent becomes active.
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
  // Most objects have a few dozen children at most (the on-screen controls have about 30):
  // those go on the stack, so switching an effect or the controls in the middle of play
  // allocates nothing.
  const std::size_t n = transform_.ChildCount();
  if (n == 0) return;
  constexpr std::size_t kOnStack = 64;
  std::array<Transform*, kOnStack> few{};
  std::vector<Transform*> many;
  if (n > kOnStack) many.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (n > kOnStack) many.push_back(&transform_.GetChild(i));
    else few[i] = &transform_.GetChild(i);
  }
  Transform* const* children = n > kOnStack ? many.data() : few.data();
  for (std::size_t i = 0; i < n; ++i)
    if (children[i]->Parent() == &transform_) children[i]->GetSceneObject().RefreshActive(activeInHierarchy_);
}

Engine& SceneObject::GetEngine() const { return scene_.GetEngine(); }

void SceneObject::Attach(std::unique_ptr<Component> component, std::uint8_t hooks) {
  Component* c = component.get();
  c->sceneObject_ = this;
  c->hooks_ = hooks;
  // The owner link and list entry come before RefreshComponent, which reads the link and may call
  // Awake, where the component can already look itself up.
  components_.push_back(std::move(component));
  ++componentsVersion_;
  scene_.Register(c);
  scene_.RefreshComponent(c);
}

}  // namespace vigil
