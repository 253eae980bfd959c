// Enemies and the navmesh as level files name them.
#include <gtest/gtest.h>

#include "character/ax_control_ai.h"
#include "character/ax_simple_holder.h"
#include "content/scene_loader.h"
#include "platform/animation/animator_controller.h"
#include "platform/navigation/nav_mesh_surface.h"
#include "platform/navigation/navigation_world.h"
#include "platform/package/package_fixture.h"

namespace vigil::testing_package {
namespace {

// Level JSON goes through content::LoadSceneText into a PackageWorld, and the tests judge the
// components that come out. kLevel holds ground with its top at y = 0, a ten-unit block, a navmesh
// surface, a patrolling melee enemy and a holder bound to that enemy's death. Frames must run
// after loading before the mesh and the enemy's movement are checked. The second test gives a
// setting outside its range and expects a failed result that names it.
constexpr const char* kLevel = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
  {"name": "Block", "position": [0, 5, 0], "components": [{"type": "BoxCollider", "size": [10, 10, 10]}]},
  {"name": "Navigation", "components": [{"type": "NavMeshSurface"}]},
  {"name": "Thug", "tag": "Enemy", "layer": 9, "position": [0, 0, 12], "components": [
    {"type": "Rigidbody", "mass": 70},
    {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
    {"type": "axControlAIMelee", "maxHealth": 50, "useNavMeshAgent": true, "fieldOfView": 180,
     "waypoints": [[4, 0, 12], [-4, 0, 12]], "detectionTags": ["Player", "Ally"],
     "onDead": [{"target": "Trophy", "call": "EquipWeaponImmediatly"}]},
    {"type": "MeleeManager", "unarmedDamage": 12},
    {"type": "NavMeshAgent"}]},
  {"name": "Trophy", "components": [{"type": "axSimpleHolder", "equipOnStart": false}]}]})";

TEST(CombatContentTest, LevelFilesBuildEnemiesAndBakeTheNavmesh) {
  PackageWorld w;
  auto& nav = w.engine.AddSystem<NavigationWorld>(w.engine);
  auto result = content::LoadSceneText(w.scene(), kLevel, "level.json", AnimatorController::DefaultAssetRoot());
  ASSERT_TRUE(result.ok()) << result.error;
  w.Run(0.1);
  // Nothing in the test bakes by hand, so a mesh here comes from the level's own NavMeshSurface.
  ASSERT_NE(nav.Mesh(), nullptr);
  SceneObject* thug = w.scene().Find("Thug");
  ASSERT_NE(thug, nullptr);
  auto* ai = thug->GetComponent<axControlAIMelee>();
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->maxHealth, 50);
  EXPECT_TRUE(ai->useNavMeshAgent);
  EXPECT_FLOAT_EQ(ai->fieldOfView, 180.0f);
  ASSERT_EQ(ai->waypoints.size(), 2u);
  EXPECT_EQ(ai->waypoints[1], Vec3(-4, 0, 12));
  EXPECT_EQ(ai->detectionTags, (std::vector<std::string>{"Player", "Ally"}));
  w.Run(3.0);
  EXPECT_EQ(ai->currentState, AIControlCore::AIStateType::Patrol);
  // The enemy starts at x = 0 and its first waypoint lies at x = 4, so a clear gain in x means it
  // moves the right way.
  EXPECT_GT(thug->GetTransform().Position().x, 0.5f) << "on its way to the first waypoint";
  // Its death reaches whatever the level bound to it, once.
  auto* trophy = w.scene().Find("Trophy")->GetComponent<axSimpleHolder>();
  int equips = 0;
  trophy->onActiveHolder.AddListener([&] { ++equips; });
  // 80 exceeds the enemy's 50 health, so the first blow kills; the second finds it dead and must
  // not raise the death event again.
  DamageInfo kill(80);
  ai->TakeDamage(kill);
  ai->TakeDamage(kill);
  EXPECT_TRUE(trophy->isEquiped);
  EXPECT_EQ(equips, 1);
}

TEST(CombatContentTest, OutOfRangeSettingsAreRefused) {
  PackageWorld w;
  const char* bad =
      R"({"objects": [{"name": "Thug", "components": [{"type": "axControlAIMelee", "fieldOfView": 400}]}]})";
  auto result = content::LoadSceneText(w.scene(), bad, "bad.json", AnimatorController::DefaultAssetRoot());
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("fieldOfView"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace vigil::testing_package
