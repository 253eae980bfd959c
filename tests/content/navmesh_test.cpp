// Each shipped level's navmesh file: up to date with the buildings the level stands up, and
// walking the same paths as a bake of them would.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "game_fixture.h"
#include "game_flow/game_controller.h"
#include "platform/navigation/nav_mesh_file.h"
#include "platform/navigation/navigation_world.h"

namespace vigil::test {
namespace {

class LevelNavMeshTest : public ::testing::TestWithParam<int> {};

TEST_P(LevelNavMeshTest, TheShippedFileIsUpToDateAndWalksLikeAFreshBake) {
  const int n = GetParam();
  GameWorld w;
  auto& nav = w.engine.AddSystem<NavigationWorld>(w.engine);
  w.settings.SetInt("VigilLevel", n);
  w.Start("GamePlay");
  w.engine.RunFrame();
  for (const std::string& line : w.log.messages()) EXPECT_EQ(line.find("Navmesh file"), std::string::npos) << line;
  for (const std::string& line : w.log.errors()) EXPECT_EQ(line.find("Navmesh file"), std::string::npos) << line;
  ASSERT_EQ(nav.MeshSource(), NavigationWorld::Source::Loaded)
      << "assets/levels/level" << n << ".navmesh does not match the level: "
      << "bake it again with scripts/make_content.py --navmesh build/src/app/vigil";

  // Ways from the spawn to every enemy and from each enemy to the next.
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  std::vector<Vec3> points{gc->Spawn[n]->GetTransform().Position()};
  std::vector<SceneObject*> enemies;
  w.engine.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) points.push_back(e->GetTransform().Position());
  ASSERT_GE(points.size(), 3u);
  struct Way {
    NavPathStatus status;
    std::vector<Vec3> corners;
  };
  auto ways = [&](const NavMesh& mesh) {
    std::vector<Way> out;
    for (std::size_t i = 1; i < points.size(); ++i) {
      for (const Vec3& from : {points[0], points[i - 1]}) {
        Way way;
        way.status = mesh.FindPath(from, points[i], way.corners);
        out.push_back(std::move(way));
      }
    }
    return out;
  };
  const std::vector<Way> loaded = ways(*nav.Mesh());
  const int polygons = nav.Mesh()->PolygonCount();
  const NavMeshBuildSettings settings = nav.Mesh()->Settings();
  ASSERT_TRUE(nav.Bake(settings));
  EXPECT_EQ(nav.Mesh()->PolygonCount(), polygons);
  const std::vector<Way> fresh = ways(*nav.Mesh());
  int complete = 0;
  ASSERT_EQ(loaded.size(), fresh.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded[i].status, fresh[i].status);
    complete += loaded[i].status == NavPathStatus::Complete ? 1 : 0;
    ASSERT_EQ(loaded[i].corners.size(), fresh[i].corners.size());
    for (std::size_t k = 0; k < loaded[i].corners.size(); ++k)
      EXPECT_LT(math::Distance(loaded[i].corners[k], fresh[i].corners[k]), 1e-4f);
  }
  // The enemies walk the streets: most ways are whole ones.
  EXPECT_GT(complete, static_cast<int>(loaded.size()) / 2);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelNavMeshTest, ::testing::Range(0, 5));

// Editing a level never breaks it: with a building moved, the shipped file is stale, the
// level says so once and bakes its navmesh around the building where it stands now.
TEST(LevelNavMeshEdit, AMovedBuildingBakesAtLoadWithOneLine) {
  TempDir copy;
  std::filesystem::copy(content::AssetsDir(), copy.path(), std::filesystem::copy_options::recursive);
  const std::filesystem::path levelFile = copy / "levels" / "level0.json";
  nlohmann::json level = nlohmann::json::parse(std::ifstream(levelFile));
  nlohmann::json& building = level["objects"][0]["children"][2]["children"][0];
  ASSERT_EQ(building["name"], "L0_Building_0");
  building["position"][0] = building["position"][0].get<double>() - 6.0;
  std::ofstream(levelFile) << level.dump(1);

  GameWorld w(copy.path());
  auto& nav = w.engine.AddSystem<NavigationWorld>(w.engine);
  w.settings.SetInt("VigilLevel", 0);
  w.Start("GamePlay");
  w.engine.RunFrame();
  EXPECT_EQ(nav.MeshSource(), NavigationWorld::Source::Baked);
  const std::string line = "Navmesh file " + (copy / "levels" / "level0.navmesh").string() +
                           " stale (the level's geometry changed since it was baked); baking the navmesh at load "
                           "(vigil --bake-navmesh makes it again)";
  EXPECT_EQ(w.log.Count(line), 1u);
  EXPECT_TRUE(w.log.errors().empty());
  // The bake stands for the level as edited.
  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  NavigationWorld::CollectStaticGeometry(*PhysicsWorld::Of(w.engine), kAllLayers, v, idx);
  EXPECT_EQ(nav.GeometryFingerprint(), NavMeshGeometryFingerprint(v, idx));
  EXPECT_GT(nav.Mesh()->PolygonCount(), 0);
}

}  // namespace
}  // namespace vigil::test
