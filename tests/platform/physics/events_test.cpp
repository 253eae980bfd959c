// Trigger and collision callbacks between steps: once per pair, on both sides, with the
// other body's velocity, filtered by the layer matrix.
#include <algorithm>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

using Events = PhysicsTest;

// A trigger volume at the origin, 2 m wide, with a recorder.
ContactRecorder& TriggerVolume(SceneObject& go) {
  go.AddComponent<BoxCollider>(Vec3(2.0f)).SetIsTrigger(true);
  return go.AddComponent<ContactRecorder>();
}

TEST_F(Events, TriggerReportsEnterAndExitOnceEachForALayer8Body) {
  SceneObject& building = Object("Building", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(building);
  Rigidbody& body = Ball("Climber", Vec3(0.0f, 0.0f, -3.0f), 0.3f, 1.0f, 8);
  body.useGravity = false;
  ContactRecorder& climber = body.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(1);
  body.SetVelocity(Vec3(0.0f, 0.0f, 5.0f));

  int enteredAtStep = -1, exitedAtStep = -1;
  for (int i = 0; i < 100; ++i) {
    Steps(1);
    if (enteredAtStep < 0 && volume.Count("enter") == 1) enteredAtStep = i;
    if (exitedAtStep < 0 && volume.Count("exit") == 1) exitedAtStep = i;
  }
  ASSERT_EQ(volume.entries.size(), 2u);
  EXPECT_EQ(volume.entries[0].kind, "enter");
  EXPECT_EQ(volume.entries[0].other, "Climber");
  EXPECT_EQ(volume.entries[1].kind, "exit");
  EXPECT_EQ(body.GetSceneObject().Layer(), 8);
  // The ball's front reaches the volume after 1.7 m (0.34 s, step 17) and its back leaves after
  // 4.3 m (0.86 s); the report comes at most a step later.
  EXPECT_GE(enteredAtStep, 16);
  EXPECT_LE(enteredAtStep, 18);
  EXPECT_GE(exitedAtStep, 42);
  EXPECT_LE(exitedAtStep, 44);
  // The body hears about it too, and nothing collided: triggers do not block.
  ASSERT_EQ(climber.entries.size(), 2u);
  EXPECT_EQ(climber.entries[0].kind, "enter");
  EXPECT_EQ(climber.entries[0].other, "Building");
  EXPECT_NEAR(body.Velocity().z, 5.0f, 1e-4f);
}

TEST_F(Events, StaticCollidersAndKinematicBodiesWakeTriggersButNotEachOther) {
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(zone);
  StaticBox("Kerb", Vec3(0.0f), Vec3(0.5f));  // static inside static trigger: no event
  Rigidbody& cart = BoxBody("Cart", Vec3(0.0f, 0.0f, 4.0f), Vec3(0.5f));
  cart.isKinematic = true;
  ContactRecorder& cartLog = cart.GetSceneObject().AddComponent<ContactRecorder>();
  for (int i = 0; i < 60; ++i) {
    cart.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 4.0f - 0.1f * float(i + 1)));
    Steps(1);
  }
  // The kinematic cart passes the trigger (enter, exit) and the static kerb (nothing).
  ASSERT_EQ(volume.entries.size(), 2u);
  EXPECT_EQ(volume.entries[0].other, "Cart");
  EXPECT_EQ(volume.entries[1].kind, "exit");
  EXPECT_EQ(cartLog.Count("collision"), 0);
}

TEST_F(Events, ColliderDisabledInsideATriggerCountsAsLeaving) {
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(zone);
  Rigidbody& body = Ball("Visitor", Vec3(0.0f), 0.3f);
  body.useGravity = false;
  Steps(3);
  ASSERT_EQ(volume.Count("enter"), 1);
  body.GetSceneObject().GetComponent<SphereCollider>()->SetEnabled(false);
  Steps(3);
  EXPECT_EQ(volume.Count("exit"), 1);
  body.GetSceneObject().GetComponent<SphereCollider>()->SetEnabled(true);
  Steps(3);
  EXPECT_EQ(volume.Count("enter"), 2);
}

TEST_F(Events, DisabledComponentsHearNothing) {
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(zone);
  volume.SetEnabled(false);
  Rigidbody& body = Ball("Visitor", Vec3(0.0f), 0.3f);
  body.useGravity = false;
  Steps(3);
  EXPECT_TRUE(volume.entries.empty());
}

