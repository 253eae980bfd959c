#pragma once
// A scene object: name, tag, layer (0..31), own active flag and the effective one (all
// ancestors active), a transform, and the components it owns.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/transform.h"

namespace vigil {

class Engine;
class Scene;

namespace detail {
void PushCurrentEngine(Engine& engine, const void* owner);
void PopCurrentEngine(const void* owner);
// While a component is made and attached, its engine is the current one (Engine::Current),
// so what its constructor and Awake register goes to that engine.
class CurrentEngineGuard {
 public:
  explicit CurrentEngineGuard(Engine& engine) { PushCurrentEngine(engine, this); }
  ~CurrentEngineGuard() { PopCurrentEngine(this); }
  CurrentEngineGuard(const CurrentEngineGuard&) = delete;
  CurrentEngineGuard& operator=(const CurrentEngineGuard&) = delete;
};
}  // namespace detail

class SceneObject final : public Object {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  void SetLayer(int layer);

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // True once Destroy was called, until it takes effect at the end of the frame.
  bool IsBeingDestroyed() const { return destroying_; }
  bool IsPersistent() const;

  Transform& GetTransform() { return transform_; }
  const Transform& GetTransform() const { return transform_; }
  Scene& GetScene() const { return scene_; }
  Engine& GetEngine() const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
    const detail::CurrentEngineGuard current(GetEngine());
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned), detail::HookFlagsOf<T>());
    return ref;
  }

  // Returns the first match in the order of attachment, or null. The dynamic_cast lets T be a base
  // class as well.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Appends to out, so results from several objects can be collected in one vector.
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (!c->destroying_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  // Depth first through children; inactive objects only with includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    // An inactive object cuts off its whole branch, which loses nothing, as its descendants are
    // inactive too.
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (std::size_t i = 0; i < transform_.ChildCount(); ++i)
      if (T* t = transform_.GetChild(i).GetSceneObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (std::size_t i = 0; i < transform_.ChildCount(); ++i)
      transform_.GetChild(i).GetSceneObject().GetComponentsInChildren<T>(out, includeInactive);
  }
  // Starts with this object, so its own component wins over an ancestor's. Inactive objects are
  // searched as well.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->Parent())
      if (T* c = t->GetSceneObject().GetComponent<T>()) return c;
    return nullptr;
  }
  // Unlike the lookups, this still includes components that are marked for destruction.
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Grows whenever a component joins or leaves the list, so a cached scan knows it is stale.
  std::uint64_t ComponentsVersion() const { return componentsVersion_; }

 private:
  friend class Scene;
  friend class Transform;
  void Attach(std::unique_ptr<Component> component, std::uint8_t hooks);
  void OnParentChanged();
  void RefreshActive(bool parentActive);

  Scene& scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  // True suits a new object without a parent; setting a parent recomputes it.
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  // Counts only on a root, since IsPersistent climbs to the topmost object.
  bool persistent_ = false;
  // Declared before components_, so it is destroyed after them and still exists while their
  // destructors run.
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  // Changes when a component is attached or erased, not when it is marked, so a cached scan can
  // still hold one that is being destroyed.
  std::uint64_t componentsVersion_ = 0;
};

}  // namespace vigil
