// One player frame: input, motor, camera and animator feed, plus the physics step under it.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

// Args: ground (0: wide box, 1: 60 m box), path (0: back and forth, 1: circle). Either way
// the player keeps walking on open ground for as long as the benchmark runs: the wall and
// the edge of the small ground stay out of reach.
void BM_PlayerFrame(benchmark::State& state) {
  PackageWorld w;
  if (state.range(0) == 0) w.Ground();
  else w.Box("Ground", {0.0f, -0.5f, 0.0f}, {60.0f, 1.0f, 60.0f});
  w.Box("Wall", {0.0f, 2.0f, 40.0f}, {20.0f, 4.0f, 1.0f});
  w.Player<axThirdPersonController, axShooterMeleeInput>();
  const bool circle = state.range(1) != 0;
  w.Play(circle ? "0 down W\n0 axis Mouse X 0.2" : "0 down W");
  // Back and forth: every 3 s the camera swings round and the player turns to walk back
  // (about 15 m each way, between z = 0 and z = 15).
  constexpr std::uint64_t kLegFrames = 150;
  std::uint64_t step = 0;
  auto frame = [&] {
    if (!circle && step > 0 && step % kLegFrames == 0) w.camera->mouseX += 180.0f;
    w.engine.Step(0.02);  // exactly one physics step and one frame
    ++step;
  };
  // Warm up over two turns: every lazily grown buffer reaches its steady size.
  for (std::uint64_t i = 0; i < 2 * kLegFrames + 20; ++i) frame();
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(scope.count()) / static_cast<double>(frames) : 0.0;
  state.counters["speed"] = w.HorizontalSpeed();
  state.counters["z"] = w.PlayerPosition().z;
  state.counters["y"] = w.PlayerPosition().y;
}
BENCHMARK(BM_PlayerFrame)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {
// The same world with a bare capsule body: what the physics step alone costs.
void BM_PhysicsOnlyCapsule(benchmark::State& state) {
  PackageWorld w;
  w.Ground();
  w.Box("Wall", {0.0f, 2.0f, 40.0f}, {20.0f, 4.0f, 1.0f});
  SceneObject& go = w.scene().CreateSceneObject("Body");
  go.AddComponent<Rigidbody>().constraints = RigidbodyConstraints::FreezeRotation;
  go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
  Rigidbody& rb = *go.GetComponent<Rigidbody>();
  const bool moving = state.range(0) != 0;
  for (int i = 0; i < 120; ++i) w.engine.Step(0.02);
  for (auto _ : state) {
    if (moving) rb.SetVelocity({0.0f, rb.Velocity().y, 4.0f});
    w.engine.Step(0.02);
  }
}
BENCHMARK(BM_PhysicsOnlyCapsule)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace vigil::testing_package

namespace vigil::testing_package {
namespace {
// Scene queries the player frame makes, one at a time.
void BM_Query(benchmark::State& state) {
  PackageWorld w;
  w.Ground();
  w.Box("Wall", {0.0f, 2.0f, 40.0f}, {20.0f, 4.0f, 1.0f});
  w.engine.Step(0.02);
  RaycastHit hit;
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bool r = false;
    if (kind == 0) r = w.physics->Raycast({0, 0.3f, 0}, kVec3Down, hit, 10.0f, 1u);
    if (kind == 1) r = w.physics->SphereCast({0, 0.35f, 0}, 0.27f, kVec3Down, hit, 10.0f, 1u);
    if (kind == 2) r = w.physics->SphereCast({0, 1.4f, 0}, 0.2f, kVec3Back, hit, 2.5f, 1u);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Query)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace vigil::testing_package
