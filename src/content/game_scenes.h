#pragma once
// The game's scenes by name: "Splash", "MainMenu", "Cutscene" and "GamePlay", each built
// from its file in assets/scenes/ (the gameplay scene includes the five level files). A file
// that is refused logs its reason and, for any scene but the menu, sends the game back to
// "MainMenu", whose panel shows the reason.
#include <filesystem>
#include <string>

namespace vigil {
class Engine;
}

namespace vigil::content {

inline constexpr const char* kSceneSplash = "Splash";

// FindAssetRoot(): $VIGIL_ASSETS_DIR when set, else the installed game's or the source
// tree's assets/ folder.
std::filesystem::path AssetsDir();
void RegisterGameScenes(Engine& engine, const std::filesystem::path& assetsDir = AssetsDir());
// The file a scene is built from.
std::filesystem::path SceneFile(const std::filesystem::path& assetsDir, const std::string& scene);

}  // namespace vigil::content