TEST_F(Events, ATriggerRidingOnABodySensesWhatTheBodyPasses) {
  StaticBox("Pillar", Vec3(1.2f, 0.0f, 5.0f), Vec3(0.5f, 4.0f, 0.5f));  // beside the path
  Rigidbody& body = Ball("Runner", Vec3(0.0f, 0.0f, 0.0f), 0.3f);
  body.useGravity = false;
  SceneObject& sensor = scene().CreateSceneObject("Sensor", &body.GetSceneObject());
  sensor.AddComponent<SphereCollider>(1.2f).SetIsTrigger(true);
  ContactRecorder& runner = body.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(1);
  body.SetVelocity(Vec3(0.0f, 0.0f, 5.0f));
  Steps(100);
  // The solid ball never touches the pillar; the sensor on it enters and leaves it.
  EXPECT_EQ(runner.Count("collision"), 0);
  EXPECT_EQ(runner.Count("enter"), 1);
  EXPECT_EQ(runner.Count("exit"), 1);
  EXPECT_GT(body.Position().z, 9.0f);
  EXPECT_EQ(sensor.GetComponent<SphereCollider>()->AttachedRigidbody(), &body);
}

TEST_F(Events, EachColliderOfACompoundBodyReportsItsOwnContact) {
  ContactRecorder& floor = Floor().GetSceneObject().AddComponent<ContactRecorder>();
  SceneObject& pair = Object("Pair", Vec3(0.0f, 1.0f, 0.0f));
  pair.AddComponent<BoxCollider>(Vec3(0.5f), Vec3(-1.0f, 0.0f, 0.0f));
  SceneObject& child = scene().CreateSceneObject("Child", &pair);
  child.GetTransform().SetLocalPosition(Vec3(1.0f, 0.0f, 0.0f));
  child.AddComponent<SphereCollider>(0.25f);
  ContactRecorder& childLog = child.AddComponent<ContactRecorder>();
  pair.AddComponent<Rigidbody>();
  ContactRecorder& pairLog = pair.AddComponent<ContactRecorder>();
  Steps(100);
  ASSERT_EQ(floor.Count("collision"), 2);
  std::vector<std::string> others{floor.entries[0].other, floor.entries[1].other};
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{"Child", "Pair"}));
  EXPECT_EQ(pairLog.Count("collision"), 2);   // the body's object hears about both
  EXPECT_EQ(childLog.Count("collision"), 1);  // the child only about its own
}

TEST_F(Events, FallingBodyCollidesOnceWithNormalsTowardEachReceiver) {
  ContactRecorder& floor = Floor().GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& ball = Ball("Ball", Vec3(0.0f, 2.0f, 0.0f), 0.5f, 2.0f);
  ContactRecorder& ballLog = ball.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(150);  // falls, lands, rests for seconds
  ASSERT_EQ(ballLog.Count("collision"), 1);
  ASSERT_EQ(floor.Count("collision"), 1);
  EXPECT_EQ(ballLog.entries[0].other, "Floor");
  EXPECT_EQ(floor.entries[0].other, "Ball");
  EXPECT_GT(ballLog.firstNormals[0].y, 0.99f);  // from the floor up toward the ball
  EXPECT_LT(floor.firstNormals[0].y, -0.99f);
  EXPECT_GT(ballLog.impulses[0].y, 0.0f);
  // Dropped from 1.5 m above contact: it meets the floor at about sqrt(2 g h) = 5.4 m/s.
  EXPECT_NEAR(floor.otherSpeeds[0], 5.4f, 0.3f);
  EXPECT_NEAR(ballLog.otherSpeeds[0], 0.0f, 1e-6f);  // the floor is static
  EXPECT_NEAR(ballLog.relativeVelocities[0].y, 5.4f, 0.3f);  // the floor seen from the ball comes up
}

struct HitCase {
  float speed;
};

class VehicleHit : public PhysicsTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(VehicleHit, CollisionReportsTheOtherBodysSpeedAtImpact) {
  const float speed = GetParam().speed;
  Floor();
  SceneObject& character = Object("Enemy", Vec3(0.0f, 1.0f, 0.0f));
  character.AddComponent<CapsuleCollider>(0.4f, 2.0f);
  Rigidbody& enemyBody = character.AddComponent<Rigidbody>();
  enemyBody.mass = 80.0f;
  enemyBody.constraints = RigidbodyConstraints::FreezeRotation;
  ContactRecorder& enemy = character.AddComponent<ContactRecorder>();
  Rigidbody& vehicle = BoxBody("Vehicle", Vec3(0.0f, 1.0f, -6.0f), Vec3(2.0f, 1.5f, 4.0f), 1500.0f);
  vehicle.GetSceneObject().SetTag("Vehicle");
  vehicle.useGravity = false;
  vehicle.constraints = RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY;
  ContactRecorder& car = vehicle.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(5);
  vehicle.SetVelocity(Vec3(0.0f, 0.0f, speed));
  Steps(60);

