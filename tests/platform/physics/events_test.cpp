// Trigger and collision callbacks between steps: once per pair, on both sides, with the
// other body's velocity, filtered by the layer matrix; exits for colliders that go while
// inside, callbacks that tear the scene down, and sleeping bodies that must still be seen.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

using Events = PhysicsTest;

// A trigger volume at the origin, 2 m wide, with a recorder.
ContactRecorder& TriggerVolume(SceneObject& go) {
  // The box is centred on the object it is given, so its faces lie 1 m to either side of wherever
  // the caller put that object. The recorder shares the object with the collider, which is how it
  // gets the volume's callbacks.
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

  // Both start at -1 for "not seen yet", so the loop keeps only the first step at which each count
  // reaches one. Since i starts at 0 and the ball covers 0.1 m a step, the 17th step of movement
  // is i = 16 and the 43rd is i = 42, the lower bounds checked below.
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
  // A kinematic body goes where its transform is put and is not stopped by the kerb, so it can be
  // driven straight through both volumes.
  cart.isKinematic = true;
  ContactRecorder& cartLog = cart.GetSceneObject().AddComponent<ContactRecorder>();
  for (int i = 0; i < 60; ++i) {
    // The cart goes from z = 4 to z = -2 in 60 steps. With a half size of 0.25 it overlaps the
    // zone between z = 1.25 and z = -1.25, and the kerb between 0.5 and -0.5, so it has left both
    // before the loop ends.
    cart.GetTransform().SetPosition(Vec3(0.0f, 0.0f, 4.0f - 0.1f * float(i + 1)));
    Steps(1);
  }
  // The kinematic cart passes the trigger (enter, exit) and the static kerb (nothing).
  ASSERT_EQ(volume.entries.size(), 2u);
  // Exactly two entries, the first of them the cart's, also prove that the kerb was never
  // reported, although it sat inside the zone from the first step.
  EXPECT_EQ(volume.entries[0].other, "Cart");
  EXPECT_EQ(volume.entries[1].kind, "exit");
  EXPECT_EQ(cartLog.Count("collision"), 0);
}

TEST_F(Events, ColliderDisabledInsideATriggerCountsAsLeaving) {
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(zone);
  Rigidbody& body = Ball("Visitor", Vec3(0.0f), 0.3f);
  // Without gravity the ball stays at the centre of the zone, so every enter and exit below comes
  // from switching the collider and none from movement.
  body.useGravity = false;
  Steps(3);
  ASSERT_EQ(volume.Count("enter"), 1);
  body.GetSceneObject().GetComponent<SphereCollider>()->SetEnabled(false);
  Steps(3);
  EXPECT_EQ(volume.Count("exit"), 1);
  body.GetSceneObject().GetComponent<SphereCollider>()->SetEnabled(true);
  Steps(3);
  // The count runs over the whole test: one enter from the start and one from switching the
  // collider on again while it is still inside.
  EXPECT_EQ(volume.Count("enter"), 2);
}

TEST_F(Events, DisabledComponentsHearNothing) {
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(zone);
  // Only the recorder goes off, and before the first step, so no enter can reach it earlier. The
  // trigger's collider stays enabled and still overlaps the visitor.
  volume.SetEnabled(false);
  Rigidbody& body = Ball("Visitor", Vec3(0.0f), 0.3f);
  body.useGravity = false;
  Steps(3);
  EXPECT_TRUE(volume.entries.empty());
}

TEST_F(Events, ATriggerRidingOnABodySensesWhatTheBodyPasses) {
  // The pillar's near face is at x = 0.95. That is 0.65 m clear of the ball's surface at 0.3, but
  // inside the sensor's radius of 1.2, so only the sensor can reach it.
  StaticBox("Pillar", Vec3(1.2f, 0.0f, 5.0f), Vec3(0.5f, 4.0f, 0.5f));  // beside the path
  Rigidbody& body = Ball("Runner", Vec3(0.0f, 0.0f, 0.0f), 0.3f);
  body.useGravity = false;
  // The sensor has no body of its own and belongs to its parent's, as the last check confirms.
  // That is why the recorder on the runner hears the sensor's enter and exit.
  SceneObject& sensor = scene().CreateSceneObject("Sensor", &body.GetSceneObject());
  sensor.AddComponent<SphereCollider>(1.2f).SetIsTrigger(true);
  ContactRecorder& runner = body.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(1);
  body.SetVelocity(Vec3(0.0f, 0.0f, 5.0f));
  // At 0.1 m a step the runner covers 10 m, well past the pillar at z = 5, so the sensor has time
  // to leave it again.
  Steps(100);
  // The solid ball never touches the pillar; the sensor on it enters and leaves it.
  EXPECT_EQ(runner.Count("collision"), 0);
  EXPECT_EQ(runner.Count("enter"), 1);
  EXPECT_EQ(runner.Count("exit"), 1);
  EXPECT_GT(body.Position().z, 9.0f);
  EXPECT_EQ(sensor.GetComponent<SphereCollider>()->AttachedRigidbody(), &body);
}

