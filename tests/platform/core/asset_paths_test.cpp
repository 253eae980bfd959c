// Finding the data folder: the environment, an installed game, a copied folder, the source tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/asset_paths.h"
#include "support/test_support.h"

namespace vigil {
namespace {

namespace fs = std::filesystem;

TEST(AssetPathsTest, EachPlaceInItsTurn) {
  test::TempDir dir;
  const fs::path source = dir.path() / "src" / "assets";
  const fs::path exe = dir.path() / "prefix" / "bin" / "vigil";
  // Just the folder is made, not the executable itself: the search works from the path. The checks
  // below build on each other, each adding a place that must win over those already there.
  fs::create_directories(exe.parent_path());
  EXPECT_EQ(FindAssetRoot(exe, "", source), source) << "nothing beside the executable";
  fs::create_directories(exe.parent_path() / "assets");
  EXPECT_EQ(FindAssetRoot(exe, "", source), exe.parent_path() / "assets") << "a copied folder";
  const fs::path installed = dir.path() / "prefix" / "share" / "vigil" / "assets";
  fs::create_directories(installed);
  EXPECT_EQ(FindAssetRoot(exe, "", source), installed) << "an installed game comes first";
  // This folder is never created, so the environment's value must be returned without testing that
  // it exists.
  EXPECT_EQ(FindAssetRoot(exe, "/elsewhere/assets", source), fs::path("/elsewhere/assets"))
      << "the environment's choice wins, as given";
  // The installed and copied folders still exist here, but without an executable path there is
  // nothing to find them from.
  EXPECT_EQ(FindAssetRoot(fs::path(), "", source), source) << "no executable path known";
}

TEST(AssetPathsTest, ThisBuildFindsTheSourceTreesAnimators) {
  // Unlike the test above, this one needs the real source tree to be present where it runs.
  EXPECT_FALSE(ExecutablePath().empty());
  EXPECT_TRUE(fs::exists(SourceTreeAssets() / "animators" / "player.json"));
}

}  // namespace
}  // namespace vigil
