// The add-on's ray-cast helpers against real physics scenes: ground level, move-stop weight
// and the forward obstacle test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/utility/axs_raycast.h"

namespace vigil {
namespace {

// Places boxes and a flying capsule character in a real physics world and calls three ray-cast
// helpers on them: one finds the ground below, one gives a weight from 0 to 1 for how much a wall
// blocks the move, one finds an obstacle ahead. The helpers return their results through
// references, and the weight is also an input, so a call can depend on the one before. Tests
// create the colliders and set velocity or position first, then query, mostly without running a
// frame in between.
constexpr int kCharacterLayer = 1;
// Holds layer 0, which Box uses by default, and leaves out the character's layer 1. Child parts
// added later stay on their default layer, so the mask alone does not hide them.
constexpr LayerMask kObstacles = LayerMask::Layer(0);

class AXSRaycastTest : public ::testing::Test {
 protected:
  AXSRaycastTest() {
    // The step matters for the numbers below: easing at 10 per second moves by 10 * 0.02 = 0.2 of
    // the remaining way per call.
    engine.SetClock(std::make_unique<SimulatedClock>(0.02));
    physics = &engine.AddSystem<PhysicsWorld>();
  }

  // Takes the centre and the full size, not half extents: centre y 2 and height 1 put the top at
  // 2.5.
  BoxCollider& Box(const std::string& name, const Vec3& center, const Vec3& size, int layer = 0) {
    SceneObject& go = engine.GetScene().CreateSceneObject(name);
    go.GetTransform().SetPosition(center);
    go.SetLayer(layer);
    return go.AddComponent<BoxCollider>(size);
  }
  // The flying character: pivot at the feet, capsule 2 m tall with radius 0.4, facing +z,
  // a rigid body without gravity.
  void Character(const Vec3& feet) {
    SceneObject& go = engine.GetScene().CreateSceneObject("Character");
    go.SetLayer(kCharacterLayer);
    go.GetTransform().SetPosition(feet);
    // The centre is 1 m above the pivot and the height is 2 m, so the lowest point of the capsule
    // is at the feet.
    capsule = &go.AddComponent<CapsuleCollider>(0.4f, 2.0f, Vec3(0.0f, 1.0f, 0.0f));
    body = &go.AddComponent<Rigidbody>();
    // Without this a frame would let the character drop, and the heights and gaps chosen by the
    // tests would no longer hold.
    body->useGravity = false;
    body->constraints = RigidbodyConstraints::FreezeRotation;
    tr = &go.GetTransform();
  }

