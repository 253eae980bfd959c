#include "content/game_scenes.h"

#include "content/scene_loader.h"
#include "game_flow/load_error_panel.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/asset_paths.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace vigil::content {

std::filesystem::path AssetsDir() { return FindAssetRoot(); }

std::filesystem::path SceneFile(const std::filesystem::path& assetsDir, const std::string& scene) {
  return assetsDir / "scenes" / (scene + ".json");
}

void RegisterGameScenes(Engine& engine, const std::filesystem::path& assetsDir) {
  for (const char* name : {kSceneSplash, kSceneMainMenu.data(), kSceneCutscene.data(), kSceneGamePlay.data()}) {
    const std::string scene = name;
    engine.RegisterScene(scene, [&engine, assetsDir, scene](Scene& s) {
      LoadResult r = LoadSceneFile(s, SceneFile(assetsDir, scene), assetsDir);
      if (r.ok()) return;
      Log::Error("Scene '" + scene + "' could not be loaded: " + r.error);
      SetLoadFailure(engine, r.error);
      // Back to the menu, which says why; a broken menu has nowhere to go back to.
      if (scene != kSceneMainMenu) engine.LoadScene(kSceneMainMenu);
    });
  }
}

}  // namespace vigil::content