struct GapCase {
  const char* name;
  float gap;  // between the ball's surface and the trigger's face; negative overlaps
  bool enters;
};

class TriggerGap : public PhysicsTest, public ::testing::WithParamInterface<GapCase> {};

// The ball is at rest without gravity, so the gap holds through all ten steps. A gap of 0.005 puts
// its centre at x = 1.305 and its surface at 1.005, just outside the face; -0.005 puts the surface
// at 0.995, just inside. An overlap must give one enter, not one per step.
TEST_P(TriggerGap, ATriggerFiresOnlyOnceTheVolumesOverlap) {
  const GapCase& c = GetParam();
  SceneObject& building = Object("Building", Vec3(0.0f));
  ContactRecorder& volume = TriggerVolume(building);  // faces at x = +-1
  Rigidbody& body = Ball("Visitor", Vec3(1.0f + 0.3f + c.gap, 0.0f, 0.0f), 0.3f);
  body.useGravity = false;
  Steps(10);
  EXPECT_EQ(volume.Count("enter"), c.enters ? 1 : 0) << "gap " << c.gap;
}

INSTANTIATE_TEST_SUITE_P(Cases, TriggerGap,
                         ::testing::Values(GapCase{"FiveCentimetresApart", 0.05f, false},
                                           GapCase{"TwoCentimetresApart", 0.02f, false},
                                           GapCase{"FiveMillimetresApart", 0.005f, false},
                                           GapCase{"OverlappingByFiveMillimetres", -0.005f, true},
                                           GapCase{"OverlappingByFiveCentimetres", -0.05f, true}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

struct TeleportCase {
  const char* name;
  bool rotate;  // SetRotation, else SetPosition
};

class TeleportFollowers : public PhysicsTest, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(TeleportFollowers, ATriggerRidingOnABodyGoesWithItAtOnce) {
  Rigidbody& body = Ball("Carrier", Vec3(0.0f), 0.3f);
  body.useGravity = false;
  SceneObject& sensor = scene().CreateSceneObject("Sensor", &body.GetSceneObject());
  sensor.GetTransform().SetLocalPosition(Vec3(2.0f, 0.0f, 0.0f));
  SphereCollider& trigger = sensor.AddComponent<SphereCollider>(0.5f);
  trigger.SetIsTrigger(true);
  // One step with the trigger in its first place, confirmed by the bounds check, so that the later
  // checks show it really moved and was not simply created at the new spot.
  Steps(1);
  ASSERT_NEAR(trigger.GetBounds().center.x, 2.0f, 1e-4f);
  Vec3 expected;
  if (GetParam().rotate) {
    // Half a turn about y takes the sensor's local offset (2, 0, 0) to (-2, 0, 0) while the body's
    // own position stays put, so only a pose worked out again from the body's rotation can match.
    body.SetRotation(math::Euler(0.0f, 180.0f, 0.0f));  // the sensor swings to -x
    expected = Vec3(-2.0f, 0.0f, 0.0f);
  } else {
    body.SetPosition(Vec3(0.0f, 0.0f, 5.0f));
    expected = Vec3(2.0f, 0.0f, 5.0f);
  }
  // Before any step: the queries see the trigger where the body now carries it.
  EXPECT_NEAR(math::Distance(trigger.GetBounds().center, expected), 0.0f, 1e-3f);
  Handle<Collider> found[4];
  // Triggers must be asked for explicitly here. The carrier's own ball is 2 m from the probe in
  // both cases, so the single hit can only be the sensor, and the array has room to show any
  // unwanted extra ones.
  EXPECT_EQ(physics->OverlapSphere(expected, 0.1f, found, kAllLayers, QueryTriggerInteraction::Collide), 1);
  EXPECT_EQ(found[0].Get(), &trigger);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeleportFollowers,
                         ::testing::Values(TeleportCase{"SetPosition", false}, TeleportCase{"SetRotation", true}),
                         [](const ::testing::TestParamInfo<TeleportCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Events, EachColliderOfACompoundBodyReportsItsOwnContact) {
  ContactRecorder& floor = Floor().GetSceneObject().AddComponent<ContactRecorder>();
  SceneObject& pair = Object("Pair", Vec3(0.0f, 1.0f, 0.0f));
  // The box is offset to x = -1 and the child's sphere sits at x = +1. Both reach 0.25 below the
  // centre, so the body comes down level, with one contact on each side.
  pair.AddComponent<BoxCollider>(Vec3(0.5f), Vec3(-1.0f, 0.0f, 0.0f));
  SceneObject& child = scene().CreateSceneObject("Child", &pair);
  child.GetTransform().SetLocalPosition(Vec3(1.0f, 0.0f, 0.0f));
  child.AddComponent<SphereCollider>(0.25f);
  ContactRecorder& childLog = child.AddComponent<ContactRecorder>();
  // The body goes on after both colliders exist and has to take in the child's sphere as well as
  // the box on its own object.
  pair.AddComponent<Rigidbody>();
  ContactRecorder& pairLog = pair.AddComponent<ContactRecorder>();
  Steps(100);
  // The floor gets one report per collider, named after the object that holds the collider:
  // "Child" for the sphere, not the name of the body's object.
  ASSERT_EQ(floor.Count("collision"), 2);
  std::vector<std::string> others{floor.entries[0].other, floor.entries[1].other};
  // The two contacts can come in either order, so the names are sorted before they are compared.
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{"Child", "Pair"}));
  EXPECT_EQ(pairLog.Count("collision"), 2);   // the body's object hears about both
  EXPECT_EQ(childLog.Count("collision"), 1);  // the child only about its own
}

TEST_F(Events, FallingBodyCollidesOnceWithNormalsTowardEachReceiver) {
  ContactRecorder& floor = Floor().GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& ball = Ball("Ball", Vec3(0.0f, 2.0f, 0.0f), 0.5f, 2.0f);
  ContactRecorder& ballLog = ball.GetSceneObject().AddComponent<ContactRecorder>();
  // The fall of 1.5 m takes about 0.55 s, some 28 of the 150 steps. The rest of the time the ball
  // lies on the floor, so the counts of one show that a lasting contact is not reported again.
  Steps(150);  // falls, lands, rests for seconds
  ASSERT_EQ(ballLog.Count("collision"), 1);
  ASSERT_EQ(floor.Count("collision"), 1);
  EXPECT_EQ(ballLog.entries[0].other, "Floor");
  EXPECT_EQ(floor.entries[0].other, "Ball");
  // Each receiver gets the normal pointing from the other collider toward itself, so the same
  // contact reads +y on the ball and -y on the floor.
  EXPECT_GT(ballLog.firstNormals[0].y, 0.99f);  // from the floor up toward the ball
  EXPECT_LT(floor.firstNormals[0].y, -0.99f);
  EXPECT_GT(ballLog.impulses[0].y, 0.0f);
  // Dropped from 1.5 m above contact: it meets the floor at about sqrt(2 g h) = 5.4 m/s.
  EXPECT_NEAR(floor.otherSpeeds[0], 5.4f, 0.3f);
  EXPECT_NEAR(ballLog.otherSpeeds[0], 0.0f, 1e-6f);          // the floor is static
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
  // Frozen rotation keeps the capsule upright, so it cannot topple before the vehicle arrives and
  // the hit stays a straight push along z.
  enemyBody.constraints = RigidbodyConstraints::FreezeRotation;
  ContactRecorder& enemy = character.AddComponent<ContactRecorder>();
  Rigidbody& vehicle = BoxBody("Vehicle", Vec3(0.0f, 1.0f, -6.0f), Vec3(2.0f, 1.5f, 4.0f), 1500.0f);
  vehicle.GetSceneObject().SetTag("Vehicle");
  // The vehicle's underside is at y = 0.25. Without gravity and with its height frozen it never
  // touches the floor, so friction cannot slow it before the hit.
  vehicle.useGravity = false;
  vehicle.constraints = RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionY;
  ContactRecorder& car = vehicle.GetSceneObject().AddComponent<ContactRecorder>();
  Steps(5);
  vehicle.SetVelocity(Vec3(0.0f, 0.0f, speed));
  // The front starts at z = -4 and the enemy's back is at -0.4, a gap of 3.6 m. That takes about
  // 20 steps at 9 m/s and 12 at 15 m/s, so both cases hit well within the 60 steps.
  Steps(60);

  int hits = 0;
  for (std::size_t i = 0; i < enemy.entries.size(); ++i) {
    // The enemy also reports landing on the floor, so entries are picked by name. The recorder's
    // lists run in parallel: index i means the same callback in entries, speeds and velocities.
    if (enemy.entries[i].other != "Vehicle") continue;
    ++hits;
    // The margin keeps both cases on their own side of 10 m/s: 9 may read 9.45 at most, and 15 no
    // less than 14.25.
    EXPECT_NEAR(enemy.otherSpeeds[i], speed, 0.05f * speed);
    EXPECT_NEAR(enemy.relativeVelocities[i].z, speed, 0.1f * speed);
  }
  EXPECT_EQ(hits, 1);
  ASSERT_GE(car.Count("collision"), 1);
  for (std::size_t i = 0; i < car.entries.size(); ++i) {
    // Only the first report about the enemy is judged, because after that hit the enemy is moving
    // too and a later entry could rightly carry a speed.
    if (car.entries[i].other == "Enemy") {
      EXPECT_LT(car.otherSpeeds[i], 0.5f);  // the enemy stood still
      break;
    }
  }
}

// A vehicle at 9 m/s and one at 15 m/s: the report is what decides "faster than 10 m/s".
INSTANTIATE_TEST_SUITE_P(Speeds, VehicleHit, ::testing::Values(HitCase{9.0f}, HitCase{15.0f}));

struct DriveCase {
  const char* name;
  float startZ;         // the vehicle's centre; its front is 2 m ahead, the enemy's back at -0.4
  bool byMovePosition;  // else by its transform
};

class KinematicHit : public PhysicsTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(KinematicHit, KinematicVehicleReportsItsSpeedFromItsFirstHit) {
  const DriveCase& c = GetParam();
  Floor();
  Rigidbody& enemyBody = BoxBody("Enemy", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.8f, 2.0f, 0.8f), 80.0f);
  ContactRecorder& enemy = enemyBody.GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& vehicle = BoxBody("Vehicle", Vec3(0.0f, 1.0f, c.startZ), Vec3(2.0f, 1.5f, 4.0f));
  // No velocity is ever set on the vehicle, only positions. The 12 m/s has to be worked out from
  // the movement itself: 0.24 m in a step of 0.02 s.
  vehicle.isKinematic = true;
  Steps(2);
  // Driven by waypoints: 12 m/s.
  const Vec3 perStep(0.0f, 0.0f, 12.0f * 0.02f);
  for (int i = 0; i < 40; ++i) {
    // Each way of driving reads its position back from the same place it writes to, the body or
    // the transform, so the steps add up without mixing the two.
    if (c.byMovePosition) vehicle.MovePosition(vehicle.Position() + perStep);
    else vehicle.GetTransform().SetPosition(vehicle.GetTransform().Position() + perStep);
    Steps(1);
  }
  // The first hit carries the vehicle's speed, also when it is the step the vehicle starts
  // moving in (the pushed box may be hit again later).
  std::size_t first = enemy.entries.size();
  // An index equal to the number of entries means "not found". It also ends the loop, because the
  // condition fails as soon as a real index is stored.
  for (std::size_t i = 0; i < enemy.entries.size() && first == enemy.entries.size(); ++i)
    if (enemy.entries[i].other == "Vehicle") first = i;
  ASSERT_LT(first, enemy.entries.size());
  EXPECT_NEAR(enemy.otherSpeeds[first], 12.0f, 0.1f);
  EXPECT_NEAR(vehicle.Velocity().z, 12.0f, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Drives, KinematicHit,
                         ::testing::Values(DriveCase{"TransformFromAfar", -5.0f, false},
                                           DriveCase{"TransformFromAlongside", -2.45f, false},
                                           DriveCase{"MovePositionFromAfar", -5.0f, true},
                                           DriveCase{"MovePositionFromAlongside", -2.45f, true}),
                         [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

TEST_F(Events, IgnoredLayerPairsPassThroughEachOtherSilently) {
  physics->IgnoreLayerCollision(8, 9);
  // The pair was set as (8, 9) and is read as (9, 8): the order of the layers does not matter. The
  // next check shows that layer 8 still collides with itself.
  EXPECT_TRUE(physics->GetIgnoreLayerCollision(9, 8));
  EXPECT_FALSE(physics->GetIgnoreLayerCollision(8, 8));
  StaticBox("Floor9", Vec3(0.0f, -0.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 9)
      .GetSceneObject()
      .AddComponent<ContactRecorder>();
  Rigidbody& ghost = Ball("Ghost", Vec3(0.0f, 1.0f, 0.0f), 0.3f, 1.0f, 8);
  ContactRecorder& ghostLog = ghost.GetSceneObject().AddComponent<ContactRecorder>();
  Rigidbody& solid = Ball("Solid", Vec3(3.0f, 1.0f, 0.0f), 0.3f, 1.0f, 0);
  Steps(60);
  EXPECT_LT(ghost.Position().y, -2.0f);  // fell through
  EXPECT_TRUE(ghostLog.entries.empty());
  EXPECT_NEAR(solid.Position().y, 0.3f, 0.03f);  // landed

  // Moving the ghost to a colliding layer makes it land on the next floor.
  StaticBox("Floor9Low", Vec3(0.0f, -10.5f, 0.0f), Vec3(20.0f, 1.0f, 20.0f), 9);
  // After 60 steps the ghost is near y = -6, below the first floor and still above the second,
  // whose top is at -10. The change therefore comes in time, and the ball rests at -10 + 0.3 =
  // -9.7.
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
  // Thirty steps of free fall are about 1.8 m, which takes the ball from 0.3 to about -1.5. A
  // contact kept from before the change would have held it at 0.3.
  EXPECT_LT(ball.Position().y, -1.0f);
}

// ---- colliders that go while something is inside ----

// Runs an action once from its Update, after the frame's physics steps.
class RunInUpdate : public Component {
 public:
  // Empty means there is nothing to do. Actions here capture the test's locals by reference, so
  // they must run before the test returns, which the Steps call after each assignment sees to.
  std::function<void()> action;
  void Update() override {
    if (!action) return;
    // The action is taken out and the member cleared before the call. It then runs once only, and
    // it may set a new action or destroy objects without touching the function being run. The
    // explicit null is needed because a moved-from std::function need not be empty.
    auto run = std::move(action);
    action = nullptr;
    run();
  }
};

struct GoneCase {
  const char* name;
  void (*act)(Component& by, SceneObject& zone, SceneObject& visitor);
  // A recorder is a component of the object it watches and goes with it, so a log may be read only
  // if its object outlives the action. Both flags are true where just the collider is destroyed.
  bool zoneSurvives, visitorSurvives;
};

class GoneInside : public PhysicsTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneInside, TheSurvivorHearsTheExit) {
  const GoneCase& c = GetParam();
  SceneObject& zone = Object("Zone", Vec3(0.0f));
  ContactRecorder& zoneLog = TriggerVolume(zone);
  Rigidbody& body = Ball("Visitor", Vec3(0.0f), 0.3f);
  body.useGravity = false;
  ContactRecorder& visitorLog = body.GetSceneObject().AddComponent<ContactRecorder>();
  RunInUpdate& director = Object("Director", Vec3(10.0f)).AddComponent<RunInUpdate>();
  Steps(3);
  ASSERT_EQ(zoneLog.Count("enter"), 1);
  // This only stores the action. It runs from the director's Update during the next steps, so the
  // destruction happens inside a frame, as it would from game code.
  director.action = [&] { c.act(director, zone, body.GetSceneObject()); };
  Steps(3);
  using Entries = std::vector<std::string>;
  auto seen = [](const ContactRecorder& log) {
    Entries out;
    for (const auto& e : log.entries) out.push_back(e.kind + " " + e.other);
    return out;
  };
  if (c.zoneSurvives) {
    // Comparing the whole list checks order and duplicates as well, and the exit must still give
    // the visitor's name when the visitor is already being destroyed.
    EXPECT_EQ(seen(zoneLog), (Entries{"enter Visitor", "exit Visitor"}));
  }
  if (c.visitorSurvives) {
    EXPECT_EQ(seen(visitorLog), (Entries{"enter Zone", "exit Zone"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GoneInside,
    ::testing::Values(
        GoneCase{"VisitorDestroyed", [](Component& by, SceneObject&, SceneObject& v) { by.Destroy(v); }, true, false},
        GoneCase{"ZoneDestroyed", [](Component& by, SceneObject& z, SceneObject&) { by.Destroy(z); }, false, true},
        GoneCase{"VisitorsColliderDestroyed",
                 [](Component& by, SceneObject&, SceneObject& v) { by.Destroy(*v.GetComponent<SphereCollider>()); },
                 true, true},
        // The exit is queued by the disable and would only be delivered after the destroy.
        GoneCase{"VisitorDisabledThenDestroyed",
                 [](Component& by, SceneObject&, SceneObject& v) {
                   v.GetComponent<SphereCollider>()->SetEnabled(false);
                   by.Destroy(v);
                 },
                 true, false},
        GoneCase{"ZoneDeactivatedThenDestroyed",
                 [](Component& by, SceneObject& z, SceneObject&) {
                   z.SetActive(false);
                   by.Destroy(z);
                 },
                 false, true}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// ---- callbacks that tear the scene down ----

// Asks for an immediate load of the empty scene from the first callback of the chosen kind
// any loader gets; from inside a frame it waits for the frame's load point.
class SceneLoader : public Component {
 public:
  // The test fills in these members right after adding the component and before the first step.
  // The callbacks use both pointers without a null check.
  Engine* engine = nullptr;
  std::string kind;
  std::vector<std::string>* log = nullptr;
  void Hear(const std::string& what) {
    // All loaders share one log, so its "load" entry doubles as the flag that a load was already
    // requested. Whichever object hears the chosen kind first asks for it, and the others stay
    // quiet.
    if (what != kind || std::count(log->begin(), log->end(), "load") > 0) return;
    // Written before the request, so the entry marks the exact place in the callback order where
    // the load was asked for. The test splits the log there.
    log->push_back("load");
    engine->LoadSceneImmediately("Empty");
  }
  void OnTriggerEnter(Collider&) override { Hear("enter"); }
  void OnTriggerExit(Collider&) override { Hear("exit"); }
  void OnCollisionEnter(const Collision&) override { Hear("collision"); }
};

// Notes every callback in a log that outlives the scene.
class Witness : public Component {
 public:
  // Points at a vector owned by the test, not by the scene, so the notes can still be read after
  // the component is gone.
  std::vector<std::string>* log = nullptr;
  void Note(const std::string& what, const Collider& other) {
    log->push_back(GetSceneObject().Name() + ": " + what + " " + other.GetSceneObject().Name());
  }
  void OnTriggerEnter(Collider& other) override { Note("enter", other); }
  void OnTriggerExit(Collider& other) override { Note("exit", other); }
  void OnCollisionEnter(const Collision& c) override { Note("collision", *c.collider); }
};

class LoadFromCallback : public PhysicsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoadFromCallback, TheSceneGoesAtTheFramesEndAndNothingOfItIsCalledLater) {
  // The scene must be registered under the same name the loader asks for. It builds nothing, so
  // any collider counted at the end would be a leftover of the old scene.
  engine.RegisterScene("Empty", [](Scene&) {});
  std::vector<std::string> log;
  auto listen = [&](SceneObject& go) {
    SceneLoader& loader = go.AddComponent<SceneLoader>();
    loader.engine = &engine;
    loader.kind = GetParam();
    loader.log = &log;
    go.AddComponent<Witness>().log = &log;
  };
  // A ball starts inside a trigger, falls out of it and lands: enter, exit, collision. Its
  // collider sits on a child, so its body's object hears too.
  listen(Floor().GetSceneObject());
  SceneObject& zone = Object("Zone", Vec3(0.0f, 3.0f, 0.0f));
  zone.AddComponent<BoxCollider>(Vec3(2.0f)).SetIsTrigger(true);
  listen(zone);
  SceneObject& ball = Object("Ball", Vec3(0.0f, 3.0f, 0.0f));
  SceneObject& shape = scene().CreateSceneObject("BallShape", &ball);
  shape.AddComponent<SphereCollider>(0.3f);
  listen(shape);
  ball.AddComponent<Rigidbody>();
  ball.AddComponent<Witness>().log = &log;
  // The ball leaves the zone once its centre is below y = 1.7, after about 26 steps, and lands
  // near step 37. The 100 steps thus cover all three kinds and leave many in which a late callback
  // would show.
  Steps(100);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "load"), 1);
  // The rest of that same delivery still reaches the living scene; nothing after it does.
  const auto load = std::find(log.begin(), log.end(), "load");
  for (auto it = std::next(load); it != log.end(); ++it) {
    // A note reads like "Zone: enter BallShape", so finding the kind in it ties it to the delivery
    // that asked for the load. With "enter" chosen, a later exit or collision note would fail
    // here.
    EXPECT_NE(it->find(GetParam()), std::string::npos) << *it;
  }
  // References to the old objects are no longer valid, so the ball is looked up by name, and a
  // merely deactivated one would be found too.
  EXPECT_EQ(scene().FindIncludingInactive("Ball"), nullptr);
  EXPECT_EQ(physics->ColliderCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadFromCallback, ::testing::Values("enter", "exit", "collision"));

// ---- sleeping bodies ----

struct SleeperChange {
  const char* name;
  int times;  // once per step
  // The index lets a change alternate from step to step; the others ignore it.
  void (*apply)(PhysicsWorld& world, SceneObject& hero, CapsuleCollider& capsule, int i);
};

class SleeperChanged : public PhysicsTest, public ::testing::WithParamInterface<SleeperChange> {};

TEST_P(SleeperChanged, ASleepingBodyKeepsItsPairs) {
  const SleeperChange& c = GetParam();
  ContactRecorder& floor = Floor().GetSceneObject().AddComponent<ContactRecorder>();
  SceneObject& zone = Object("Zone", Vec3(0.0f, 1.0f, 0.0f));
  zone.AddComponent<BoxCollider>(Vec3(4.0f)).SetIsTrigger(true);
  ContactRecorder& zoneLog = zone.AddComponent<ContactRecorder>();
  SceneObject& hero = Object("Hero", Vec3(0.0f, 1.0f, 0.0f), 3);
  CapsuleCollider& capsule = hero.AddComponent<CapsuleCollider>(0.4f, 2.0f);
  Rigidbody& body = hero.AddComponent<Rigidbody>();
  body.constraints = RigidbodyConstraints::FreezeRotation;
  // Four seconds let the hero land and fall asleep inside the zone. By then both logs hold their
  // single enter and collision, and any second one must come from the change.
  Steps(200);
  ASSERT_TRUE(body.IsSleeping());
  for (int i = 0; i < c.times; ++i) {
    c.apply(*physics, hero, capsule, i);
    Steps(1);
  }
  Steps(10);
  EXPECT_EQ(zoneLog.Count("exit"), 0);
  // Waking the body makes its contacts and overlaps count afresh. A pair dropped while it slept
  // would now come back as a second enter or a second collision.
  body.WakeUp();
  Steps(10);
  EXPECT_EQ(zoneLog.Count("enter"), 1);
  EXPECT_EQ(zoneLog.Count("exit"), 0);
  EXPECT_EQ(floor.Count("collision"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SleeperChanged,
    ::testing::Values(SleeperChange{"Thinner", 1,
                                    [](PhysicsWorld&, SceneObject&, CapsuleCollider& cap, int) {
                                      cap.SetRadius(0.39f);
                                    }},
                      SleeperChange{"LaidDownInPlace", 1,
                                    [](PhysicsWorld&, SceneObject&, CapsuleCollider& cap, int) {
                                      cap.SetDirection(CapsuleDirection::Z);
                                      // Upright, the capsule reaches from the hero's centre at y =
                                      // 1 down to the floor. Lying along z it reaches only its
                                      // radius of 0.4, so its centre is lowered by 0.6 to y = 0.4
                                      // and it still just touches the floor.
                                      cap.SetCenter(Vec3(0.0f, -0.6f, 0.0f));
                                    }},
                      // The flying ability reshapes the body as it goes.
                      SleeperChange{"ReshapedEveryStep", 60,
                                    [](PhysicsWorld&, SceneObject&, CapsuleCollider& cap, int i) {
                                      // Even steps lay the capsule down and odd ones stand it up,
                                      // so the last, i = 59, leaves it upright. The centre
                                      // switches with the direction to keep the underside on the
                                      // floor each time.
                                      cap.SetDirection(i % 2 ? CapsuleDirection::Y : CapsuleDirection::Z);
                                      cap.SetCenter(i % 2 ? Vec3(0.0f) : Vec3(0.0f, -0.6f, 0.0f));
                                    }},
                      SleeperChange{"OtherLayer", 1,
                                    [](PhysicsWorld&, SceneObject& hero, CapsuleCollider&, int) { hero.SetLayer(4); }},
                      SleeperChange{"MatrixChanged", 1,
                                    [](PhysicsWorld& world, SceneObject&, CapsuleCollider&, int) {
                                      // The change concerns the hero's own layer 3 but pairs it
                                      // with layer 9, which this test gives to no object. The
                                      // rules for the sleeper change while its existing pairs stay
                                      // allowed.
                                      world.IgnoreLayerCollision(3, 9);
                                    }}),
    [](const ::testing::TestParamInfo<SleeperChange>& info) { return std::string(info.param.name); });

struct ZoneChange {
  const char* name;
  Vec3 start;  // the zone's place before the change
  float size;
  // Optional: null where the start position and size alone keep the crate outside. It runs before
  // the first step, so the zone never reports the crate early.
  void (*before)(PhysicsWorld& world, SceneObject& zone, BoxCollider& box);
  void (*change)(SceneObject& zone, BoxCollider& box);
};

class ZoneAroundSleeper : public PhysicsTest, public ::testing::WithParamInterface<ZoneChange> {};

TEST_P(ZoneAroundSleeper, TheSleeperIsReportedEntering) {
  const ZoneChange& c = GetParam();
  Floor();
  Rigidbody& crate = Ball("Crate", Vec3(0.0f, 0.5f, 0.0f), 0.5f);
  SceneObject& zone = Object("Zone", c.start, 5);
  BoxCollider& box = zone.AddComponent<BoxCollider>(Vec3(c.size));
  box.SetIsTrigger(true);
  ContactRecorder& zoneLog = zone.AddComponent<ContactRecorder>();
  if (c.before) c.before(*physics, zone, box);
  Steps(200);
  ASSERT_TRUE(crate.IsSleeping());
  // Nothing may have been reported yet. In the "Grown" case, for instance, the near face is at z =
  // 1.75 while the crate reaches only 0.5; at a size of 6 the face moves to z = -1 and takes the
  // crate in.
  ASSERT_TRUE(zoneLog.entries.empty());
  c.change(zone, box);
  Steps(5);
  // The crate does not move, so the enter has to come from the change to the zone alone, and it
  // must come once in the five steps.
  ASSERT_EQ(zoneLog.entries.size(), 1u);
  EXPECT_EQ(zoneLog.entries[0].kind, "enter");
  EXPECT_EQ(zoneLog.entries[0].other, "Crate");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ZoneAroundSleeper,
    ::testing::Values(
        ZoneChange{"Enabled", Vec3(0.0f, 0.5f, 0.0f), 3.0f,
                   [](PhysicsWorld&, SceneObject&, BoxCollider& box) { box.SetEnabled(false); },
                   [](SceneObject&, BoxCollider& box) { box.SetEnabled(true); }},
        ZoneChange{"Grown", Vec3(0.0f, 0.5f, 2.0f), 0.5f, nullptr,
                   [](SceneObject&, BoxCollider& box) { box.SetSize(Vec3(6.0f)); }},
        ZoneChange{"Moved", Vec3(0.0f, 0.5f, 6.0f), 3.0f, nullptr,
                   [](SceneObject& zone, BoxCollider&) { zone.GetTransform().SetPosition(Vec3(0.0f, 0.5f, 0.0f)); }},
        ZoneChange{"ToACollidingLayer", Vec3(0.0f, 0.5f, 0.0f), 3.0f,
                   [](PhysicsWorld& world, SceneObject&, BoxCollider&) { world.IgnoreLayerCollision(0, 5); },
                   [](SceneObject& zone, BoxCollider&) { zone.SetLayer(0); }}),
    [](const ::testing::TestParamInfo<ZoneChange>& info) { return std::string(info.param.name); });

struct SupportChange {
  const char* name;
  void (*change)(Component& by, BoxCollider& ledge);
};

class SupportGone : public PhysicsTest, public ::testing::WithParamInterface<SupportChange> {};

TEST_P(SupportGone, ASleepingBodyFalls) {
  BoxCollider& ledge = StaticBox("Ledge", Vec3(0.0f, -0.5f, 0.0f), Vec3(2.0f, 1.0f, 2.0f));
  Rigidbody& ball = Ball("Ball", Vec3(0.0f, 0.5f, 0.0f), 0.5f);
  RunInUpdate& director = Object("Director", Vec3(10.0f)).AddComponent<RunInUpdate>();
  Steps(200);
  ASSERT_TRUE(ball.IsSleeping());
  director.action = [&] { GetParam().change(director, ledge); };
  Steps(20);
  // The ball rested at y = 0.5. Even if the change comes only after the first of the 20 steps, the
  // remaining 0.38 s give a fall of about 0.7 m, which ends below zero.
  EXPECT_LT(ball.Position().y, 0.0f);
}

// The ledge is 2 m wide, so moving it or its collider by 3 m leaves it between x = 2 and x = 4,
// clear of the ball, which reaches only to x = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Changes, SupportGone,
    ::testing::Values(
        SupportChange{"Disabled", [](Component&, BoxCollider& ledge) { ledge.SetEnabled(false); }},
        SupportChange{"Destroyed", [](Component& by, BoxCollider& ledge) { by.Destroy(ledge.GetSceneObject()); }},
        SupportChange{"ShiftedAway", [](Component&, BoxCollider& ledge) { ledge.SetCenter(Vec3(3.0f, 0.0f, 0.0f)); }},
        SupportChange{
            "MovedAway",
            [](Component&, BoxCollider& ledge) { ledge.GetTransform().SetPosition(Vec3(3.0f, -0.5f, 0.0f)); }}),
    [](const ::testing::TestParamInfo<SupportChange>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vigil::test