  Engine engine;
  PhysicsWorld* physics = nullptr;
  // This pointer and the two below stay null until Character() has run. The engine's scene holds
  // the components.
  CapsuleCollider* capsule = nullptr;
  Rigidbody* body = nullptr;
  Transform* tr = nullptr;
};

// ---- ground level ----

struct GroundCase {
  const char* name;
  float feetHeight;  // ground top at 2.5
  // How far below the feet ground still counts. Feet at 3.3 are 0.8 above the top and found with a
  // reach of 1; feet at 4.0 are 1.5 above and are not.
  float detection;
  bool found;
  float current;  // feet above ground as reported
};

// The shared fixture is a plain Test, so the parameter comes in through a second base. That lets
// it serve the unparameterised tests too.
class GroundLevel : public AXSRaycastTest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(GroundLevel, MinHoldsTheGroundHeightWhenGroundIsWithinReach) {
  const GroundCase& c = GetParam();
  Box("Ground", Vec3(0.0f, 2.0f, 0.0f), Vec3(20.0f, 1.0f, 20.0f));  // top at 2.5
  Character(Vec3(0.0f, c.feetHeight, 0.0f));
  RaycastHit hit;
  // An arbitrary start value no case can produce, so that a miss can be seen to leave it alone.
  FloatMinMax level(-7.0f, -7.0f, -7.0f);
  // The last two arguments are the heights used for the level. 0.5 above the ground top gives the
  // maximum of 3.0. A gap below 0.1 is reported as 0, so feet at 2.58, only 0.08 up, count as
  // standing.
  const bool found = AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, c.detection, 0.0f, kObstacles, 0.1f, 0.5f);
  ASSERT_EQ(found, c.found);
  if (found) {
    EXPECT_NEAR(level.min, 2.5f, 1e-3f);
    EXPECT_NEAR(level.max, 3.0f, 1e-3f);
    EXPECT_NEAR(level.current, c.current, 2e-3f);
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Ground");
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
  } else {
    EXPECT_EQ(level.min, -7.0f);  // untouched
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, GroundLevel,
                         ::testing::Values(GroundCase{"standing", 2.5f, 1.0f, true, 0.0f},
                                           GroundCase{"within_min", 2.58f, 1.0f, true, 0.0f},
                                           GroundCase{"hovering", 3.3f, 1.0f, true, 0.8f},
                                           GroundCase{"out_of_reach", 4.0f, 1.0f, false, 0.0f},
                                           GroundCase{"high_with_long_reach", 14.5f, 12.5f, true, 12.0f}),
                         [](const ::testing::TestParamInfo<GroundCase>& info) { return std::string(info.param.name); });

TEST_F(AXSRaycastTest, GroundLevelSkipsOtherLayersTriggersAndTheCharactersOwnColliders) {
  Box("Ground", Vec3(0.0f, -0.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f));
  // Its top is at 1.1 and the mist's at 2.1, both between the feet at 3 and the ground at 0. A
  // query that failed to skip them would report one of them first.
  Box("Water", Vec3(0.0f, 1.0f, 0.0f), Vec3(20.0f, 0.2f, 20.0f), 4);  // another layer
  Box("Mist", Vec3(0.0f, 2.0f, 0.0f), Vec3(20.0f, 0.2f, 20.0f)).SetIsTrigger(true);
  Character(Vec3(0.0f, 3.0f, 0.0f));
  // A foot part of the character itself, on the ground layer.
  SceneObject& foot = engine.GetScene().CreateSceneObject("Foot", &capsule->GetSceneObject());
  // Puts the part at a height of 2.7, just below the feet and so right in the path of the search.
  // It is on a layer the mask accepts, which means only its belonging to the character can exclude
  // it.
  foot.GetTransform().SetLocalPosition(Vec3(0.0f, -0.3f, 0.0f));
  foot.AddComponent<BoxCollider>(Vec3(0.3f));
  RaycastHit hit;
  FloatMinMax level;
  ASSERT_TRUE(AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, 5.0f, 0.0f, kObstacles, 0.1f, 0.5f));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Ground");
  EXPECT_NEAR(level.min, 0.0f, 1e-3f);
  // Nothing in the scene is on layer 7, so the same spot now finds no ground.
  EXPECT_FALSE(AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, 5.0f, 0.0f, LayerMask::Layer(7), 0.1f, 0.5f));
}

TEST_F(AXSRaycastTest, GroundLevelFindsALedgeBesideTheFeetAndLooksAheadWithTheOffset) {
  Box("Ledge", Vec3(0.0f, -0.5f, 3.0f), Vec3(10.0f, 1.0f, 6.0f));  // top at 0, from z = 0 to 6
  // Feet 0.2 m past the ledge's edge: the ray misses, the sphere catches the edge.
  Character(Vec3(0.0f, 0.3f, -0.2f));
  RaycastHit hit;
  FloatMinMax level;
  ASSERT_TRUE(AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, 1.0f, 0.0f, kObstacles, 0.1f, 0.5f));
  EXPECT_NEAR(level.min, 0.0f, 2e-3f);
  // Far out over the drop only the forward offset reaches the ledge.
  tr->SetPosition(Vec3(0.0f, 0.3f, -1.5f));
  // The edge is 1.5 m away, well outside the capsule's radius of 0.4, so the wider sphere cannot
  // help either.
  EXPECT_FALSE(AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, 1.0f, 0.0f, kObstacles, 0.1f, 0.5f));
  ASSERT_TRUE(AXSRaycast::CheckGroundLevel(*tr, *capsule, hit, level, 1.0f, 2.0f, kObstacles, 0.1f, 0.5f));
  EXPECT_NEAR(level.min, 0.0f, 1e-3f);
  // The search starts 2 m ahead of the character: -1.5 + 2 = 0.5, half a metre inside the ledge.
  EXPECT_NEAR(hit.point.z, 0.5f, 1e-3f);
}

// ---- move-stop weight ----

struct StopCase {
  const char* name;
  float gap;  // from the capsule's surface to the wall (negative: no wall)
  // The weight left by the previous call. It matters because the helper updates the value in
  // place.
  float weightIn;
  float expected;
  float tolerance;
};

