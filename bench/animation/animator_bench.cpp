// One animator update: the player's controller (two layers, rig, root motion, events) with a
// cross-fade running on both layers in every measured update, and state behaviours and
// event receivers attached. Reports heap allocations per update, which must be 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "platform/animation/animator.h"
#include "platform/core/core.h"

namespace vigil {
namespace {

struct CountingBehaviour : StateMachineBehaviour {
  int updates = 0;
  void OnStateUpdate(Animator&, const AnimatorStateInfo&, int, AnimatorControllerPlayable&) override { ++updates; }
};

struct Receiver : Component, AnimatorMoveReceiver {
  Vec3 moved{0.0f};
  void OnAnimatorMove() override { moved += GetSceneObject().GetComponent<Animator>()->DeltaPosition(); }
};

struct Rig {
  Engine engine;
  Animator* animator = nullptr;
  int events = 0;
  bool toRun = true;
  bool toThrow = true;

  Rig() {
    auto controller = AnimatorController::LoadAsset("player");
    if (!controller) return;
    SceneObject& player = engine.GetScene().CreateSceneObject("Player");
    animator = &player.AddComponent<Animator>(controller);
    Receiver& receiver = player.AddComponent<Receiver>();
    animator->AddBehaviour<CountingBehaviour>("Walk");
    animator->AddBehaviour<CountingBehaviour>("Run");
    animator->AddBehaviour<CountingBehaviour>("GrapplingRopeThrow");
    animator->RegisterEvent("ThrowRope", receiver, [this] { ++events; });
    animator->RegisterEvent("ReadyToGrappleRope", receiver, [this] { ++events; });
    animator->SetFloat("InputMagnitude", 0.3f);
    for (int i = 0; i < 60; ++i) Step();
  }
  // One update with blends kept running: a new cross-fade starts whenever one ends.
  void Step() {
    if (!animator->IsInTransition(0)) {
      animator->CrossFadeInFixedTime(toRun ? "Run" : "Walk", 0.5f);
      toRun = !toRun;
    }
    if (!animator->IsInTransition(1)) {
      animator->CrossFadeInFixedTime(toThrow ? "GrapplingRopeThrow" : "GrapplingRopeAim", 0.3f, 1);
      toThrow = !toThrow;
    }
    animator->SetFloat(Animator::StringToHash("HorizontalInput"), 0.5f, 0.1f, 1.0f / 60.0f);
    animator->Advance(1.0f / 60.0f);
  }
};

void BM_AnimatorUpdateTwoLayersInTransition(benchmark::State& state) {
  Rig rig;
  if (!rig.animator) {
    state.SkipWithError("player controller did not load");
    return;
  }
  std::uint64_t allocs = 0;
  std::int64_t updates = 0;
  std::int64_t inTransition = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    rig.Step();
    allocs += scope.count();
    ++updates;
    inTransition += rig.animator->IsInTransition(0) && rig.animator->IsInTransition(1);
  }
  state.counters["allocs_per_update"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(updates));
  state.counters["both_layers_blending"] =
      benchmark::Counter(static_cast<double>(inTransition) / static_cast<double>(updates));
  benchmark::DoNotOptimize(rig.events);
}
BENCHMARK(BM_AnimatorUpdateTwoLayersInTransition)->Unit(benchmark::kMicrosecond);

// The same animator driven by the engine's frame loop (its per-frame hook), for the cost in
// context: one frame of a scene holding just the player.
void BM_FrameWithPlayerAnimator(benchmark::State& state) {
  Rig rig;
  if (!rig.animator) {
    state.SkipWithError("player controller did not load");
    return;
  }
  rig.engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  rig.engine.RunFrames(10);
  std::uint64_t allocs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    if (!rig.animator->IsInTransition(0)) {
      rig.animator->CrossFadeInFixedTime(rig.toRun ? "Run" : "Walk", 0.5f);
      rig.toRun = !rig.toRun;
    }
    rig.engine.RunFrame();
    allocs += scope.count();
    ++frames;
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
}
BENCHMARK(BM_FrameWithPlayerAnimator)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil
