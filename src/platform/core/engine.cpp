#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace vigil {

namespace {
// The engines this thread is in, innermost last: each live engine from its construction
// (owner null), and each open scope or component creation. Per thread, so engines on two
// threads never see each other.
struct CurrentEntry {
  Engine* engine;
  const void* owner;
  bool binding;
};
thread_local std::vector<CurrentEntry> currentStack;

std::vector<CurrentEntry>::reverse_iterator EntryOf(const void* owner) {
  return std::find_if(currentStack.rbegin(), currentStack.rend(),
                      [owner](const CurrentEntry& e) { return e.owner == owner; });
}
}  // namespace

namespace detail {
void PushCurrentEngine(Engine& engine, const void* owner) { currentStack.push_back({&engine, owner, false}); }
void PopCurrentEngine(const void* owner) {
  // Its own entry, wherever it is: one that ends out of turn takes nothing else along.
  if (auto it = EntryOf(owner); it != currentStack.rend()) currentStack.erase(std::next(it).base());
}
}  // namespace detail

Engine* Engine::Current() {
  for (auto it = currentStack.rbegin(); it != currentStack.rend(); ++it)
    if (it->owner) return it->engine;
  return currentStack.empty() ? nullptr : currentStack.front().engine;
}

EngineScope::EngineScope(Engine& engine) : engine_(engine) { detail::PushCurrentEngine(engine, this); }
EngineScope::~EngineScope() { detail::PopCurrentEngine(this); }

void EngineScope::MarkBinding() {
  if (auto it = EntryOf(this); it != currentStack.rend()) it->binding = true;
}

bool EngineScope::InnermostBinding() const {
  for (auto it = currentStack.rbegin(); it != currentStack.rend(); ++it)
    if (it->binding) return it->owner == this;
  return false;
}

Engine* EngineScope::CurrentBinding() {
  for (auto it = currentStack.rbegin(); it != currentStack.rend(); ++it)
    if (it->binding) return it->engine;
  return nullptr;
}

Engine::Engine(EngineOptions options) : random_(options.seed), clock_(std::make_unique<SimulatedClock>(1.0 / 60.0)) {
  currentStack.push_back({this, nullptr, false});
  time_.SetFixedDeltaTime(options.fixedStep);
  const EngineScope current(*this);
  scene_ = std::make_unique<Scene>(*this);
}

Engine::~Engine() {
  {
    // Components go first (their hooks may still reach systems), then the systems. What they
    // ask of the current engine is about this one.
    const EngineScope current(*this);
    scene_.reset();
    systems_.clear();
  }
  std::erase_if(currentStack, [this](const CurrentEntry& e) { return e.engine == this; });
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

bool Engine::HasScene(std::string_view name) const { return builders_.find(name) != builders_.end(); }

bool Engine::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been registered");
    return false;
  }
  pendingScene_ = std::string(name);
  return true;
}

bool Engine::LoadSceneImmediately(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been registered");
    return false;
  }
  // Inside a frame this is one of the scene's own hooks or callbacks: replacing the scene
  // would free what the caller, and whoever called it, still stands on. The load waits for
  // the frame's load point instead.
  if (phase_ != FramePhase::Idle) return LoadScene(name);
  pendingScene_.clear();
  const EngineScope current(*this);
  ApplySceneLoad(std::string(name));
  phase_ = FramePhase::Idle;
  return true;
}

void Engine::ApplySceneLoad(const std::string& name) {
  phase_ = FramePhase::SceneLoad;
  for (auto& s : systems_) s->OnSceneUnloading();
  scene_->UnloadNonPersistent();
  scene_->name_ = name;
  auto it = builders_.find(name);
  if (it != builders_.end()) it->second(*scene_);
  sceneLoaded.Invoke(name);
}

void Engine::Step(double unscaledInterval) {
  const EngineScope current(*this);
  if (!std::isfinite(unscaledInterval) || unscaledInterval < 0.0) unscaledInterval = 0.0;
  Time& t = time_;
  t.unscaledDeltaTime_ = static_cast<float>(unscaledInterval);
  t.unscaledTime_ += unscaledInterval;
  const double counted = std::min<double>(unscaledInterval, t.maximumDeltaTime_);
  t.deltaTime_ = static_cast<float>(counted * t.timeScale_);
  t.smoothDeltaTime_ =
      t.frameCount_ == 0 ? t.deltaTime_ : t.smoothDeltaTime_ + (t.deltaTime_ - t.smoothDeltaTime_) * 0.2f;
  t.time_ += counted * t.timeScale_;
  ++t.frameCount_;
  Scene& scene = *scene_;

  // 1. physics steps
  phase_ = FramePhase::Physics;
  scene.FlushStarts();
  const double step = t.fixedDeltaTime_;
  const int maxSteps = static_cast<int>(std::ceil(t.maximumDeltaTime_ / step)) + 1;
  accumulator_ += counted * t.timeScale_;
  int steps = 0;
  while (accumulator_ + 1e-9 >= step && steps < maxSteps) {
    accumulator_ -= step;
    t.fixedTime_ += step;
    t.inFixedStep_ = true;
    scene.FlushStarts();
    scene.DispatchFixedUpdate();
    for (auto& s : systems_) s->OnPhysicsStep(static_cast<float>(step));
    for (auto& s : systems_) s->OnPhysicsCallbacks();
    ++physicsSteps_;
    scene.Routines().ResumePhysicsWaits(physicsSteps_);
    t.inFixedStep_ = false;
    ++steps;
  }
  if (steps == maxSteps) accumulator_ = std::min(accumulator_, step);  // drop the backlog
  if (accumulator_ < 0.0) accumulator_ = 0.0;
  lastFrameSteps_ = steps;

  // 2. input and other per-frame sampling
  phase_ = FramePhase::Input;
  for (auto& s : systems_) s->OnFrameBegin();

  // 3. per-frame hooks
  phase_ = FramePhase::Update;
  scene.FlushStarts();
  scene.DispatchUpdate();

  // 4. timed destructions, delayed calls, routines
  phase_ = FramePhase::Routines;
  scene.ProcessTimedDestroys();
  scene.Delayed().Run();
  scene.Routines().ResumeFrameWaits();

  // 5. after-update hooks
  phase_ = FramePhase::LateUpdate;
  scene.DispatchLateUpdate();
  scene.ProcessDestroyQueue();

  // 6. scene load
  if (!pendingScene_.empty()) {
    std::string name;
    name.swap(pendingScene_);
    ApplySceneLoad(name);
  }

  // 7. render, end of frame
  phase_ = FramePhase::Render;
  for (auto& s : systems_) s->OnRender();
  scene_->Routines().ResumeEndOfFrameWaits();
  scene_->ProcessDestroyQueue();
  phase_ = FramePhase::Idle;
}

void Engine::RunFor(double seconds) {
  const double end = time_.FrameTime() + seconds - 1e-9;
  do {
    RunFrame();
    // At time scale 0 game time stands still: one frame and back to the caller.
  } while (time_.FrameTime() < end && time_.TimeScale() > 0.0f);
}

}  // namespace vigil