  int hits = 0;
  for (std::size_t i = 0; i < enemy.entries.size(); ++i) {
    if (enemy.entries[i].other != "Vehicle") continue;
    ++hits;
    EXPECT_NEAR(enemy.otherSpeeds[i], speed, 0.05f * speed);
    EXPECT_NEAR(enemy.relativeVelocities[i].z, speed, 0.1f * speed);
  }
  EXPECT_EQ(hits, 1);
  ASSERT_GE(car.Count("collision"), 1);
  for (std::size_t i = 0; i < car.entries.size(); ++i) {
    if (car.entries[i].other == "Enemy") {
      EXPECT_LT(car.otherSpeeds[i], 0.5f);  // the enemy stood still
      break;
    }
  }
}

// A vehicle at 9 m/s and one at 15 m/s: the report is what decides "faster than 10 m/s".
INSTANTIATE_TEST_SUITE_P(Speeds, VehicleHit, ::testing::Values(HitCase{9.0f}, HitCase{15.0f}));

TEST_F(Events, KinematicVehicleMovedByItsTransformReportsItsSpeed) {
  Floor();
  Rigidbody& enemyBody = BoxBody("Enemy", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.8f, 2.0f, 0.8f), 80.0f);
  ContactRecorder& enemy = enemyBody.GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& vehicle = BoxBody("Vehicle", Vec3(0.0f, 1.0f, -5.0f), Vec3(2.0f, 1.5f, 4.0f));
  vehicle.isKinematic = true;
  Steps(2);
  // Driven by waypoints: 12 m/s as transform moves.
  for (int i = 0; i < 40; ++i) {
    vehicle.GetTransform().SetPosition(vehicle.GetTransform().Position() + Vec3(0.0f, 0.0f, 12.0f * 0.02f));
    Steps(1);
  }
  // The first hit carries the vehicle's speed (the pushed box may be hit again later).
  std::size_t first = enemy.entries.size();
  for (std::size_t i = 0; i < enemy.entries.size() && first == enemy.entries.size(); ++i)
    if (enemy.entries[i].other == "Vehicle") first = i;
  ASSERT_LT(first, enemy.entries.size());
  EXPECT_NEAR(enemy.otherSpeeds[first], 12.0f, 0.1f);
  EXPECT_NEAR(vehicle.Velocity().z, 12.0f, 0.1f);
}

TEST_F(Events, IgnoredLayerPairsPassThroughEachOtherSilently) {
  physics->IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(physics->GetIgnoreLayerCollision(9, 8));
  EXPECT_FALSE(physics->GetIgnoreLayerCollision(8, 8));
  StaticBox("Floor9", Vec3(0.0f, -0.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 9).GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& ghost = Ball("Ghost", Vec3(0.0f, 1.0f, 0.0f), 0.3f, 1.0f, 8);
  ContactRecorder& ghostLog = ghost.GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& solid = Ball("Solid", Vec3(3.0f, 1.0f, 0.0f), 0.3f, 1.0f, 0);
  Steps(60);
  EXPECT_LT(ghost.Position().y, -2.0f);  // fell through
  EXPECT_TRUE(ghostLog.entries.empty());
  EXPECT_NEAR(solid.Position().y, 0.3f, 0.03f);  // landed

  // Moving the ghost to a colliding layer makes it land on the next floor.
  StaticBox("Floor9Low", Vec3(0.0f, -10.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 9);
  ghost.GetSceneObject().SetLayer(0);
  Steps(100);
  EXPECT_NEAR(ghost.Position().y, -9.7f, 0.03f);
  EXPECT_EQ(ghostLog.Count("collision"), 1);
}

TEST_F(Events, MatrixChangesApplyAtTheNextStepToBodiesAlreadyTouching) {
  StaticBox("Floor9", Vec3(0.0f, -0.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 9);
  Rigidbody& ball = Ball("Ball", Vec3(0.0f, 0.3f, 0.0f), 0.3f, 1.0f, 8);
  Steps(30);
  EXPECT_NEAR(ball.Position().y, 0.3f, 0.03f);
  physics->IgnoreLayerCollision(8, 9, true);
  Steps(30);
  EXPECT_LT(ball.Position().y, -1.0f);
}

}  // namespace
}  // namespace vigil::test
