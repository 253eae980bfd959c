// The game's content: building each level's gameplay scene from its files (and, to compare,
// with its navmesh baked at load), and the simulation frame of level 0 standing still and in a
// fight (no drawing).
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/navigation/navigation_world.h"
#include "platform/net/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui_system.h"

namespace vigil::bench {
namespace {

// The engine as the headless game sets it up, settings in memory, no drawing.
struct GameWorld {
  GameWorld() : settings(engine.AddSystem<StoredSettings>(StoredSettings::InMemory())), binding(engine) {
    Log::SetStderrEnabled(false);
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<NavigationWorld>(engine);
    input = &engine.AddSystem<InputSystem>(engine);
    engine.AddSystem<HttpClient>();
    engine.AddSystem<UiSystem>(engine);
    engine.AddSystem<AudioSystem>();
    engine.AddSystem<AppServices>();
    content::RegisterGameScenes(engine);
  }
  void Start(const char* scene) { engine.LoadSceneImmediately(scene); }
  void Run(double s) { engine.RunFor(s); }
  SceneObject* Find(const char* name) { return engine.GetScene().Find(name); }
  Engine engine;
  StoredSettings& settings;
  axEngineBinding binding;
  InputSystem* input = nullptr;
};

void BM_LoadLevel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  GameWorld w;
  w.settings.SetInt("VigilLevel", level);
  for (auto _ : state) {
    w.engine.LoadSceneImmediately("GamePlay");
    w.engine.RunFrame();  // the level switches on in its first frame
  }
  state.SetLabel("objects " + std::to_string(w.engine.GetScene().ObjectCount()));
}
BENCHMARK(BM_LoadLevel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The same with the navmesh baked at load instead of read from the level's file: what a
// stale file costs.
void BM_LoadLevelBakingNavMesh(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  GameWorld w;
  w.engine.GetSystem<NavigationWorld>()->bakedFiles = NavigationWorld::BakedFiles::Ignore;
  w.settings.SetInt("VigilLevel", level);
  for (auto _ : state) {
    w.engine.LoadSceneImmediately("GamePlay");
    w.engine.RunFrame();
  }
}
BENCHMARK(BM_LoadLevelBakingNavMesh)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Level 0 after its instruction is closed; `fight` walks the player into the enemies with
// the attack held, so their AI, hits and reactions run every frame.
void BM_Level0Frame(benchmark::State& state) {
  const bool fight = state.range(0) != 0;
  GameWorld w;
  w.settings.SetInt("VigilLevel", 0);
  w.Start("GamePlay");
  w.Run(1.0);
  if (SceneObject* ok = w.Find("InstructionPanel")) ok->SetActive(false);
  if (fight) {
    auto parsed = ParseInputScript("0 axis Vertical 1\n0 down Mouse0\n", "fight");
    const double now = w.engine.GetTime().TimeSinceStart();
    for (auto& c : parsed.script.commands) c.time += now;
    w.input->AddSource<ScriptedInputSource>(std::move(parsed.script));
  }
  w.Run(2.0);
  AllocationScope allocs;
  for (auto _ : state) w.engine.RunFrame();
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocs.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Level0Frame)->Arg(0)->Arg(1)->ArgName("fight")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vigil::bench
