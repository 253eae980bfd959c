// The last level's whole crew in one fight: level 4 loaded from the real files, every enemy
// brought to the streets around the hero and fighting him. One frame of that scene (AI,
// physics, animation, the whole game but drawing), with its allocations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "game_flow/game_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/navigation/navigation_world.h"
#include "platform/net/http_client.h"
#include "platform/package/ai_controller.h"
#include "platform/package/health_component.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui_system.h"

namespace vigil {
namespace {

struct LevelFight {
  Engine engine;
  axEngineBinding binding{engine};
  std::vector<AIControlCore*> enemies;
  bool ok = false;

  explicit LevelFight(bool hudUp = false) {
    engine.AddSystem<StoredSettings>(StoredSettings::InMemory()).SetInt("VigilLevel", 4);
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<NavigationWorld>(engine);
    engine.AddSystem<InputSystem>(engine);
    engine.AddSystem<HttpClient>();
    engine.AddSystem<UiSystem>(engine);
    engine.AddSystem<AudioSystem>();
    engine.AddSystem<AppServices>();
    content::RegisterGameScenes(engine, content::AssetsDir());
    if (!engine.LoadSceneImmediately("GamePlay")) return;
    engine.RunFor(0.5);
    auto* gc = engine.GetScene().FindObjectOfType<GameController>();
    if (!gc || !gc->Player) return;
    // The mission panel's OK: the HUD's map and arrows come up and follow the fight.
    if (hudUp) gc->CloseInstruction();
    SceneObject& hero = *gc->Player;
    // The hero does not die in the middle of the measurement.
    if (auto* h = hero.GetComponent<HealthComponent>()) {
      h->maxHealth = 1000000000;
      h->currentHealth = 1e9f;
    }
    const Vec3 at = hero.GetTransform().Position();
    std::vector<SceneObject*> found;
    engine.GetScene().FindSceneObjectsWithTag("Enemy", found);
    // Everyone on the street in a ring of 4 to 10 m round him.
    int k = 0;
    for (SceneObject* e : found) {
      auto* ai = dynamic_cast<AIControlCore*>(e->GetComponent<HealthComponent>());
      if (!ai) continue;
      const float a = static_cast<float>(k) * 2.4f;
      const float r = 4.0f + static_cast<float>(k % 4) * 2.0f;
      const Vec3 p{at.x + std::cos(a) * r * 0.6f, at.y, at.z + 12.0f + std::sin(a) * r};
      e->GetTransform().SetPosition(p);
      if (auto* rb = e->GetComponent<Rigidbody>()) rb->SetPosition(p);
      // Each one has seen him: the fight starts at once for all.
      ai->currentTarget = &hero;
      ai->lastTargetPosition = at;
      ai->lastSeenTime = engine.GetTime().TimeSinceStart();
      ai->targetInSight = true;
      enemies.push_back(ai);
      ++k;
    }
    hero.GetTransform().SetPosition({at.x, at.y, at.z + 12.0f});
    if (auto* rb = hero.GetComponent<Rigidbody>()) rb->SetPosition({at.x, at.y, at.z + 12.0f});
    ok = !enemies.empty();
  }
  void Frame() { engine.Step(1.0 / 60.0); }
  int Fighting() const {
    int n = 0;
    for (const AIControlCore* ai : enemies)
      n += ai->currentState == AIControlCore::AIStateType::Attack ||
           ai->currentState == AIControlCore::AIStateType::Chase;
    return n;
  }
};

void RunFight(benchmark::State& state, bool hudUp) {
  LevelFight fight(hudUp);
  if (!fight.ok) {
    state.SkipWithError("level 4 could not be set up");
    return;
  }
  for (int i = 0; i < 180; ++i) fight.Frame();  // everyone has closed in
  bench::AllocationScope scope;
  std::uint64_t frames = 0;
  int fightingMin = 1 << 30;
  for (auto _ : state) {
    fight.Frame();
    ++frames;
    if (frames % 30 == 0) fightingMin = std::min(fightingMin, fight.Fighting());
  }
  // Read before the counters below, whose map nodes are allocations too.
  const std::uint64_t allocations = scope.count();
  state.counters["enemies"] = static_cast<double>(fight.enemies.size());
  state.counters["fighting_min"] = fightingMin == (1 << 30) ? fight.Fighting() : fightingMin;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

void BM_Level4FightEveryEnemy(benchmark::State& state) { RunFight(state, false); }
BENCHMARK(BM_Level4FightEveryEnemy)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// The same fight with the HUD up (map, arrows, hurt pulse), as a player sees it.
void BM_Level4FightWithHud(benchmark::State& state) { RunFight(state, true); }
BENCHMARK(BM_Level4FightWithHud)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
}  // namespace vigil
