// The rope's drawing at full quality, and whole swings frame by frame with an allocation
// count: after the first swing has grown every buffer, no frame of a swing allocates.
#include <algorithm>

#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/input/input_source.h"
#include "platform/input/input_system.h"
#include "platform/render/line_renderer.h"
#include "rope_fixture.h"
#include "traversal/rope/ax_spring_rope.h"

namespace vigil::testing_rope {
namespace {

// Presses keys from the benchmark's own frame count, allocating nothing.
class KeySource final : public InputSource {
 public:
  void Press(KeyCode key) { pending_ = key; }
  void Pump(const InputFrameInfo&, InputSink& sink) override {
    if (held_ != KeyCode::None) sink.Key(held_, false);
    held_ = pending_;
    if (held_ != KeyCode::None) sink.Key(held_, true);
    pending_ = KeyCode::None;
  }

 private:
  KeyCode pending_ = KeyCode::None;
  KeyCode held_ = KeyCode::None;
};

// One drawing of a thrown rope (quality 500: 501 points) while the spring still waves.
void BM_SpringRopeDraw(benchmark::State& state) {
  Engine engine;
  SceneObject& hand = engine.GetScene().CreateSceneObject("Hand");
  SceneObject& ropeObject = engine.GetScene().CreateSceneObject("Rope");
  ropeObject.AddComponent<LineRenderer>();
  auto& rope = ropeObject.AddComponent<axSpringRope>();
  rope.quality = static_cast<int>(state.range(0));
  rope.SetThrowTransform(&hand.GetTransform());
  engine.RunFrame();
  rope.Throw({3.0f, 8.0f, 15.0f});
  rope.Draw(1.0f / 60.0f);
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    // Keep the wave alive and the free end moving, as in the first second of a throw.
    if (frames % 120 == 0) rope.spring->SetVelocity(60.0f);
    rope.Draw(1.0f / 60.0f);
    benchmark::DoNotOptimize(rope.GetPosition(250));
    ++frames;
  }
  // Read before the counters below, whose map nodes are allocations too.
  const std::uint64_t allocations = scope.count();
  state.counters["points"] = rope.PositionCount();
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_SpringRopeDraw)->Arg(500)->Unit(benchmark::kMicrosecond);

// Whole swings at 50 frames per second (one physics step a frame): aim, throw, the throw
// animation's events, the pull, the finish, the fall back to the street. Each iteration is
// one frame; the counters report the largest allocation count of any frame after the
// warm-up swing, and the swings completed. Arg 1 keeps the capsule's shape (lockCapsule):
// the crouch pose of the pull otherwise reshapes the physics capsule as the pull starts and
// ends, which the physics world pays for with a new collision shape.
void BM_SwingFrame(benchmark::State& state) {
  RopeWorld r;
  r.Build();
  r.cc->lockCapsule = state.range(0) != 0;
  r.w.Box("Wall", {0.0f, 0.8f, 15.5f}, {10.0f, 1.6f, 1.0f});
  axGrapplingRope& rope = *r.rope;
  KeySource& keys = r.w.input->AddSource<KeySource>();
  int swings = 0;
  rope.OnFinishAction.AddListener([&] { ++swings; });
  // One swing's script: frame numbers at 50 Hz.
  constexpr int kSwingFrames = 250;
  int frameInSwing = 0;
  auto frame = [&] {
    if (frameInSwing == 0) {
      r.w.Teleport({0.0f, 0.0f, 0.0f});
      r.w.camera->mouseX = 0.0f;
      r.w.camera->mouseY = 0.0f;
    }
    if (frameInSwing == 10) keys.Press(KeyCode::T);
    if (frameInSwing == 30) keys.Press(KeyCode::Mouse0);
    r.w.engine.Step(0.02);
    frameInSwing = (frameInSwing + 1) % kSwingFrames;
  };
  for (int i = 0; i < kSwingFrames; ++i) frame();  // warm-up swing
  const int warm = swings;
  std::uint64_t worst = 0, total = 0, frames = 0;
  for (auto _ : state) {
    bench::AllocationScope scope;
    frame();
    const std::uint64_t n = scope.count();
    worst = std::max(worst, n);
    total += n;
    ++frames;
  }
  state.counters["max_allocs_in_a_frame"] = static_cast<double>(worst);
  state.counters["allocs_total"] = static_cast<double>(total);
  state.counters["swings"] = swings - warm;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_SwingFrame)->Arg(0)->Arg(1)->Iterations(2500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::testing_rope
