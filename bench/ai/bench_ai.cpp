// Enemy AI in a city block: the AI's own work per frame for 20 enemies (thinking, detection,
// steering, motor steps, root motion), a whole frame of that scene with its allocations, and
// one navmesh path across the block.
#include <benchmark/benchmark.h>

#include <chrono>

#include "alloc_counter.h"
#include "character/ax_control_ai.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "character/enemy_builder.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

using Clock = std::chrono::steady_clock;
// These two totals carry the result out of the AI hooks: TimedMelee adds to them, and
// BM_AIUpdate20Enemies resets and reads them. The seconds are cleared before each measured frame,
// the allocations only once after the warm-up, so the first is a per-frame time and the second a
// sum still to be divided by the frame count.
double g_aiSeconds = 0.0;
std::uint64_t g_aiAllocations = 0;

// The enemy with a stopwatch around every hook the AI owns.
class TimedMelee : public axControlAIMelee {
 public:
  void Update() override {
    // The qualified call runs the base hook directly; a plain Update() would dispatch back here
    // and recurse without end.
    Timed([this] { axControlAIMelee::Update(); });
  }
  void FixedUpdate() override {
    Timed([this] { axControlAIMelee::FixedUpdate(); });
  }
  void LateUpdate() override {
    Timed([this] { axControlAIMelee::LateUpdate(); });
  }
  void OnAnimatorMove() override {
    Timed([this] { axControlAIMelee::OnAnimatorMove(); });
  }

 private:
  // Spans add up, so a timed hook must not call another one, or the inner time would count twice.
  template <class F>
  static void Timed(F&& f) {
    // The counter is read before the clock starts and again after it stops, so the cost of
    // counting stays out of the time.
    const std::uint64_t a0 = bench::AllocationCount();
    const auto t0 = Clock::now();
    f();
    g_aiSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    g_aiAllocations += bench::AllocationCount() - a0;
  }
};

// A 3 x 3 grid of 20 m blocks with 10 m streets, on a 100 m square.
void CityBlock(PackageWorld& w) {
  w.Box("Ground", {0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f});
  // Centres at -30, 0 and 30 with sides of 20 leave streets from -20 to -10 and from 10 to 20,
  // plus a 10 m rim inside the ground's edge at 50.
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      w.Box("Building", {30.0f * static_cast<float>(i), 10.0f, 30.0f * static_cast<float>(j)}, {20.0f, 20.0f, 20.0f});
}

struct AIScene {
  PackageWorld w;
  std::vector<Enemy> enemies;
  AIScene() {
    CityBlock(w);
    // The bake follows CityBlock so that the ground and buildings already stand.
    w.engine.AddSystem<NavigationWorld>(w.engine).Bake();
    w.Player<axThirdPersonController, axShooterMeleeInput>({-45.0f, 0.0f, -45.0f});
    w.motor->Health().maxHealth = 1000000000;
    // Half patrol the streets round the middle block; half start near the player and fight.
    for (int k = 0; k < 20; ++k) {
      EnemySettings s;
      // Without this hook the enemies would carry no stopwatch and both totals would stay at zero.
      s.addController = [](SceneObject& go) -> axControlAICombat& { return go.AddComponent<TimedMelee>(); };
      const float f = static_cast<float>(k);
      if (k < 10) {
        // Patrollers stand 1.5 m apart in a row, from x = -22.5 for k = 0 to x = -9 for k = 9.
        s.position = {-15.0f + 3.0f * (f - 5.0f) * 0.5f, 0.0f, -15.0f};
        s.waypoints = {{-15.0f, 0.0f, -15.0f}, {15.0f, 0.0f, -15.0f}, {15.0f, 0.0f, 15.0f}, {-15.0f, 0.0f, 15.0f}};
      } else {
        s.position = {-40.0f + 1.5f * (f - 15.0f), 0.0f, -36.0f + 0.7f * (f - 10.0f)};
        s.yaw = 200.0f;  // facing the player
      }
      enemies.push_back(BuildEnemy(w.scene(), s));
    }
  }
  void Frame() { w.engine.Step(1.0 / 60.0); }
};

void BM_AIUpdate20Enemies(benchmark::State& state) {
  AIScene scene;
  for (int i = 0; i < 600; ++i) scene.Frame();  // warm: paths planned, fights under way
  int fighting = 0;
  // The warm-up frames ran through the same hooks, so their allocations are dropped here.
  g_aiAllocations = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    ++frames;
    g_aiSeconds = 0.0;
    scene.Frame();
    // With UseManualTime this sum over all 20 enemies is the reported time; the rest of the frame
    // is left out.
    state.SetIterationTime(g_aiSeconds);
  }
  // A snapshot after the last frame, showing how much of the load was combat.
  for (const Enemy& e : scene.enemies)
    fighting += e.combat->currentState == AIControlCore::AIStateType::Attack ||
                e.combat->currentState == AIControlCore::AIStateType::Chase;
  state.counters["fighting"] = fighting;
  state.counters["ai_allocs_per_frame"] =
      frames ? static_cast<double>(g_aiAllocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_AIUpdate20Enemies)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AISceneFrame(benchmark::State& state) {
  AIScene scene;
  for (int i = 0; i < 600; ++i) scene.Frame();
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    scene.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(scope.count()) / static_cast<double>(frames) : 0.0;
  int plans = 0;
  for (const Enemy& e : scene.enemies) plans += e.object->GetComponent<NavMeshAgent>()->PathsPlanned();
  state.counters["paths_planned"] = plans;
}
BENCHMARK(BM_AISceneFrame)->Unit(benchmark::kMicrosecond);

void BM_NavPathAcrossCityBlock(benchmark::State& state) {
  PackageWorld w;
  CityBlock(w);
  NavigationWorld& nav = w.engine.AddSystem<NavigationWorld>(w.engine);
  if (!nav.Bake()) {
    state.SkipWithError("bake failed");
    return;
  }
  std::vector<Vec3> corners;
  corners.reserve(64);
  bench::AllocationScope scope;
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nav.Mesh()->FindPath({-45.0f, 0.0f, -45.0f}, {45.0f, 0.0f, 45.0f}, corners));
    ++n;
  }
  // Read before the counters below, whose map nodes are allocations too.
  const std::uint64_t allocations = scope.count();
  state.counters["corners"] = static_cast<double>(corners.size());
  state.counters["allocs_per_query"] = n ? static_cast<double>(allocations) / static_cast<double>(n) : 0.0;
}
BENCHMARK(BM_NavPathAcrossCityBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::testing_package
