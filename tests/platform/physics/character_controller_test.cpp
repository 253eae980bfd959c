// The character controller: sliding along walls and floors, steps, slopes, ceilings,
// push-out, and its place in the world (queries, triggers, bodies).
#include <cmath>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

constexpr int kPlayerLayer = 1;
constexpr LayerMask kWorldLayers = LayerMask::Layer(0);

class Controller : public PhysicsTest {
 protected:
  // An upright capsule 2 m tall, radius 0.5, pivot at its feet, standing at `feet`.
  CharacterController& Character(const Vec3& feet) {
    SceneObject& go = Object("Player", feet, kPlayerLayer);
    go.SetTag("Player");
    return go.AddComponent<CharacterController>(0.5f, 2.0f, Vec3(0.0f, 1.0f, 0.0f));
  }
  // True when the capsule (a hair thinner than the controller's) touches nothing of the world.
  bool Clear(const CharacterController& cc) {
    const Vec3 c = cc.GetTransform().Position() + cc.Center();
    const float r = cc.Radius() - 0.002f;
    const float half = cc.Height() * 0.5f - cc.Radius();
    return !physics->CheckCapsule(c - Vec3(0.0f, half, 0.0f), c + Vec3(0.0f, half, 0.0f), r, kWorldLayers,
                                  QueryTriggerInteraction::Ignore);
  }
};

TEST_F(Controller, LandsOnTheFloorAndIsGrounded) {
  Floor();
  CharacterController& cc = Character(Vec3(0.0f, 0.5f, 0.0f));
  EXPECT_FALSE(cc.IsGrounded());
  const CollisionFlags f = cc.Move(Vec3(0.0f, -2.0f, 0.0f));
  EXPECT_TRUE(HasFlag(f, CollisionFlags::Below));
  EXPECT_FALSE(HasFlag(f, CollisionFlags::Sides));
  EXPECT_TRUE(cc.IsGrounded());
  EXPECT_NEAR(cc.GetTransform().Position().y, cc.skinWidth, 2e-3f);
  EXPECT_TRUE(Clear(cc));
  // Walking on: stays on the floor, grounded.
  for (int i = 0; i < 20; ++i) cc.Move(Vec3(0.1f, -0.05f, 0.0f));
  EXPECT_TRUE(cc.IsGrounded());
  EXPECT_NEAR(cc.GetTransform().Position().x, 2.0f, 1e-3f);
  EXPECT_NEAR(cc.GetTransform().Position().y, cc.skinWidth, 3e-3f);
}

TEST_F(Controller, MovingAgainstAWallSlidesAlongItAndNeverEndsInside) {
  Floor();
  StaticBox("Wall", Vec3(3.0f, 2.0f, 0.0f), Vec3(2.0f, 4.0f, 40.0f));  // face at x = 2
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  cc.Move(Vec3(0.0f, -0.1f, 0.0f));
  CollisionFlags last = CollisionFlags::None;
  for (int i = 0; i < 60; ++i) {
    last = cc.Move(Vec3(0.1f, -0.05f, 0.1f));  // diagonally into the wall
    ASSERT_TRUE(Clear(cc)) << "inside at move " << i;
    ASSERT_LE(cc.GetTransform().Position().x, 2.0f - 0.5f + 1e-3f) << "move " << i;
  }
  const Vec3 p = cc.GetTransform().Position();
  EXPECT_NEAR(p.x, 2.0f - 0.5f - cc.skinWidth, 3e-3f);  // stops a skin short of the wall
  EXPECT_NEAR(p.z, 6.0f, 0.01f);                        // the along-wall part is kept in full
  EXPECT_TRUE(HasFlag(last, CollisionFlags::Sides));
  EXPECT_TRUE(HasFlag(last, CollisionFlags::Below));

  // One long move straight at the wall stops at it too (no passing through).
  cc.GetTransform().SetPosition(Vec3(-5.0f, cc.GetTransform().Position().y, 0.0f));
  cc.Move(Vec3(30.0f, 0.0f, 0.0f));
  EXPECT_NEAR(cc.GetTransform().Position().x, 2.0f - 0.5f - cc.skinWidth, 3e-3f);
  EXPECT_TRUE(Clear(cc));
}

