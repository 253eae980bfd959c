// One frame of a scene with 1000 objects, each carrying a per-frame and a physics-step
// component doing trivial work, plus the cost of one hook dispatch per component.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "platform/core/core.h"

namespace vigil {
namespace {

struct PerFrame : Component {
  float acc = 0.0f;
  void Update() override { acc += GetTime().DeltaTime(); }
};
struct PerStep : Component {
  float acc = 0.0f;
  void FixedUpdate() override { acc += 1.0f; }
};

void BuildScene(Engine& engine, int objects) {
  for (int i = 0; i < objects; ++i) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Object");
    go.AddComponent<PerFrame>();
    go.AddComponent<PerStep>();
  }
}

// Frame interval equal to the fixed step: exactly one physics step per frame, so each frame
// dispatches 2000 hooks (1000 Update + 1000 FixedUpdate).
void BM_FrameOf1000Objects(benchmark::State& state) {
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(0.02));
  BuildScene(engine, 1000);
  engine.RunFrames(10);  // warm: starts done, lists settled
  std::uint64_t allocs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    engine.RunFrame();
    allocs += scope.count();
    ++frames;
  }
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
  state.counters["ns_per_component_hook"] = benchmark::Counter(
      2000.0 * static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOf1000Objects)->Unit(benchmark::kMicrosecond);

// Same frame with routines and delayed calls in flight, to show they allocate nothing once
// running: 100 routines waiting a frame each frame, 100 repeating delayed calls.
void BM_FrameWithRoutinesAndDelayedCalls(benchmark::State& state) {
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(0.02));
  BuildScene(engine, 1000);
  auto& host = engine.GetScene().CreateSceneObject("Host").AddComponent<PerFrame>();
  int ticks = 0;
  for (int i = 0; i < 100; ++i) {
    host.StartRoutine([](int& t) -> Routine {
      for (;;) {
        co_await NextFrame();
        ++t;
      }
    }(ticks));
    host.InvokeRepeating("Tick", 0.0, 0.02, [&ticks] { ++ticks; });
  }
  engine.RunFrames(10);
  std::uint64_t allocs = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    engine.RunFrame();
    allocs += scope.count();
    ++frames;
  }
  benchmark::DoNotOptimize(ticks);
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
}
BENCHMARK(BM_FrameWithRoutinesAndDelayedCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil
