// A flying frame with its physics step, and one wind search and push.
#include <benchmark/benchmark.h>

#include <cmath>

#include "alloc_counter.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "character/ax_time.h"
#include "platform/animation/animator.h"
#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"
#include "platform/physics/sphere_collider.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/forces/ax_wind_force.h"

namespace vigil::testing_package {
namespace {

// The player cruises in a wide circle 20 m over the street (camera turning slowly), holding
// the stick forward: steering, animator feed, stamina, turning and the velocity each step.
// Arg: 0 cruising, 1 sprinting (the motor's sprint drain, the banked turn, the laid capsule).
void BM_FlyingFrame(benchmark::State& state) {
  PackageWorld w;
  axTime::Bind(&w.engine.GetTime());
  w.Ground();
  w.Box("Wall", {0.0f, 2.0f, 40.0f}, {20.0f, 4.0f, 1.0f});
  SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>(Vec3(0.0f, 20.0f, 0.0f));
  p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
  p.AddComponent<Ragdoll>();
  auto& fly = p.AddComponent<axFreeFlyingShooter>();
  SceneObject& windObject = w.scene().CreateSceneObject("Wind", &p);
  auto& wind = windObject.AddComponent<axWindForce>();
  for (Handle<SceneObject>* slot :
       {&wind.onGroundVfx, &wind.onAirVfx, &wind.LeftVfx, &wind.RightVfx, &wind.Parachute, &wind.Jet})
    *slot = &w.scene().CreateSceneObject("Fx", &windObject);
  w.motor->staminaRecovery = 1000.0f;  // never out of breath, however long it runs
  w.motor->sprintStamina = 0.0f;
  for (int i = 0; i < 10; ++i) w.engine.Step(0.02);
  w.Play("0 tap Z");
  for (int i = 0; i < 3; ++i) w.engine.Step(0.02);
  w.Play("0 down W\n0 axis Mouse X 0.3");
  const bool sprint = state.range(0) != 0;
  if (sprint) w.Play("0.1 tap LeftShift");
  // Warm up: every buffer reaches its steady size, the animator settles into its states.
  for (int i = 0; i < 400; ++i) w.engine.Step(0.02);
  if (!fly.IsOnAction() || w.motor->isSprinting != sprint) state.SkipWithError("not flying as asked");
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    w.engine.Step(0.02);  // exactly one physics step and one frame
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(scope.count()) / static_cast<double>(frames) : 0.0;
  state.counters["flying"] = fly.IsOnAction() ? 1.0 : 0.0;
  state.counters["speed"] = fly.currentMoveSpeed;
  state.counters["y"] = w.PlayerPosition().y;
  axTime::Bind(nullptr);
}
BENCHMARK(BM_FlyingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One search of the sphere and one push of every target found: 15 loose crates around the
// emitter (10 pushed, as the default limit says).
void BM_WindSearchAndPush(benchmark::State& state) {
  PackageWorld w;
  w.Ground();
  SceneObject& emitter = w.scene().CreateSceneObject("Wind");
  emitter.GetTransform().SetPosition(Vec3(0.0f, 0.5f, 0.0f));
  auto& wind = emitter.AddComponent<axWindForce>();
  for (int i = 0; i < 15; ++i) {
    const float a = static_cast<float>(i) * 2.0f * math::kPi / 15.0f;
    SceneObject& go = w.scene().CreateSceneObject("Crate");
    go.GetTransform().SetPosition(Vec3(std::cos(a) * 1.3f, 0.5f, std::sin(a) * 1.3f));
    go.AddComponent<SphereCollider>(0.2f);
    go.AddComponent<Rigidbody>().mass = 1e6f;  // heavy: the pushes barely move them between runs
    go.AddComponent<axWindForceTarget>();
  }
  for (int i = 0; i < 5; ++i) w.engine.Step(0.02);
  if (!wind.FindWindStormTargets() || wind.forceTargetList.size() != 10u) state.SkipWithError("targets not found");
  bench::AllocationScope scope;
  std::uint64_t runs = 0;
  for (auto _ : state) {
    if (wind.FindWindStormTargets()) wind.ApplyForce();
    ++runs;
  }
  state.counters["allocs_per_push"] = runs ? static_cast<double>(scope.count()) / static_cast<double>(runs) : 0.0;
  state.counters["pushed"] = static_cast<double>(wind.forceTargetList.size());
}
BENCHMARK(BM_WindSearchAndPush)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::testing_package
