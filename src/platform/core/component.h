#pragma once
// A component sits on a scene object and gets the lifecycle hooks:
//   Awake (once, when its object is first active) -> OnEnable -> Start (once, before its first
//   physics step or frame hook) -> FixedUpdate / Update / LateUpdate while enabled and its
//   object is active in the hierarchy -> OnDisable -> OnDestroy (end of the frame).
// Only the hooks a class overrides are dispatched; see Scene.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace vigil {

class Collider;    // physics kind
struct Collision;  // physics kind
class Engine;
class SceneObject;
class Scene;
class Time;
class Transform;

enum HookFlags : std::uint8_t {
  kHookFixedUpdate = 1 << 0,
  kHookUpdate = 1 << 1,
  kHookLateUpdate = 1 << 2,
};

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  // Lifecycle hooks; public so that the scene can tell which ones a class overrides.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics callbacks, delivered between physics steps to active, enabled components.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}

  SceneObject& GetSceneObject() const { return *sceneObject_; }
  Transform& GetTransform() const;
  Scene& GetScene() const;
  Engine& GetEngine() const;
  const Time& GetTime() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const { return activeAndEnabled_; }
  bool Started() const { return started_; }

  // Named delayed calls, counted in scaled game time. They stay scheduled while the
  // component is disabled and go when it is destroyed.
  void Invoke(std::string_view name, double delay, std::function<void()> fn);
  void InvokeRepeating(std::string_view name, double delay, double rate, std::function<void()> fn);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;
  bool IsInvoking() const;

  // Routines belong to this component: they stop when it is disabled, its object becomes
  // inactive, or it is destroyed. Starting one on an inactive component logs an error.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineHandle handle) const;

  // Destruction takes effect at the end of the frame (or after `delay` s of game time).
  void Destroy(SceneObject& object, double delay = 0.0) const;
  void Destroy(Component& component, double delay = 0.0) const;

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* sceneObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool activeAndEnabled_ = false;
  bool destroying_ = false;
  bool startQueued_ = false;
  bool dispatchable_ = false;  // active, enabled, started, not being destroyed
  bool farewellDone_ = false;  // its OnDisable/OnDestroy have run
  std::uint8_t hooks_ = 0;
};

namespace detail {
template <class T>
constexpr std::uint8_t HookFlagsOf() {
  std::uint8_t f = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) f |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) f |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) f |= kHookLateUpdate;
  return f;
}
}  // namespace detail

}  // namespace vigil
