#pragma once
// The game's engine as the vigil command sets it up, headless: stored settings in a temporary
// folder, physics, input (with a script source for the test's lines), network, interface,
// audio, services, and the game's scenes from the real asset files (or a copy to damage).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/input/input_script.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/net/http_client.h"
#include "platform/package/detail_focus_system.h"
#include "platform/physics/physics_world.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui_system.h"
#include "support/test_support.h"

namespace vigil::test {

class GameWorld {
 public:
  explicit GameWorld(const std::filesystem::path& assets = content::AssetsDir())
      : settings(engine.AddSystem<StoredSettings>(StoredSettings::Open(dataDir.path()))), binding(engine) {
    AudioListener::SetVolume(1.0f);
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    engine.AddSystem<PhysicsWorld>();
    input = &engine.AddSystem<InputSystem>(engine);
    engine.AddSystem<HttpClient>();
    ui = &engine.AddSystem<UiSystem>(engine);
    engine.AddSystem<DetailFocusSystem>(engine);
    engine.AddSystem<AudioSystem>();
    engine.AddSystem<AppServices>();
    content::RegisterGameScenes(engine, assets);
  }
  ~GameWorld() { AudioListener::SetVolume(1.0f); }

  void Start(std::string_view scene) { ASSERT_TRUE(engine.LoadSceneImmediately(scene)); }
  void Run(double seconds) { engine.RunFor(seconds); }
  SceneObject* Find(std::string_view name) { return engine.GetScene().Find(name); }
  SceneObject* FindAny(std::string_view name) { return engine.GetScene().FindIncludingInactive(name); }
  bool Shown(std::string_view name) { return Find(name) != nullptr; }
  // Input script lines with times relative to now ("0 down Mouse1\n0.8 tap Mouse0").
  void Play(std::string_view text) {
    auto parsed = ParseInputScript(text, "test");
    ASSERT_TRUE(parsed.ok()) << parsed.error->ToString();
    const double now = engine.GetTime().TimeSinceStart();
    for (auto& cmd : parsed.script.commands) cmd.time += now;
    input->AddSource<ScriptedInputSource>(std::move(parsed.script));
  }

  TempDir dataDir;
  LogCapture log;
  Engine engine;
  StoredSettings& settings;
  axEngineBinding binding;
  InputSystem* input = nullptr;
  UiSystem* ui = nullptr;
};

}  // namespace vigil::test
