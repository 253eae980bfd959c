#pragma once
// The world of the running game: the objects of the loaded scene plus the persistent ones,
// the per-hook dispatch lists, delayed calls, routines and deferred destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace vigil {

class Engine;
class Time;

class DelayedCalls {
 public:
  explicit DelayedCalls(const Time& time) : time_(time) {}
  void Schedule(Component* owner, std::string_view name, double delay, double rate, std::function<void()> fn);
  void Cancel(const Component* owner, std::string_view name);
  void CancelAll(const Component* owner);
  bool IsPending(const Component* owner, std::string_view name) const;
  bool IsPending(const Component* owner) const;
  std::size_t PendingCount() const;
  // Fires every call whose time has come, earliest first, in the order they were scheduled.
  void Run();

 private:
  struct Entry {
    Component* owner;
    std::string name;
    double due;
    double rate;  // > 0 repeats
    std::function<void()> fn;
    std::uint64_t seq;
    bool cancelled;
  };
  void Compact();
  const Time& time_;
  std::vector<Entry> entries_;
  std::uint64_t nextSeq_ = 1;
  int running_ = 0;
};

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& GetEngine() const { return engine_; }
  // Name of the loaded scene ("" before the first load).
  const std::string& Name() const { return name_; }

  SceneObject& CreateSceneObject(std::string name, SceneObject* parent = nullptr);
  // Takes effect at the end of the frame, or after `delay` seconds of game time.
  void Destroy(SceneObject& object, double delay = 0.0);
  void Destroy(Component& component, double delay = 0.0);
  // The object (its root, with everything under it) survives scene loads.
  void DontDestroyOnLoad(SceneObject& object);

  // Lookups see objects active in the hierarchy and not being destroyed.
  SceneObject* Find(std::string_view name) const;
  SceneObject* FindWithTag(std::string_view tag) const;
  void FindSceneObjectsWithTag(std::string_view tag, std::vector<SceneObject*>& out) const;
  // Also finds inactive objects; for tests, dumps and content wiring.
  SceneObject* FindIncludingInactive(std::string_view name) const;

  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (o->destroying_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (o->destroying_ || (!includeInactive && !o->activeInHierarchy_)) continue;
      o->GetComponents<T>(out);
    }
  }

  const std::vector<std::unique_ptr<SceneObject>>& Objects() const { return objects_; }
  std::size_t ObjectCount() const { return objects_.size(); }
  // Changes whenever a component joins or leaves any object of the scene. Values are unique
  // across scenes, so a cache keyed by it never mistakes a new scene for an old one.
  std::uint64_t ComponentsVersion() const { return componentsVersion_; }
  // Components on the dispatch list of one per-frame or physics-step hook (for tests and
  // benchmarks: only the hooks a component overrides are listed).
  std::size_t DispatchListSize(HookFlags hook) const;
  RoutineScheduler& Routines() { return routines_; }
  DelayedCalls& Delayed() { return delayed_; }

  // Frame phases, called by the engine in its fixed order.
  void FlushStarts();
  void DispatchFixedUpdate() { Dispatch(fixedList_, &Component::FixedUpdate); }
  void DispatchUpdate() { Dispatch(updateList_, &Component::Update); }
  void DispatchLateUpdate() { Dispatch(lateList_, &Component::LateUpdate); }
  void ProcessTimedDestroys();
  void ProcessDestroyQueue();
  void UnloadNonPersistent();

 private:
  friend class Engine;
  friend class SceneObject;
  friend class Component;

  void Register(Component* c);
  void RefreshComponent(Component* c);
  void MarkDestroying(SceneObject& object);
  void MarkChildrenOfDying();
  void DestroyComponentNow(Component* c, bool sweepLater = false);
  void SweepFarewelled();
  static void UpdateDispatchable(Component* c);
  void Dispatch(std::vector<Component*>& list, void (Component::*hook)());
  void RemoveFromLists(Component* c);

  struct TimedDestroy {
    Handle<SceneObject> object;
    Handle<Component> component;
    double due;
  };

  Engine& engine_;
  std::string name_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Component*> fixedList_, updateList_, lateList_;
  std::vector<Component*> pendingStart_;
  std::vector<TimedDestroy> timedDestroys_;
  std::vector<Component*> componentsToDestroy_;
  bool objectsToDestroy_ = false;
  bool listsDirty_ = false;
  bool sweepPending_ = false;  // farewelled components still on the lists (SweepFarewelled)
  std::uint64_t componentsVersion_;
  RoutineScheduler routines_;
  DelayedCalls delayed_;
};

}  // namespace vigil
