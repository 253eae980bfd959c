// The hookshot's per-frame work in flight and the wave rope's layout, with the allocation
// count of a steady frame.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "platform/core/log.h"
#include "platform/package/package_fixture.h"
#include "platform/physics/character_controller.h"
#include "platform/render/line_renderer.h"
#include "traversal/rope/ax_rope.h"
#include "traversal/rope/ropebehaviour.h"
#include "world/building_colliderchk.h"

namespace vigil::testing_package {
namespace {

// One flight frame of the hookshot: the move on the character controller plus the latched
// rope button's camera ray, which finds the building already hooked. The character is put
// back after each frame so the flight never ends.
void BM_HookshotFlightFrame(benchmark::State& state) {
  Log::SetStderrEnabled(false);  // the throw's progress lines
  PackageWorld w;
  w.Ground();
  SceneObject& tower = w.Box("Tower", {0.0f, 20.0f, 300.5f}, {60.0f, 40.0f, 1.0f}, "FreeClimb");
  tower.AddComponent<BuildingColliderchk>();
  SceneObject& p = w.Player();
  p.AddComponent<CharacterController>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f)).SetEnabled(false);
  SceneObject& cam = w.scene().CreateSceneObject("HookCamera");
  cam.GetTransform().SetPosition({0.0f, 3.0f, 0.0f});
  auto& rope = p.AddComponent<Ropebehaviour>();
  rope.playerCamera = &cam;
  SceneObject& hook = w.scene().CreateSceneObject("HookLine", &p);
  rope.hookshot = &hook;
  w.Run(0.2);
  rope.Ropebtn();
  w.engine.RunFrame();
  w.Run(0.8);  // thrown and flying
  if (rope.state != Ropebehaviour::State::HookshotFlyingPlayer) state.SkipWithError("not flying");
  const Vec3 start = w.PlayerPosition();
  for (int i = 0; i < 100; ++i) {
    rope.Update();
    p.GetTransform().SetPosition(start);
  }
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    rope.Update();
    p.GetTransform().SetPosition(start);
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(scope.count()) / static_cast<double>(frames) : 0.0;
  state.counters["flying"] = rope.state == Ropebehaviour::State::HookshotFlyingPlayer ? 1.0 : 0.0;
}
BENCHMARK(BM_HookshotFlightFrame)->Unit(benchmark::kMicrosecond);

// One frame of a throw's layout: every point of a 10 m rope at the given resolution.
void BM_WaveRopeLayout(benchmark::State& state) {
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  SceneObject& hand = engine.GetScene().CreateSceneObject("Hand");
  SceneObject& ropeObject = engine.GetScene().CreateSceneObject("WaveRope");
  LineRenderer& line = ropeObject.AddComponent<LineRenderer>();
  auto& rope = ropeObject.AddComponent<axRope>();
  rope.ropeResolution = static_cast<axRope::RESOLUTION>(state.range(0));
  rope.SetThrowTransform(&hand);
  engine.RunFrame();
  rope.ThrowRope({0.0f, 0.0f, 10.0f}, {});
  float percent = 0.3f;
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    rope.SetPoint(percent);
    rope.currentRopePosition = hand.GetTransform().Position();  // keep the tip in flight
    benchmark::DoNotOptimize(line.Positions().data());
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(scope.count()) / static_cast<double>(frames) : 0.0;
  state.counters["points"] = line.PositionCount();
}
BENCHMARK(BM_WaveRopeLayout)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::testing_package
