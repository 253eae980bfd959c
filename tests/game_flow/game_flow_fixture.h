#pragma once
// Shared headless fixture for the game-flow tests: an engine on a simulated clock, the real
// stored settings on an SQLite file in a temporary folder, the app services, every scene load
// recorded, the engine log captured, and helpers to build scenes the way content does
// (references set before a component wakes up) and to time things from the scene's start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game_flow/ads_manager.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_listener.h"
#include "platform/core/core.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "support/test_support.h"

namespace vigil::test {

namespace game_flow_detail {

// Notes the frame in which the loaded scene ran first, for "N s after the scene started".
class SceneClock final : public EngineSystem {
 public:
  explicit SceneClock(Engine& engine) : engine_(engine) {}
  void SceneLoaded() {
    loadFrame_ = engine_.GetTime().FrameCount();
    started_ = false;
  }
  void OnFrameBegin() override {
    if (!started_ && engine_.GetTime().FrameCount() > loadFrame_) {
      started_ = true;
      startTime_ = engine_.GetTime().FrameTime();
    }
  }
  bool Started() const { return started_; }
  double SceneTime() const { return started_ ? engine_.GetTime().FrameTime() - startTime_ : 0.0; }

 private:
  Engine& engine_;
  std::uint64_t loadFrame_ = 0;
  bool started_ = false;
  double startTime_ = 0.0;
};

}  // namespace game_flow_detail

class GameFlowTest : public ::testing::Test {
 protected:
  static constexpr double kDefaultFrameInterval = 1.0 / 60.0;

  explicit GameFlowTest(double frameInterval = kDefaultFrameInterval)
      : settings(engine.AddSystem<StoredSettings>(StoredSettings::Open(dataDir.path()))),
        services(engine.AddSystem<AppServices>()),
        sceneClock_(engine.AddSystem<game_flow_detail::SceneClock>(engine)) {
    AdsManager::Instance = nullptr;
    AudioListener::SetVolume(1.0f);
    engine.SetClock(std::make_unique<SimulatedClock>(frameInterval));
    engine.sceneLoaded.AddListener([this](const std::string& name) {
      loads.push_back(name);
      sceneClock_.SceneLoaded();
    });
  }
  ~GameFlowTest() override { AudioListener::SetVolume(1.0f); }

  // Scenes the flow loads by name that a test does not build itself: empty, load recorded.
  void RegisterStubScenes() {
    for (std::string_view name : {kSceneMainMenu, kSceneCutscene, kSceneGamePlay})
      if (!engine.HasScene(name)) engine.RegisterScene(std::string(name), [](Scene&) {});
  }

  // Replaces the scene now (outside the frame loop) and checks that it was known.
  void StartScene(std::string_view name) { ASSERT_TRUE(engine.LoadSceneImmediately(name)) << name; }

  // Seconds of game time since the first frame of the scene loaded last (0 until it ran).
  double SceneTime() const { return sceneClock_.SceneTime(); }
  // Runs frames until SceneTime() reaches `seconds` (at least one frame when the scene has
  // not run yet). Refuses to spin when game time stands still.
  void RunUntilSceneTime(double seconds) {
    if (!sceneClock_.Started()) engine.RunFrame();
    while (SceneTime() + 1e-9 < seconds) {
      ASSERT_GT(engine.GetTime().TimeScale(), 0.0f) << "game time stands still";
      engine.RunFrame();
    }
  }
  double FrameInterval() { return static_cast<SimulatedClock&>(engine.GetClock()).Interval(); }

  // Adds T the way a scene file would: its settings and references are filled in before it
  // wakes up. The object keeps the active state it had.
  template <class T, class Configure>
  static T& AddConfigured(SceneObject& object, Configure&& configure) {
    const bool active = object.ActiveSelf();
    object.SetActive(false);
    T& component = object.AddComponent<T>();
    std::forward<Configure>(configure)(component);
    object.SetActive(active);
    return component;
  }

  static SceneObject& MakeObject(Scene& scene, std::string name, bool active = true, SceneObject* parent = nullptr) {
    SceneObject& object = scene.CreateSceneObject(std::move(name), parent);
    object.SetActive(active);
    return object;
  }

  // The process-wide service as the splash scene brings it: created in the current scene,
  // started, and (by default) run until its analytics backend takes events.
  AdsManager& StartAdsManager(const std::function<void(AdsManager&)>& configure = {}, bool waitUntilReady = true) {
    SceneObject& object = engine.GetScene().CreateSceneObject("AdsManager");
    AdsManager& ads = AddConfigured<AdsManager>(object, [&](AdsManager& a) {
      if (configure) configure(a);
    });
    engine.RunFrame();
    for (int i = 0; waitUntilReady && !ads.AnalyticsReady() && i < 100000; ++i) engine.RunFrame();
    return ads;
  }

  // Declared first so they outlive the engine: files stay until the store is closed, and
  // lines written while the engine shuts down are still captured.
  TempDir dataDir;
  LogCapture log;
  Engine engine;
  StoredSettings& settings;
  AppServices& services;
  std::vector<std::string> loads;  // every scene load, in order

 private:
  game_flow_detail::SceneClock& sceneClock_;
};

}  // namespace vigil::test
