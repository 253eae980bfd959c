#pragma once
// The engine: time, the scene world, the registered scenes and the loader, the systems of
// the other platform kinds (physics, input, network, rendering), and the frame loop.
//
// One frame, in this order:
//   1. as many fixed physics steps as the accumulated scaled time allows (capped by the
//      maximum frame interval); each step: Start of new components, FixedUpdate hooks, the
//      physics world step, that step's trigger/collision callbacks, routines waiting for it;
//   2. systems' frame begin (input sampled for the frame, network polled);
//   3. Start of new components, then Update hooks;
//   4. timed destructions, named delayed calls, then routines whose wait is over;
//   5. LateUpdate hooks; destructions requested so far take effect;
//   6. a requested scene load replaces the scene (persistent objects stay);
//   7. rendering, then end-of-frame waits; destructions requested by them take effect.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"

namespace vigil {

class Engine;

// Another platform kind plugged into the frame loop.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void OnPhysicsStep(float /*step*/) {}
  virtual void OnPhysicsCallbacks() {}
  virtual void OnFrameBegin() {}
  virtual void OnRender() {}
  // Before the objects of the old scene are destroyed by a load.
  virtual void OnSceneUnloading() {}
};

using SceneBuilder = std::function<void(Scene&)>;

struct EngineOptions {
  std::uint64_t seed = 1;
  float fixedStep = 0.02f;
};

enum class FramePhase { Idle, Physics, Input, Update, Routines, LateUpdate, SceneLoad, Render };

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Time& GetTime() { return time_; }
  const Time& GetTime() const { return time_; }
  Scene& GetScene() { return *scene_; }
  Random& GetRandom() { return random_; }

  // Scenes
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  // Requests a load; it takes effect at step 6 of this frame. Unknown names log an error.
  bool LoadScene(std::string_view name);
  // Replaces the scene now, between frames (start-up, tests). Called from inside a frame it
  // acts as LoadScene: the scene's code is still running.
  bool LoadSceneImmediately(std::string_view name);
  bool IsSceneLoadPending() const { return !pendingScene_.empty(); }
  const std::string& ActiveSceneName() const { return scene_->Name(); }
  Event<const std::string&> sceneLoaded;

  // Systems (owned by the engine; called in the order they were added).
  template <class T, class... Args>
  T& AddSystem(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    systems_.push_back(std::move(owned));
    return ref;
  }
  template <class T>
  T* GetSystem() const {
    for (const auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // What the engine keeps for the game, one object per type, made on first use: the component
  // registry, the last load failure, the one running instance a class keeps (Instance). Kept
  // here rather than in statics, so two engines in one process never share them.
  template <class T>
  T& Keep() {
    std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }
  template <class T>
  Handle<T>& Instance() {
    return Keep<Handle<T>>();
  }

  // The engine meant by code that has none at hand (a class's static Instance): the one whose
  // frame, scene load or component creation is under way on this thread, else the innermost
  // EngineScope's, else the first live engine (the one a run or a test fixture made first; an
  // engine made later, say for a restart, does not take over). Null when there is none. Kept
  // per thread: an engine is made, run and ended on one thread.
  static Engine* Current();

  // Frames
  void Step(double unscaledInterval);
  void RunFrame() { Step(clock_->NextFrameInterval()); }
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
  }
  // Runs frames until `seconds` of scaled game time have passed (at least one frame).
  void RunFor(double seconds);
  void SetClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }
  Clock& GetClock() { return *clock_; }

  std::uint64_t PhysicsStepCount() const { return physicsSteps_; }
  int LastFramePhysicsSteps() const { return lastFrameSteps_; }
  FramePhase Phase() const { return phase_; }

  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

 private:
  void ApplySceneLoad(const std::string& name);

  Time time_;
  Random random_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> kept_;
  // Systems outlive the scene: components talk to them while being destroyed.
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Clock> clock_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::string pendingScene_;
  double accumulator_ = 0.0;
  std::uint64_t physicsSteps_ = 0;
  int lastFrameSteps_ = 0;
  FramePhase phase_ = FramePhase::Idle;
  bool quitRequested_ = false;
};

// Makes an engine the current one (Engine::Current) for a scope: a binding of the static
// facades, a frame, a scene load. Scopes nest and should end in reverse order.
class EngineScope {
 public:
  explicit EngineScope(Engine& engine);
  ~EngineScope();
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

  Engine& GetEngine() const { return engine_; }
  // Whether this is the innermost open scope among those marked as bindings.
  bool InnermostBinding() const;
  // The engine of the innermost open binding scope on this thread, or null.
  static Engine* CurrentBinding();
  // Marks this scope as a binding (what CurrentBinding reports), not a passing frame.
  void MarkBinding();

 private:
  Engine& engine_;
};

}  // namespace vigil