class MoveStop : public AXSRaycastTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(MoveStop, WeightIsZeroWhenClearAndNearOneAtAWall) {
  const StopCase& c = GetParam();
  Character(Vec3(0.0f, 5.0f, 0.0f));
  // Capsule radius, gap and half the wall's 1 m thickness add up to the wall's centre. With a gap
  // of 0.75 the centre is at 1.65 and the near face at 1.15, which is 0.75 beyond the capsule's
  // surface.
  if (c.gap >= 0.0f) Box("Wall", Vec3(0.0f, 5.0f, 0.4f + c.gap + 0.5f), Vec3(10.0f, 10.0f, 1.0f));
  // Runs before the velocity is set: at 6 m/s a frame would carry the body 0.12 m and change the
  // gap under test.
  engine.RunFrame();
  body->SetVelocity(Vec3(0.0f, 0.0f, 6.0f));
  RaycastHit hit;
  float weight = c.weightIn;
  // The weight is 1 - gap / 1.5, so 0.75 gives 0.5 and 0.01 gives 0.993. From a start of 0 it gets
  // there in a single call, so a rise is not eased. With nothing in reach, 0.7 falls straight to
  // 0.
  AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  EXPECT_GE(weight, 0.0f);
  EXPECT_LE(weight, 1.0f);
  EXPECT_NEAR(weight, c.expected, c.tolerance);
  if (c.gap >= 0.0f && c.gap < 1.5f) {
    ASSERT_TRUE(hit.collider);
    // The normal points back at the character, against the direction of the move.
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Gaps, MoveStop,
                         ::testing::Values(StopCase{"nothing_there", -1.0f, 0.0f, 0.0f, 0.0f},
                                           StopCase{"nothing_there_releases", -1.0f, 0.7f, 0.0f, 0.0f},
                                           StopCase{"beyond_reach", 2.0f, 0.0f, 0.0f, 0.0f},
                                           StopCase{"half_way", 0.75f, 0.0f, 0.5f, 0.01f},
                                           StopCase{"touching", 0.0f, 0.0f, 1.0f, 0.01f},
                                           StopCase{"nearly_touching", 0.01f, 0.3f, 0.99f, 0.01f}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(AXSRaycastTest, MoveStopLooksAlongTheMoveAndEasesOffSmoothly) {
  Character(Vec3(0.0f, 5.0f, 0.0f));
  Box("Wall", Vec3(0.0f, 5.0f, 0.4f + 0.5f), Vec3(10.0f, 10.0f, 1.0f));  // touching, ahead (+z)
  engine.RunFrame();
  RaycastHit hit;
  float weight = 0.0f;
  // Moving away from the wall: nothing in the way.
  body->SetVelocity(Vec3(0.0f, 0.0f, -6.0f));
  AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  EXPECT_EQ(weight, 0.0f);
  // Nearly still: the transform's forward (toward the wall) is the way ahead.
  body->SetVelocity(Vec3(0.0f));
  AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  EXPECT_GT(weight, 0.99f);
  // The wall recedes to half the reach: the weight eases toward 0.5 at 10 per second.
  capsule->GetTransform().SetPosition(Vec3(0.0f, 5.0f, -0.75f));
  // No frame runs after the move, so the new position has to be handed to the physics world by
  // hand before the next cast. The capsule's front is now at -0.35 and the wall's face at 0.4, a
  // gap of 0.75.
  physics->SyncTransforms();
  body->SetVelocity(Vec3(0.0f, 0.0f, 6.0f));
  AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  // One step from 1 toward 0.5 by a fifth of the way gives 0.9. Only a falling weight with a wall
  // still in reach is eased like this.
  EXPECT_NEAR(weight, math::Lerp(1.0f, 0.5f, 10.0f * 0.02f), 0.01f);
  // Each call leaves 0.8 of the remaining difference, so after 200 calls nothing measurable is
  // left.
  for (int i = 0; i < 200; ++i) AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  EXPECT_NEAR(weight, 0.5f, 0.01f);
  // An escape sideways into a wall on the left.
  Box("LeftWall", Vec3(-0.4f - 0.5f, 5.0f, -0.75f), Vec3(1.0f, 10.0f, 10.0f));
  body->SetVelocity(Vec3(-6.0f, 0.0f, 0.0f));
  AXSRaycast::CheckMoveStopWeight(*body, *capsule, kObstacles, hit, weight, 1.5f, 10.0f);
  // The weight rises from 0.5 in one call. An eased step would have reached only 0.6, too late to
  // stop at a wall that is already touching.
  EXPECT_GT(weight, 0.99f);
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "LeftWall");
}

// ---- forward obstacle ----

TEST_F(AXSRaycastTest, ForwardRayCollisionReportsTheObstaclesNormalWithinTheDistance) {
  Character(Vec3(0.0f, 5.0f, 0.0f));
  Box("Wall", Vec3(0.0f, 5.0f, 0.4f + 0.8f + 0.5f), Vec3(10.0f, 10.0f, 1.0f));  // 0.8 m ahead of the capsule
  RaycastHit hit;
  ASSERT_TRUE(AXSRaycast::CheckForwardRayCollision(*tr, tr->Forward(), *capsule, hit, kObstacles, 1.0f, true));
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  // The distance counts from the capsule's surface and not from the pivot: the wall's face is at
  // 1.2 and the radius takes 0.4.
  EXPECT_NEAR(hit.distance, 0.8f, 2e-3f);
  // The crash angle of a head-on impact: |90 - angle(forward, -normal)| = 90.
  EXPECT_NEAR(std::fabs(90.0f - math::Angle(tr->Forward(), -hit.normal)), 90.0f, 0.01f);
  // The reach of 0.7 ends 0.1 short of the wall, which shows that the limit too is measured from
  // the surface.
  EXPECT_FALSE(AXSRaycast::CheckForwardRayCollision(*tr, tr->Forward(), *capsule, hit, kObstacles, 0.7f, true));
  EXPECT_FALSE(
      AXSRaycast::CheckForwardRayCollision(*tr, tr->Forward(), *capsule, hit, LayerMask::Layer(3), 1.0f, true));
  EXPECT_FALSE(AXSRaycast::CheckForwardRayCollision(*tr, -tr->Forward(), *capsule, hit, kObstacles, 1.0f, true));
}

TEST_F(AXSRaycastTest, ForwardRayCollisionOnAnAngledWallAndPastOwnPartsAndTriggers) {
  Character(Vec3(0.0f, 5.0f, 0.0f));
  BoxCollider& wall = Box("Slanted", Vec3(0.0f, 6.0f, 1.5f), Vec3(10.0f, 10.0f, 0.2f));
  wall.GetTransform().SetRotation(math::Euler(0.0f, 45.0f, 0.0f));
  // A trigger between the character and the wall, at the height of the capsule's middle. It would
  // be hit first if triggers counted.
  Box("Fog", Vec3(0.0f, 6.0f, 0.7f), Vec3(2.0f, 2.0f, 0.1f)).SetIsTrigger(true);
  SceneObject& hand = engine.GetScene().CreateSceneObject("Hand", &capsule->GetSceneObject());
  // The hand sits at z 0.5 to 0.7, outside the capsule's own surface at 0.4 and in line with the
  // cast, so it has to be skipped as a part of the character.
  hand.GetTransform().SetLocalPosition(Vec3(0.0f, 1.0f, 0.6f));
  hand.AddComponent<SphereCollider>(0.1f);
  RaycastHit hit;
  ASSERT_TRUE(AXSRaycast::CheckForwardRayCollision(*tr, tr->Forward(), *capsule, hit, kObstacles, 2.0f));
  EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Slanted");
  // The wall's near face looks along -z before it is turned, so the same rotation applied to that
  // direction gives the expected normal.
  const Vec3 expected = math::Euler(0.0f, 45.0f, 0.0f) * kVec3Back;
  EXPECT_NEAR(math::Distance(hit.normal, expected), 0.0f, 1e-3f);
  // A glancing 45 degree impact gives a crash angle of 45.
  EXPECT_NEAR(std::fabs(90.0f - math::Angle(tr->Forward(), -hit.normal)), 45.0f, 0.05f);
}

TEST_F(AXSRaycastTest, WithoutAPhysicsWorldNothingIsFoundAndTheBrakeIsOff) {
  Character(Vec3(0.0f, 5.0f, 0.0f));
  Engine bare;  // no physics world
  SceneObject& lone = bare.GetScene().CreateSceneObject("Lone");
  CapsuleCollider& c = lone.AddComponent<CapsuleCollider>();
  Rigidbody& rb = lone.AddComponent<Rigidbody>();
  RaycastHit hit;
  FloatMinMax level;
  // Starts above zero so that the final check proves the helper wrote to it.
  float weight = 0.5f;
  EXPECT_FALSE(AXSRaycast::CheckForwardRayCollision(lone.GetTransform(), kVec3Forward, c, hit, kObstacles, 1.0f));
  EXPECT_FALSE(AXSRaycast::CheckGroundLevel(lone.GetTransform(), c, hit, level, 1.0f, 0.0f, kObstacles, 0.1f, 0.5f));
  // With no world to ask, the way counts as clear. Leaving the old weight in place would keep the
  // character braked for good.
  AXSRaycast::CheckMoveStopWeight(rb, c, kObstacles, hit, weight, 1.5f, 10.0f);
  EXPECT_EQ(weight, 0.0f);
}

}  // namespace
}  // namespace vigil