// Against boxes, spheres and upright capsules the capsule's sweeps and push-outs are solved
// exactly; against a triangle mesh Bullet's GJK does it. One wall turned about the vertical,
// as a box and as the mesh of its twelve triangles, must stop and slide the character alike.
TEST_F(Controller, ATurnedWallStopsItAsItsOwnTriangleMeshDoes) {
  Floor();
  const Quat turn = math::Euler(0.0f, 30.0f, 0.0f);
  BoxCollider& box = StaticBox("Wall", Vec3(3.0f, 2.0f, 0.0f), Vec3(2.0f, 4.0f, 40.0f));
  box.GetTransform().SetRotation(turn);
  auto mesh = std::make_shared<TriangleMesh>();
  for (int i = 0; i < 8; ++i)
    mesh->vertices.push_back(Vec3(i & 1 ? 1.0f : -1.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 20.0f : -20.0f));
  mesh->indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  SceneObject& meshWall = Object("MeshWall", Vec3(3.0f, 2.0f, 0.0f));
  meshWall.GetTransform().SetRotation(turn);
  MeshCollider& triangles = meshWall.AddComponent<MeshCollider>(mesh);
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, -1.0f));
  auto walk = [&] {
    cc.GetTransform().SetPosition(Vec3(0.0f, 0.02f, -1.0f));
    cc.Move(Vec3(0.0f, -0.1f, 0.0f));
    for (int i = 0; i < 60; ++i) {
      cc.Move(Vec3(0.1f, -0.05f, 0.03f));
      EXPECT_TRUE(Clear(cc)) << "inside at move " << i;
    }
    return cc.GetTransform().Position();
  };
  triangles.SetEnabled(false);
  const Vec3 byBox = walk();
  box.SetEnabled(false);
  triangles.SetEnabled(true);
  const Vec3 byMesh = walk();
  EXPECT_NEAR(byBox.x, byMesh.x, 5e-3f);
  EXPECT_NEAR(byBox.y, byMesh.y, 5e-3f);
  EXPECT_NEAR(byBox.z, byMesh.z, 5e-3f);
  // And it got there: along the wall, a skin and a radius off its turned face.
  const Vec3 normal = turn * Vec3(-1.0f, 0.0f, 0.0f);
  const float off = glm::dot(byBox - Vec3(3.0f, 0.0f, 0.0f), normal) - 1.0f;
  EXPECT_NEAR(off, 0.5f + cc.skinWidth, 3e-3f);
  EXPECT_GT(byBox.z, 1.0f);
}

TEST_F(Controller, FollowsTheCreaseOfTwoWalls) {
  Floor();
  StaticBox("WallX", Vec3(3.0f, 2.0f, 0.0f), Vec3(2.0f, 4.0f, 20.0f));  // face at x = 2
  StaticBox("WallZ", Vec3(0.0f, 2.0f, 3.0f), Vec3(20.0f, 4.0f, 2.0f));  // face at z = 2
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  for (int i = 0; i < 40; ++i) {
    cc.Move(Vec3(0.1f, -0.05f, 0.1f));
    ASSERT_TRUE(Clear(cc)) << "move " << i;
  }
  const Vec3 p = cc.GetTransform().Position();
  EXPECT_NEAR(p.x, 1.5f - cc.skinWidth, 5e-3f);
  EXPECT_NEAR(p.z, 1.5f - cc.skinWidth, 5e-3f);
}

struct StepCase {
  const char* name;
  float height;
  bool climbs;
};

class KerbSteps : public Controller, public ::testing::WithParamInterface<StepCase> {};

