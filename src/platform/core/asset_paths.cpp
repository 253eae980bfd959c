/*
 * Works out which folder game data is read from. The FindAssetRoot without parameters collects the
 * executable path, the environment value and the built-in source path; the other overload chooses
 * between them, looking at the disk only for folders near the executable.
 */
#include "platform/core/asset_paths.h"

#include <cstdlib>
#include <system_error>

#ifndef VIGIL_SOURCE_ASSETS_DIR
#define VIGIL_SOURCE_ASSETS_DIR "assets"
#endif

namespace vigil {
namespace {
// The error_code overload keeps a failed lookup from throwing; it simply counts as no folder.
bool IsFolder(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}
}  // namespace

std::filesystem::path SourceTreeAssets() { return VIGIL_SOURCE_ASSETS_DIR; }

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self;
}

std::filesystem::path FindAssetRoot(const std::filesystem::path& executable, std::string_view environment,
                                    const std::filesystem::path& sourceTree) {
  // Asked for by name: used as given, so a wrong one shows up as a load error naming it.
  if (!environment.empty()) return std::filesystem::path(environment);
  if (!executable.empty()) {
    const std::filesystem::path bin = executable.parent_path();
    // For /opt/game/bin/vigil this tries /opt/game/share/vigil/assets, then /opt/game/bin/assets.
    for (const std::filesystem::path& p : {bin.parent_path() / "share" / "vigil" / "assets", bin / "assets"})
      if (IsFolder(p)) return p;
  }
  return sourceTree;
}

std::filesystem::path FindAssetRoot() {
  const char* env = std::getenv("VIGIL_ASSETS_DIR");
  return FindAssetRoot(ExecutablePath(), env ? std::string_view(env) : std::string_view(), SourceTreeAssets());
}

}  // namespace vigil
