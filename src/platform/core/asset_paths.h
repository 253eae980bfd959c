#pragma once
// Where the game's data folder (assets/: animators, scenes, pictures) is found:
//   1. $VIGIL_ASSETS_DIR, when set and not empty (as given);
// else the first of these that exists:
//   2. beside the running executable: <bin>/../share/vigil/assets for an installed game,
//      <bin>/assets for a folder the game was copied into;
//   3. the source tree's assets/ this build was made from.
// With none there, the source tree's path is returned, so the error names a real place.
#include <filesystem>
#include <string_view>

namespace vigil {

std::filesystem::path FindAssetRoot();
// The same choice for a given executable and environment value (empty: not set).
std::filesystem::path FindAssetRoot(const std::filesystem::path& executable, std::string_view environment,
                                    const std::filesystem::path& sourceTree);
// The running executable's path, empty where the system does not say.
std::filesystem::path ExecutablePath();
// The source tree's assets/ of this build.
std::filesystem::path SourceTreeAssets();

}  // namespace vigil
