/*
 * Builds small worlds of box and sphere colliders, bakes a navigation mesh from them and checks
 * what path queries and a walking agent make of it. The fixture owns an engine with a physics and
 * a navigation system; Box puts colliders into the scene, Bake turns static ones into a mesh, and
 * the tests then query Mesh() or let an agent follow its path frame by frame. The order matters:
 * geometry first, then a bake, then queries. One test bypasses the fixture and hands raw triangles
 * to NavMesh::Build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/navigation/nav_mesh_agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace vigil {
namespace {

// Starts at the second point, so an empty list or a single point gives 0.
float PathLength(const std::vector<Vec3>& c) {
  float len = 0.0f;
  for (std::size_t i = 1; i < c.size(); ++i) len += math::Distance(c[i - 1], c[i]);
  return len;
}

// The raw pointers refer to systems held by the engine, so they are valid as long as the engine
// member is. The clock is simulated, which makes frame-driven tests independent of real time.
class NavWorld : public ::testing::Test {
 protected:
  NavWorld() {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    physics = &engine.AddSystem<PhysicsWorld>();
    nav = &engine.AddSystem<NavigationWorld>(engine);
  }
  // Size is the full extent, not the half: a centre at y -0.5 with height 1 puts the top face at y
  // 0, the street level used throughout.
  SceneObject& Box(Vec3 center, Vec3 size, int layer = 0) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Box");
    go.SetLayer(layer);
    go.GetTransform().SetPosition(center);
    go.AddComponent<BoxCollider>(size);
    return go;
  }
  Engine engine;
  PhysicsWorld* physics = nullptr;
  NavigationWorld* nav = nullptr;
};

// A 40 m street square with a 10 m block in its middle.
TEST_F(NavWorld, PathsGoAroundABuildingNotThroughIt) {
  Box({0, -0.5f, 0}, {40, 1, 40});
  // Covers x and z from -5 to 5 and rises from the street to y 10.
  Box({0, 5, 0}, {10, 10, 10});
  ASSERT_TRUE(nav->Bake());
  const NavMesh& mesh = *nav->Mesh();
  EXPECT_GT(mesh.PolygonCount(), 0);

  std::vector<Vec3> corners;
  ASSERT_EQ(mesh.FindPath({0, 0, -15}, {0, 0, 15}, corners), NavPathStatus::Complete);
  // Start, end and at least one bend between them.
  ASSERT_GE(corners.size(), 3u);
  EXPECT_NEAR(corners.front().z, -15.0f, 0.5f);
  EXPECT_NEAR(corners.back().z, 15.0f, 0.5f);
  // The shortest way round the bare block passes two of its edges: about 11.2 + 10 + 11.2 = 32.4
  // m, against 30 m straight through.
  EXPECT_GT(PathLength(corners), 30.5f);  // longer than the straight line through the block
  for (std::size_t i = 1; i < corners.size(); ++i) {
    // Every leg keeps off the block (corners stay the agent radius away from it).
    for (int k = 0; k <= 20; ++k) {
      const Vec3 p = math::Lerp(corners[i - 1], corners[i], k / 20.0f);
      EXPECT_FALSE(std::fabs(p.x) < 5.0f && std::fabs(p.z) < 5.0f) << p.x << " " << p.z;
    }
  }
  EXPECT_FALSE(mesh.IsStraightWalkable({0, 0, -15}, {0, 0, 15}));
  EXPECT_TRUE(mesh.IsStraightWalkable({-15, 0, -15}, {-15, 0, 15}));
  // The roof is walkable too, but not reachable from the street.
  Vec3 onMesh;
  ASSERT_TRUE(mesh.SamplePosition({0, 10, 0}, 1.0f, onMesh));
  EXPECT_NEAR(onMesh.y, 10.0f, 0.5f);
  // A partial path still returns corners; they must end on the street, far below the roof at y 10.
  EXPECT_EQ(mesh.FindPath({0, 0, -15}, {0, 10.2f, 0}, corners), NavPathStatus::Partial);
  ASSERT_FALSE(corners.empty());
  EXPECT_LT(corners.back().y, 1.0f);
}

TEST_F(NavWorld, BakeReadsOnlyStaticSolidsOnTheGivenLayers) {
  Box({0, -0.5f, 0}, {20, 1, 20});
  Box({0, 1, 0}, {4, 2, 4}, 5);  // a block on layer 5
  SceneObject& crate = Box({6, 0.5f, 6}, {1, 1, 1});
  // A box with a rigidbody can move, so it must not be baked in.
  crate.AddComponent<Rigidbody>();
  SceneObject& zone = Box({-6, 1, -6}, {3, 2, 3});
  zone.GetComponent<BoxCollider>()->SetIsTrigger(true);
  SceneObject& ball = engine.GetScene().CreateSceneObject("Ball");
  ball.GetTransform().SetPosition({6, 1, -6});
  ball.AddComponent<SphereCollider>(1.0f);

  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  NavigationWorld::CollectStaticGeometry(*physics, kAllLayers, v, idx);
  // A box is 6 faces of 2 triangles, which is 36 indices. The crate and the trigger zone add
  // nothing.
  EXPECT_EQ(idx.size(), 3u * 36u);  // ground, block, ball bounds: 12 triangles each
  // Emptied so that the next count covers the output of one call.
  v.clear();
  idx.clear();
  NavigationWorld::CollectStaticGeometry(*physics, LayerMask::Layer(0), v, idx);
  // Ground and ball are left, both on layer 0.
  EXPECT_EQ(idx.size(), 2u * 36u);

  // Without layer 5 the block is no obstacle.
  ASSERT_TRUE(nav->Bake({}, LayerMask::Layer(0)));
  EXPECT_TRUE(nav->Mesh()->IsStraightWalkable({0, 0, -8}, {0, 0, 8}));
  ASSERT_TRUE(nav->Bake());
  EXPECT_FALSE(nav->Mesh()->IsStraightWalkable({0, 0, -8}, {0, 0, 8}));
}

TEST(NavMeshBuild, BadInputIsRefusedWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vec3> vertices;
    std::vector<std::uint32_t> indices;
  };
  // The wall lies wholly in the plane z = 0, so it is valid geometry with no surface to stand on.
  // The index case names vertex 3 where 0 to 2 exist.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"not triangles", {{0, 0, 0}, {1, 0, 0}}, {0, 1}},
      {"index out of range", {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {0, 1, 3}},
      {"not finite", {{0, 0, 0}, {nan, 0, 0}, {0, 0, 10}}, {0, 1, 2}},
      {"only a wall", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(NavMesh::Build(c.vertices, c.indices, {}, &error), nullptr) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST_F(NavWorld, FailedBakeLogsAndDropsTheOldMesh) {
  Box({0, -0.5f, 0}, {20, 1, 20});
  ASSERT_TRUE(nav->Bake());
  // Created after the good bake, so that the single line expected below belongs to the failed one.
  LogCapture capture;
  NavMeshBuildSettings bad;
  bad.cellSize = 0.0f;
  EXPECT_FALSE(nav->Bake(bad));
  EXPECT_EQ(nav->Mesh(), nullptr);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
}

TEST_F(NavWorld, AgentWalksItsPathAroundTheBlockAndStops) {
  Box({0, -0.5f, 0}, {40, 1, 40});
  Box({0, 5, 0}, {10, 10, 10});
  ASSERT_TRUE(nav->Bake());
  SceneObject& walker = engine.GetScene().CreateSceneObject("Walker");
  walker.GetTransform().SetPosition({0, 0, -15});
  NavMeshAgent& agent = walker.AddComponent<NavMeshAgent>();
  agent.speed = 5.0f;
  engine.RunFrames(1);
  ASSERT_TRUE(agent.SetDestination({0, 0, 15}));
  // The target is 30 m away in a straight line, so a larger value shows that the distance is
  // measured along the path.
  EXPECT_GT(agent.RemainingDistance(), 30.0f);
  float nearestToCentre = 1e9f;
  // Allows 720 frames, 12 simulated seconds; about 32.4 m at speed 5 needs roughly 6.5.
  for (int i = 0; i < 60 * 12 && !agent.HasArrived(); ++i) {
    engine.RunFrames(1);
    const Vec3 p = walker.GetTransform().Position();
    // The larger of |x| and |z| is the distance in square rings round the centre: above 5 means
    // outside the block's footprint. A point at (3, 4) gives 4 and would be inside.
    nearestToCentre = std::min(nearestToCentre, std::max(std::fabs(p.x), std::fabs(p.z)));
  }
  EXPECT_TRUE(agent.HasArrived());
  EXPECT_GT(nearestToCentre, 5.0f);
  EXPECT_LT(math::Distance(walker.GetTransform().Position(), Vec3(0, 0, 15)), agent.stoppingDistance + 0.3f);
  EXPECT_EQ(agent.DesiredVelocity(), kVec3Zero);

  // No navmesh: no path, and the agent says so.
  nav->Clear();
  EXPECT_FALSE(agent.SetDestination({0, 0, -15}));
  EXPECT_FALSE(agent.HasPath());
}

}  // namespace
}  // namespace vigil
