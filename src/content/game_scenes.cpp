#include "content/game_scenes.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "content/scene_loader.h"
#include "game_flow/load_error_panel.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/asset_paths.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"

namespace vigil::content {

std::filesystem::path AssetsDir() { return FindAssetRoot(); }

std::filesystem::path SceneFile(const std::filesystem::path& assetsDir, const std::string& scene) {
  return assetsDir / "scenes" / (scene + ".json");
}

namespace {

// The gameplay scene includes every level, and a run plays the one the settings name: the
// others are left out of the build (read and checked as files, never made). A level number
// with no file of its own leaves nothing out, so the controller reports it as before.
LoadScope GamePlayScope(Engine& engine, const std::filesystem::path& assetsDir) {
  const StoredSettings* settings = engine.GetSystem<StoredSettings>();
  if (!settings) return {};
  const std::int32_t level = settings->GetInt(kKeyVigilLevel);
  const std::string played = "levels/level" + std::to_string(level) + ".json";
  std::error_code ec;
  if (level < 0 || !std::filesystem::is_regular_file(assetsDir / played, ec)) return {};
  LoadScope scope;
  scope.leaveOut = [played](const std::string& include) {
    if (include == played || include.rfind("levels/level", 0) != 0) return false;
    const std::string_view rest = std::string_view(include).substr(12);
    if (rest.size() < 6 || rest.substr(rest.size() - 5) != ".json") return false;
    const std::string_view digits = rest.substr(0, rest.size() - 5);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return scope;
}

}  // namespace

void RegisterGameScenes(Engine& engine, const std::filesystem::path& assetsDir) {
  for (const char* name : {kSceneSplash, kSceneMainMenu.data(), kSceneCutscene.data(), kSceneGamePlay.data()}) {
    const std::string scene = name;
    engine.RegisterScene(scene, [&engine, assetsDir, scene](Scene& s) {
      const LoadScope scope = scene == kSceneGamePlay ? GamePlayScope(engine, assetsDir) : LoadScope{};
      LoadResult r = LoadSceneFile(s, SceneFile(assetsDir, scene), assetsDir, {}, scope);
      if (r.ok()) return;
      Log::Error("Scene '" + scene + "' could not be loaded: " + r.error);
      SetLoadFailure(engine, r.error);
      // Back to the menu, which says why; a broken menu has nowhere to go back to.
      if (scene != kSceneMainMenu) engine.LoadScene(kSceneMainMenu);
    });
  }
}

}  // namespace vigil::content