TEST_P(KerbSteps, ClimbsKerbsUpToTheStepOffset) {
  const StepCase& c = GetParam();
  Floor();
  StaticBox("Kerb", Vec3(5.0f, c.height * 0.5f, 0.0f), Vec3(6.0f, c.height, 10.0f));  // from x = 2
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  cc.Move(Vec3(0.0f, -0.1f, 0.0f));
  for (int i = 0; i < 40; ++i) {
    cc.Move(Vec3(0.1f, -0.1f, 0.0f));
    ASSERT_TRUE(Clear(cc)) << "move " << i;
  }
  const Vec3 p = cc.GetTransform().Position();
  if (c.climbs) {
    EXPECT_GT(p.x, 3.0f);
    EXPECT_NEAR(p.y, c.height + cc.skinWidth, 5e-3f);
    EXPECT_TRUE(cc.IsGrounded());
  } else {
    EXPECT_NEAR(p.x, 2.0f - 0.5f - cc.skinWidth, 3e-3f);
    EXPECT_NEAR(p.y, cc.skinWidth, 5e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Kerbs, KerbSteps,
                         ::testing::Values(StepCase{"low_kerb", 0.2f, true}, StepCase{"at_the_limit", 0.27f, true},
                                           StepCase{"wall_too_high", 0.5f, false}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

struct SlopeCase {
  const char* name;
  float degrees;
  bool walksUp;
};

class Slopes : public Controller, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(Slopes, WalksUpSlopesWithinTheLimitOnly) {
  const SlopeCase& c = GetParam();
  Floor();
  // A long ramp rising along +x from x = 1, tilted about z.
  SceneObject& ramp = Object("Ramp", Vec3(0.0f));
  const float len = 20.0f;
  const float a = c.degrees * math::kDeg2Rad;
  ramp.GetTransform().SetPosition(
      Vec3(1.0f + std::cos(a) * len * 0.5f + std::sin(a) * 0.5f, std::sin(a) * len * 0.5f - std::cos(a) * 0.5f, 0.0f));
  ramp.GetTransform().SetRotation(math::AngleAxis(c.degrees, kVec3Forward));
  ramp.AddComponent<BoxCollider>(Vec3(len, 1.0f, 10.0f));
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  cc.stepOffset = 0.0f;
  cc.Move(Vec3(0.0f, -0.1f, 0.0f));
  for (int i = 0; i < 60; ++i) {
    cc.Move(Vec3(0.1f, -0.2f, 0.0f));
    ASSERT_TRUE(Clear(cc)) << "move " << i;
  }
  const float y = cc.GetTransform().Position().y;
  if (c.walksUp) {
    EXPECT_GT(y, 1.0f);
    EXPECT_TRUE(cc.IsGrounded());
    // Standing still on it under gravity: no sliding back down.
    const Vec3 standing = cc.GetTransform().Position();
    for (int i = 0; i < 30; ++i) cc.Move(Vec3(0.0f, -0.2f, 0.0f));
    EXPECT_NEAR(math::Distance(cc.GetTransform().Position(), standing), 0.0f, 2e-3f);
    EXPECT_TRUE(cc.IsGrounded());
  } else {
    EXPECT_LT(y, 0.3f);  // no height gained by pushing against it
    EXPECT_FALSE(HasFlag(cc.Flags(), CollisionFlags::Below) && y > 0.3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Ramps, Slopes,
                         ::testing::Values(SlopeCase{"gentle_30", 30.0f, true}, SlopeCase{"steep_60", 60.0f, false}),
                         [](const ::testing::TestParamInfo<SlopeCase>& info) { return std::string(info.param.name); });

TEST_F(Controller, FallingOntoASteepSlopeSlidesDownIt) {
  Floor();
  SceneObject& ramp = Object("Ramp", Vec3(5.0f, 0.0f, 0.0f));
  ramp.GetTransform().SetRotation(math::AngleAxis(60.0f, kVec3Forward));
  ramp.AddComponent<BoxCollider>(Vec3(10.0f, 0.5f, 10.0f));  // rises toward +x
  CharacterController& cc = Character(Vec3(5.0f, 6.0f, 0.0f));
  float lastX = cc.GetTransform().Position().x;
  for (int i = 0; i < 80; ++i) {
    cc.Move(Vec3(0.0f, -0.2f, 0.0f));
    ASSERT_TRUE(Clear(cc)) << "move " << i;
    EXPECT_LE(cc.GetTransform().Position().x, lastX + 1e-4f);  // only ever down the slope
    lastX = cc.GetTransform().Position().x;
  }
  // Down at the foot of the slope (it meets the floor near x = 4.7), standing on the floor.
  EXPECT_LT(cc.GetTransform().Position().x, 4.6f);
  EXPECT_NEAR(cc.GetTransform().Position().y, cc.skinWidth, 5e-3f);
  EXPECT_TRUE(cc.IsGrounded());
}

TEST_F(Controller, CeilingStopsAJumpAndSetsAbove) {
  Floor();
  StaticBox("Ceiling", Vec3(0.0f, 3.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f));  // underside at y = 3
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  const CollisionFlags f = cc.Move(Vec3(0.0f, 5.0f, 0.0f));
  EXPECT_TRUE(HasFlag(f, CollisionFlags::Above));
  EXPECT_FALSE(cc.IsGrounded());
  EXPECT_NEAR(cc.GetTransform().Position().y + 2.0f, 3.0f - cc.skinWidth, 3e-3f);
}

TEST_F(Controller, IsPushedOutOfGeometryItWasTeleportedInto) {
  Floor();
  StaticBox("Pillar", Vec3(0.0f, 2.0f, 0.0f), Vec3(1.0f, 4.0f, 1.0f));
  CharacterController& cc = Character(Vec3(0.8f, 0.02f, 0.0f));  // overlapping the pillar by 0.2 m
  ASSERT_FALSE(Clear(cc));
  cc.Move(Vec3(0.0f, -0.01f, 0.0f));
  EXPECT_TRUE(Clear(cc));
  EXPECT_GE(cc.GetTransform().Position().x, 0.5f + 0.5f - 1e-3f);
}

TEST_F(Controller, ReshapingAndSwitchingOffAtRunTime) {
  Floor();
  StaticBox("Beam", Vec3(3.0f, 2.25f, 0.0f), Vec3(1.0f, 0.5f, 10.0f));  // underside at y = 2
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  cc.Move(Vec3(0.0f, -0.1f, 0.0f));
  for (int i = 0; i < 40; ++i) cc.Move(Vec3(0.1f, -0.05f, 0.0f));
  EXPECT_LT(cc.GetTransform().Position().x, 2.5f);  // 2 m tall: blocked by the beam
  cc.SetHeight(1.5f);
  cc.SetCenter(Vec3(0.0f, 0.75f, 0.0f));
  for (int i = 0; i < 40; ++i) cc.Move(Vec3(0.1f, -0.05f, 0.0f));
  EXPECT_GT(cc.GetTransform().Position().x, 4.0f);  // ducked under
  EXPECT_TRUE(Clear(cc));

  cc.SetEnabled(false);
  const Vec3 before = cc.GetTransform().Position();
  EXPECT_EQ(cc.Move(Vec3(1.0f, 0.0f, 0.0f)), CollisionFlags::None);
  EXPECT_EQ(cc.GetTransform().Position(), before);
  EXPECT_FALSE(physics->Raycast(before + Vec3(0.0f, 0.5f, -5.0f), kVec3Forward, 10.0f, LayerMask::Layer(kPlayerLayer)));
  cc.SetEnabled(true);
  EXPECT_TRUE(physics->Raycast(before + Vec3(0.0f, 0.5f, -5.0f), kVec3Forward, 10.0f, LayerMask::Layer(kPlayerLayer)));
}

TEST_F(Controller, IgnoresItsOwnObjectsCollidersAndSeesTriggersItCrosses) {
  Floor();
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  // The hookshot set-up: a kinematic body on the same object with its capsule collider off,
  // and a solid box riding on that body, which must not block the controller.
  cc.GetSceneObject().AddComponent<CapsuleCollider>(0.5f, 2.0f, Vec3(0.0f, 1.0f, 0.0f)).SetEnabled(false);
  cc.GetSceneObject().AddComponent<BoxCollider>(Vec3(0.4f), Vec3(0.0f, 1.0f, 0.3f));
  Rigidbody& rb = cc.GetSceneObject().AddComponent<Rigidbody>();
  rb.isKinematic = true;
  SceneObject& zone = Object("Zone", Vec3(5.0f, 1.0f, 0.0f));
  zone.AddComponent<BoxCollider>(Vec3(2.0f)).SetIsTrigger(true);
  ContactRecorder& log = zone.AddComponent<ContactRecorder>();
  for (int i = 0; i < 50; ++i) {
    cc.Move(Vec3(0.2f, -0.05f, 0.0f));  // flies through the trigger, is not blocked by it
    Steps(1);
  }
  EXPECT_NEAR(cc.GetTransform().Position().x, 10.0f, 1e-3f);
  // One enter and one exit per collider of the player: the controller and the box.
  EXPECT_EQ(log.Count("enter"), 2);
  EXPECT_EQ(log.Count("exit"), 2);
  // The kinematic body followed the transform.
  EXPECT_NEAR(rb.Position().x, 10.0f, 1e-3f);
}

TEST_F(Controller, DynamicBodiesTreatItAsAnObstacle) {
  Floor();
  CharacterController& cc = Character(Vec3(0.0f, 0.02f, 0.0f));
  Rigidbody& ball = Ball("Ball", Vec3(0.0f, 4.0f, 0.0f), 0.3f);
  ContactRecorder& log = ball.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(100);
  EXPECT_NEAR(ball.Position().y, 2.02f + 0.3f, 0.05f);  // resting on the head
  EXPECT_EQ(log.Count("collision"), 1);
  EXPECT_EQ(log.entries[0].other, "Player");
  (void)cc;
}

TEST_F(Controller, SimpleMoveAppliesGravityAndWalks) {
  Floor();
  CharacterController& cc = Character(Vec3(0.0f, 3.0f, 0.0f));
  struct Walker : Component {
    CharacterController* cc = nullptr;
    void Update() override { cc->SimpleMove(Vec3(2.0f, 0.0f, 0.0f)); }
  };
  cc.GetSceneObject().AddComponent<Walker>().cc = &cc;
  engine.RunFor(2.0);
  EXPECT_TRUE(cc.IsGrounded());
  EXPECT_NEAR(cc.GetTransform().Position().y, cc.skinWidth, 5e-3f);
  EXPECT_NEAR(cc.GetTransform().Position().x, 4.0f, 0.05f);
  EXPECT_NEAR(cc.Velocity().x, 2.0f, 1e-3f);
}

}  // namespace
}  // namespace vigil::test
