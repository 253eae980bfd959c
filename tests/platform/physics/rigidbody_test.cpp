// Rigid bodies: force modes, drag, kinematic and gravity switches, transform sync,
// interpolation, constraints, centre of mass, sleeping, landing without tunnelling, and
// nothing carried over a disable.
#include <cmath>
#include <string>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

using Bodies = PhysicsTest;

// Fixed physics step in seconds. The expected values below are worked out from it, so it has to
// equal the step the engine runs at; nothing in these tests sets that step from here.
constexpr float kStep = 0.02f;
// Must match the gravity the world starts with, since most tests never set it themselves. One step
// adds 9.81 * 0.02 = 0.1962 m/s of downward speed, a number many checks below rest on.
constexpr float kG = 9.81f;

// The impulse is divided by the mass: 372 / 80 = 4.65 m/s. Gravity acts in the same step, so the
// first half expects 4.65 - 0.1962 = 4.4538, and the second half turns gravity off to see the
// impulse alone.
TEST_F(Bodies, LaunchImpulseOnAnEightyKilogramBodyAddsFourPointSixFiveMetresPerSecond) {
  Rigidbody& body = Ball("Hero", Vec3(0.0f, 10.0f, 0.0f), 0.5f, 80.0f);
  Steps(1);
  const float before = body.Velocity().y;
  body.AddForce(Vec3(0.0f, 372.0f, 0.0f), ForceMode::Impulse);
  EXPECT_FLOAT_EQ(body.Velocity().y, before);  // collected until the step
  Steps(1);
  EXPECT_NEAR(body.Velocity().y - before, 4.65f - kG * kStep, 1e-4f);

  // The switch is read at a step, so one step passes before the reference speed is taken. Without
  // it the reference could still lack the effect of the switch.
  body.useGravity = false;
  Steps(1);
  const float coasting = body.Velocity().y;
  body.AddForce(Vec3(0.0f, 372.0f, 0.0f), ForceMode::Impulse);
  Steps(1);
  EXPECT_NEAR(body.Velocity().y - coasting, 4.65f, 1e-4f);
}

// One force mode with the velocity change it should give. The expected values differ by whether
// the mode divides by mass and whether it multiplies by the step.
struct ModeCase {
  const char* name;
  ForceMode mode;
  float expectedDeltaV;  // for (0, 0, 10) on a 2 kg body over one 0.02 s step
};

// PhysicsTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ModeCase> {};

// The two pushes of 4 and 6 sum to 10 along z. On 2 kg over 0.02 s that gives 0.1 m/s for Force,
// 0.2 for Acceleration, 5 for Impulse and 10 for VelocityChange. Linear drag stays at its default,
// and the expected speeds hold only while that is zero.
TEST_P(ForceModes, EachModeChangesVelocityAsDocumented) {
  const ModeCase& c = GetParam();
  Rigidbody& body = Ball("Body", Vec3(0.0f, 5.0f, 0.0f), 0.5f, 2.0f);
  body.useGravity = false;
  body.angularDrag = 0.0f;
  Steps(1);
  body.AddForce(Vec3(0.0f, 0.0f, 4.0f), c.mode);
  body.AddForce(Vec3(0.0f, 0.0f, 6.0f), c.mode);  // collected: the two add up
  const float z0 = body.Position().z;
  Steps(1);
  EXPECT_NEAR(body.Velocity().z, c.expectedDeltaV, 1e-5f);
  // The position moves by the new velocity, not the old one: velocity is updated first and then
  // carried over the whole step. For Force that is 0.1 * 0.02 = 0.002 m; moving by the old
  // velocity would give 0.
  EXPECT_NEAR(body.Position().z - z0, c.expectedDeltaV * kStep, 1e-5f);
  Steps(1);  // nothing left over for the next step
  EXPECT_NEAR(body.Velocity().z, c.expectedDeltaV, 1e-5f);

  // The same through a torque turns the body.
  body.AddTorque(Vec3(0.0f, 10.0f, 0.0f), c.mode);
  // Just the direction is checked, because the size of the turn would also depend on the ball's
  // inertia.
  Steps(1);
  EXPECT_GT(body.AngularVelocity().y, 0.0f);
}

// The name becomes part of the gtest test name, so it must be unique in the list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModes,
                         ::testing::Values(ModeCase{"Force", ForceMode::Force, 10.0f / 2.0f * kStep},
                                           ModeCase{"Acceleration", ForceMode::Acceleration, 10.0f * kStep},
                                           ModeCase{"Impulse", ForceMode::Impulse, 10.0f / 2.0f},
                                           ModeCase{"VelocityChange", ForceMode::VelocityChange, 10.0f}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(Bodies, ImpulseSurvivesAVelocitySetBeforeTheStep) {
  // Take-off: the impulse is added in the frame, the physics step then sets the velocity,
  // and the impulse still lands on top.
  Rigidbody& body = Ball("Hero", Vec3(0.0f, 5.0f, 0.0f), 0.5f, 80.0f);
  body.useGravity = false;
  Steps(1);
  body.AddForce(Vec3(0.0f, 372.0f, 0.0f), ForceMode::Impulse);
  // This comes after AddForce on purpose. Setting the velocity replaces the current one but must
  // leave the collected impulse alone, so the step ends with (1, 4.65, 0) instead of losing the
  // jump.
  body.SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  Steps(1);
  EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-5f);
  EXPECT_NEAR(body.Velocity().y, 4.65f, 1e-4f);
}

// Each step divides the velocity by 1 + drag * dt. Drag 1 gives 10 / 1.02 = 9.804 m/s after one
// step and about 3.715 after fifty; angular drag 2 gives 3 / 1.04 = 2.885 rad/s and then about
// 0.422.
TEST_F(Bodies, DragDampsVelocityByOnePlusDragTimesStepEachStep) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 5.0f, 0.0f));
  body.useGravity = false;
  body.drag = 1.0f;
  body.angularDrag = 2.0f;
  Steps(1);
  body.SetVelocity(Vec3(10.0f, 0.0f, 0.0f));
  body.SetAngularVelocity(Vec3(0.0f, 3.0f, 0.0f));
  Steps(1);
  EXPECT_NEAR(body.Velocity().x, 10.0f / 1.02f, 1e-4f);
  EXPECT_NEAR(body.AngularVelocity().y, 3.0f / 1.04f, 1e-4f);
  Steps(49);
  EXPECT_NEAR(body.Velocity().x, 10.0f / std::pow(1.02f, 50.0f), 1e-3f);
  EXPECT_NEAR(body.AngularVelocity().y, 3.0f / std::pow(1.04f, 50.0f), 1e-3f);

  // Falling with drag settles at (1 + drag dt) g / drag.
  body.useGravity = true;
  // The limit shows the order inside a step: damping first, then gravity. The speed settles where
  // v = v / 1.02 - 0.1962, which is -10.006 m/s. With gravity added before damping it would settle
  // at -9.81 and the check would fail. A thousand steps shrink the starting difference to almost
  // nothing.
  Steps(1000);
  EXPECT_NEAR(body.Velocity().y, -(1.0f + kStep) * kG / 1.0f, 1e-3f);
}

// isKinematic is a plain field that the physics reads at the next step, so writing it changes
// neither velocity nor position by itself. Ten steps of falling give -1.962 m/s, enough to tell a
// moving body from a held one.
TEST_F(Bodies, KinematicSwitchTakesEffectAtTheNextStep) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 50.0f, 0.0f));
  Steps(10);
  ASSERT_LT(body.Velocity().y, -1.0f);
  body.isKinematic = true;
  EXPECT_LT(body.Velocity().y, -1.0f);  // nothing happens before the step
  const float y = body.Position().y;
  Steps(1);
  // The step that picks up the switch must already hold the body; one more step of falling would
  // show here as about 4 cm.
  EXPECT_FLOAT_EQ(body.Position().y, y);
  Steps(20);
  EXPECT_FLOAT_EQ(body.Position().y, y);
  EXPECT_FLOAT_EQ(body.GetTransform().Position().y, y);
  // Forces do nothing to a kinematic body.
  body.AddForce(Vec3(0.0f, 1000.0f, 0.0f), ForceMode::Impulse);
  Steps(1);
  EXPECT_FLOAT_EQ(body.Position().y, y);

  // Neither the old fall speed nor the impulse given while kinematic may come back. Either would
  // show up in the velocity after one step, which has to be just -0.1962 m/s.
  body.isKinematic = false;
  Steps(1);
  // Falls from rest: one step of gravity.
  EXPECT_NEAR(body.Velocity().y, -kG * kStep, 1e-4f);
  EXPECT_NEAR(body.Position().y, y - kG * kStep * kStep, 1e-4f);
}

// The hookshot's way of letting go: the body moved as kinematic with its collider off, then
// dynamic again with the collider back on in the same frame.
TEST_F(Bodies, ABodyLetGoWhileItsCollidersChangeStartsFromRest) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 20.0f, 0.0f));
  SphereCollider* sphere = body.GetSceneObject().GetComponent<SphereCollider>();
  body.isKinematic = true;
  sphere->SetEnabled(false);
  // Each step carries the body 1 m in 0.02 s, so it has an upward velocity of about 50 m/s when it
  // is let go at y = 25.
  for (int i = 1; i <= 5; ++i) {
    body.MovePosition(Vec3(0.0f, 20.0f + i, 0.0f));
    Steps(1);
  }
  ASSERT_GT(body.Velocity().y, 10.0f);
  // Both changes are made before the same step, so the physics has to handle them together. The
  // speed from the moves must not be kept: the body should start with one step of gravity, not fly
  // on upward at 50 m/s.
  body.isKinematic = false;
  sphere->SetEnabled(true);
  const float y = body.Position().y;
  Steps(1);
  EXPECT_NEAR(body.Velocity().y, -kG * kStep, 1e-3f);
  EXPECT_LT(body.Position().y, y);
}

TEST_F(Bodies, GravitySwitchTakesEffectAtTheNextStep) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 50.0f, 0.0f));
  body.useGravity = false;
  Steps(5);
  EXPECT_FLOAT_EQ(body.Velocity().y, 0.0f);
  EXPECT_FLOAT_EQ(body.Position().y, 50.0f);
  // With gravity off a body keeps whatever velocity it has; the switch removes the acceleration
  // and does not stop the motion.
  body.SetVelocity(Vec3(0.0f, -2.0f, 0.0f));
  Steps(10);
  EXPECT_NEAR(body.Velocity().y, -2.0f, 1e-5f);  // coasts
  body.useGravity = true;
  Steps(1);
  EXPECT_NEAR(body.Velocity().y, -2.0f - kG * kStep, 1e-4f);
  body.useGravity = false;
  const float v = body.Velocity().y;
  Steps(3);
  EXPECT_NEAR(body.Velocity().y, v, 1e-5f);

  // World gravity and the body's own switch change before the same step, and that step must use
  // both new values: 1 * 0.02 = 0.02 m/s of added fall speed instead of 0.1962.
  physics->SetGravity(Vec3(0.0f, -1.0f, 0.0f));
  body.useGravity = true;
  Steps(1);
  EXPECT_NEAR(body.Velocity().y, v - 1.0f * kStep, 1e-4f);
}

// A ball dropped on a platform whose top is at y = 0. All lengths are in metres and the speed in
// metres per second.
struct DropCase {
  const char* name;
  float radius;
  float platformThickness;
  float startHeight;
  float startSpeed;  // downward
};

class Landing : public PhysicsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Landing, FallingBodyLandsOnTheBoxAndRests) {
  const DropCase& c = GetParam();
  // Centring the box half its thickness below zero puts its top at y = 0 for any thickness, so a
  // resting ball has its centre at exactly its radius.
  StaticBox("Platform", Vec3(0.0f, -c.platformThickness * 0.5f, 0.0f), Vec3(4.0f, c.platformThickness, 4.0f));
  Rigidbody& body = Ball("Body", Vec3(0.0f, c.startHeight, 0.0f), c.radius);
  Steps(1);
  body.SetVelocity(Vec3(0.0f, -c.startSpeed, 0.0f));
  // Starts far above any real height so that the first step replaces it.
  float lowest = 1e9f;
  // 300 steps are 6 s. The 50 m drop needs about 3.2 s to land, which leaves nearly 3 s to come to
  // rest.
  for (int i = 0; i < 300; ++i) {
    Steps(1);
    lowest = std::min(lowest, body.Position().y);
  }
  EXPECT_NEAR(body.Position().y, c.radius, 0.02f) << "rests on top";
  // The final height alone would not show a ball that sank deep and was pushed back out. The
  // lowest height after any step does: for the 0.15 m ball it has to stay above 0.05 m.
  EXPECT_GT(lowest, c.radius - 0.1f) << "never went through";
  EXPECT_LT(math::Magnitude(body.Velocity()), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, Landing,
    ::testing::Values(DropCase{"ball_from_2m", 0.5f, 1.0f, 2.0f, 0.0f},
                      DropCase{"ball_from_50m", 0.5f, 1.0f, 50.0f, 0.0f},
                      // 40 m/s onto a 10 cm plate: 0.8 m per step, more than plate and ball together.
                      DropCase{"small_fast_ball_thin_plate", 0.15f, 0.1f, 5.0f, 40.0f}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(Bodies, BoxComesToRestFlatOnTheFloorAndFallsAsleep) {
  Floor();
  Rigidbody& crate = BoxBody("Crate", Vec3(0.0f, 3.0f, 0.0f), Vec3(1.0f), 10.0f);
  // The tilt makes the crate land on a corner or edge, so it has to topple flat before its centre
  // can rest at half its size, 0.5 m.
  crate.GetTransform().SetRotation(math::Euler(10.0f, 20.0f, 5.0f));
  // The fall takes well under a second of these 8 s; the rest is for settling and for the body to
  // fall asleep.
  Steps(400);
  EXPECT_NEAR(crate.Position().y, 0.5f, 0.03f);
  EXPECT_TRUE(crate.IsSleeping());
  EXPECT_EQ(crate.GetTransform().Position(), crate.Position());
}

// The pose goes both ways: a step writes the simulated pose to the transform, and a transform
// changed by game code is taken over at the next step. Rigidbody::SetPosition needs no step, as it
// updates both sides at once.
TEST_F(Bodies, PhysicsWritesTheTransformAndPicksUpTeleports) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 100.0f, 0.0f));
  Steps(10);
  const Vec3 afterFall = body.GetTransform().Position();
  EXPECT_LT(afterFall.y, 100.0f);
  EXPECT_EQ(afterFall, body.Position());
  const Vec3 v = body.Velocity();
  // Game code teleports the object; the body continues from there with its velocity.
  body.GetTransform().SetPosition(Vec3(20.0f, 200.0f, 0.0f));
  Steps(1);
  EXPECT_NEAR(body.Position().x, 20.0f, 1e-4f);
  // The step starts from the teleported place and uses the updated velocity. With v.y = -1.962 the
  // body ends at 200 - 2.1582 * 0.02 = 199.957.
  EXPECT_NEAR(body.Position().y, 200.0f + (v.y - kG * kStep) * kStep, 1e-3f);
  EXPECT_NEAR(body.Velocity().y, v.y - kG * kStep, 1e-4f);
  // Setting the body's position moves both at once.
  body.SetPosition(Vec3(-5.0f, 10.0f, 0.0f));
  EXPECT_EQ(body.GetTransform().Position(), Vec3(-5.0f, 10.0f, 0.0f));
  EXPECT_EQ(body.Position(), Vec3(-5.0f, 10.0f, 0.0f));
}

TEST_F(Bodies, InterpolatedBodyShowsABlendBetweenSteps) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.005));  // four frames per step
  Rigidbody& body = Ball("Body", Vec3(0.0f, 10.0f, 0.0f));
  body.useGravity = false;
  body.interpolation = RigidbodyInterpolation::Interpolate;
  engine.RunFrames(4);
  body.SetVelocity(Vec3(10.0f, 0.0f, 0.0f));  // 0.2 m per step
  // Two whole steps, so that both poses being blended come from the steady motion before any frame
  // is recorded.
  engine.RunFrames(8);
  std::vector<float> shown;
  std::vector<float> simulated;
  for (int i = 0; i < 8; ++i) {
    engine.RunFrame();
    shown.push_back(body.GetTransform().Position().x);
    simulated.push_back(body.Position().x);
  }
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GT(shown[i], shown[i - 1]) << "moves every frame, not only on steps";
    EXPECT_NEAR(shown[i] - shown[i - 1], 0.05f, 1e-3f);
    EXPECT_LE(shown[i], simulated[i] + 1e-5f);  // never ahead of the simulation
  }
  // Without interpolation the transform jumps with the steps.
  body.interpolation = RigidbodyInterpolation::None;
  // One step's worth of frames lets the switch take effect and the last blended pose be replaced
  // before the counting starts.
  engine.RunFrames(4);
  int moves = 0;
  float last = body.GetTransform().Position().x;
  for (int i = 0; i < 8; ++i) {
    engine.RunFrame();
    // The comparison counts as 0 or 1, and it must come before last is updated, or no move would
    // ever be counted.
    moves += body.GetTransform().Position().x != last;
    last = body.GetTransform().Position().x;
    EXPECT_EQ(last, body.Position().x);
  }
  // Eight frames at four per step hold two steps, so the transform may change twice.
  EXPECT_EQ(moves, 2);
}

TEST_F(Bodies, ConstraintsFreezeRotationAndPosition) {
  Floor();
  Rigidbody& upright = BoxBody("Upright", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.5f, 2.0f, 0.5f));
  upright.constraints = RigidbodyConstraints::FreezeRotation;
  Steps(5);
  // The push lands at the top of the 2 m box, 1 m above its centre, so with free rotation it would
  // tip the box. FreezeRotation has to cancel this turn as well as the direct torque below.
  upright.AddForceAtPosition(Vec3(50.0f, 0.0f, 0.0f), Vec3(0.0f, 2.0f, 0.0f), ForceMode::Impulse);
  upright.AddTorque(Vec3(0.0f, 0.0f, 100.0f), ForceMode::Impulse);
  Steps(30);
  EXPECT_LT(math::Angle(upright.Rotation(), kQuatIdentity), 1e-3f);
  EXPECT_GT(upright.Position().x, 1.0f);  // pushed, not tipped

  Rigidbody& hover = Ball("Hover", Vec3(5.0f, 3.0f, 0.0f));
  hover.constraints = RigidbodyConstraints::FreezePositionY;
  Steps(1);
  // The downward 5 m/s and gravity both act on the frozen axis and must vanish, while x stays
  // free: 20 steps at 1 m/s carry the body about 0.4 m, from 5 to 5.4.
  hover.SetVelocity(Vec3(1.0f, -5.0f, 0.0f));
  Steps(20);
  EXPECT_NEAR(hover.Position().y, 3.0f, 1e-5f);
  EXPECT_GT(hover.Position().x, 5.3f);
}

TEST_F(Bodies, ForceAtAPointTurnsTheBodyAboutItsCentreOfMass) {
  Rigidbody& body = BoxBody("Body", Vec3(0.0f, 10.0f, 0.0f), Vec3(1.0f));
  body.useGravity = false;
  // Damping would shrink the spin before it is read, and the expected 3 rad/s would no longer be
  // exact.
  body.angularDrag = 0.0f;
  Steps(1);
  // Pushing +x at a point above the centre turns the top toward +x: about -z.
  body.AddForceAtPosition(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 10.5f, 0.0f), ForceMode::Impulse);
  Steps(1);
  // The same linear velocity as a push through the centre would give: where the force acts changes
  // the turn, not the linear part.
  EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-5f);
  // Box of 1 kg, 1 m: I = 1/6; torque impulse 0.5 -> 3 rad/s.
  EXPECT_NEAR(body.AngularVelocity().z, -3.0f, 1e-3f);
  EXPECT_NEAR(body.AngularVelocity().x, 0.0f, 1e-5f);
  // The point velocity adds the turn.
  const Vec3 top = body.GetPointVelocity(body.WorldCenterOfMass() + Vec3(0.0f, 0.5f, 0.0f));
  EXPECT_NEAR(top.x, 1.0f + 1.5f, 1e-3f);
}

TEST_F(Bodies, CentreOfMassFollowsTheCollidersAndTheObjectPose) {
  SceneObject& go = Object("Body", Vec3(5.0f, 0.0f, 0.0f));
  go.AddComponent<BoxCollider>(Vec3(1.0f), Vec3(0.0f, 1.0f, 0.0f));
  Rigidbody& body = go.AddComponent<Rigidbody>();
  // Kinematic, so gravity does not move the body and the positions below depend on the pose set
  // here alone.
  body.isKinematic = true;
  EXPECT_NEAR(math::Distance(body.CenterOfMass(), Vec3(0.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(math::Distance(body.WorldCenterOfMass(), Vec3(5.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
  // The quarter turn takes the local centre (0, 1, 0) to (-1, 0, 0); added to the object's
  // position (5, 0, 0) this gives (4, 0, 0). The step is needed for the body to take over the new
  // rotation.
  go.GetTransform().SetRotation(math::Euler(0.0f, 0.0f, 90.0f));  // local up turns to world -x
  Steps(1);
  EXPECT_NEAR(math::Distance(body.WorldCenterOfMass(), Vec3(4.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
  // The pivot, not the centre of mass, is the body's position.
  EXPECT_NEAR(math::Distance(body.Position(), Vec3(5.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);

  // Two equal boxes: the centre lies between them; a collider added later joins the body.
  SceneObject& pair = Object("Pair", Vec3(0.0f, 20.0f, 0.0f));
  pair.AddComponent<BoxCollider>(Vec3(1.0f), Vec3(-1.0f, 0.0f, 0.0f));
  Rigidbody& pb = pair.AddComponent<Rigidbody>();
  SceneObject& child = Object("Child", Vec3(0.0f));
  // false keeps the child's local pose, and the next line then places it 1 m to the right of the
  // parent, mirroring the first box.
  child.GetTransform().SetParent(&pair.GetTransform(), false);
  child.GetTransform().SetLocalPosition(Vec3(1.0f, 0.0f, 0.0f));
  BoxCollider& second = child.AddComponent<BoxCollider>(Vec3(1.0f));
  // A collider on a child belongs to the rigidbody of its parent, and the centre of mass is up to
  // date without a step in between.
  EXPECT_EQ(second.AttachedRigidbody(), &pb);
  EXPECT_NEAR(math::Distance(pb.CenterOfMass(), Vec3(0.0f)), 0.0f, 1e-5f);
}

// A move sets a target that the next step reaches, and the body gets the velocity needed to cover
// the distance: 0.1 m in 0.02 s is 5 m/s.
TEST_F(Bodies, MovePositionCarriesAKinematicBodyWithVelocity) {
  Rigidbody& platform = BoxBody("Platform", Vec3(0.0f), Vec3(2.0f, 0.2f, 2.0f));
  platform.isKinematic = true;
  Steps(1);
  platform.MovePosition(Vec3(0.0f, 0.0f, 0.1f));
  EXPECT_EQ(platform.Position().z, 0.0f);  // reached during the next step
  Steps(1);
  EXPECT_NEAR(platform.Position().z, 0.1f, 1e-6f);
  EXPECT_NEAR(platform.GetTransform().Position().z, 0.1f, 1e-6f);
  EXPECT_NEAR(platform.Velocity().z, 0.1f / kStep, 1e-3f);
  platform.MoveRotation(math::Euler(0.0f, 90.0f, 0.0f));
  Steps(1);
  EXPECT_LT(math::Angle(platform.Rotation(), math::Euler(0.0f, 90.0f, 0.0f)), 1e-3f);
  // No new target was given for this step, so the velocity must drop to zero rather than repeat
  // the last move.
  Steps(1);
  EXPECT_NEAR(math::Magnitude(platform.Velocity()), 0.0f, 1e-4f);  // stopped
}

TEST_F(Bodies, SleepAndWakeUp) {
  Rigidbody& body = Ball("Body", Vec3(0.0f, 10.0f, 0.0f));
  Steps(1);
  body.Sleep();
  EXPECT_TRUE(body.IsSleeping());
  // The ball hangs in mid-air with gravity on, so a body that was not really asleep would fall
  // during these steps.
  Steps(20);
  EXPECT_FLOAT_EQ(body.Position().y, body.GetTransform().Position().y);
  const float y = body.Position().y;
  Steps(20);
  EXPECT_FLOAT_EQ(body.Position().y, y);
  body.WakeUp();
  EXPECT_FALSE(body.IsSleeping());
  Steps(5);
  EXPECT_LT(body.Position().y, y);
  // A force wakes a sleeping body too.
  body.Sleep();
  // The force is merely collected here; the following step must see it on a sleeping body, wake
  // the body and apply it.
  body.AddForce(Vec3(0.0f, 0.0f, 1.0f), ForceMode::VelocityChange);
  Steps(1);
  EXPECT_FALSE(body.IsSleeping());
  EXPECT_GT(body.Velocity().z, 0.99f);
}

TEST_F(Bodies, ABodyWithoutCollidersStillFallsAndNonFiniteInputIsRefused) {
  SceneObject& go = Object("Bare", Vec3(0.0f, 5.0f, 0.0f));
  Rigidbody& body = go.AddComponent<Rigidbody>();
  body.AddForce(Vec3(NAN, 0.0f, 0.0f), ForceMode::Impulse);
  body.SetVelocity(Vec3(INFINITY, 0.0f, 0.0f));
  body.mass = -3.0f;  // counts as a tiny mass, never zero or negative
  Steps(10);
  EXPECT_TRUE(math::IsFinite(body.Position()));
  // Falling does not depend on mass, so even with the refused mass value ten steps must give the
  // normal 1.962 m/s.
  EXPECT_NEAR(body.Velocity().y, -kG * kStep * 10.0f, 1e-3f);
  EXPECT_EQ(body.Velocity().x, 0.0f);
}

TEST_F(Bodies, NonFiniteTransformsAreRefusedAndReportedOnce) {
  // Created before the bad positions are set, so that it catches the messages counted at the end.
  LogCapture log;
  Rigidbody& body = Ball("Body", Vec3(0.0f, 10.0f, 0.0f));
  BoxCollider& wall = StaticBox("Wall", Vec3(0.0f, 0.0f, 5.0f), Vec3(2.0f));
  Steps(2);
  const Vec3 before = body.Position();
  body.GetTransform().SetPosition(Vec3(NAN, 0.0f, 0.0f));
  wall.GetTransform().SetPosition(Vec3(0.0f, INFINITY, 0.0f));
  // Several steps, so that a message repeated on every step would push the counts below above one.
  Steps(3);
  EXPECT_TRUE(math::IsFinite(body.Position()));
  EXPECT_TRUE(math::IsFinite(body.GetTransform().Position()));  // put back
  EXPECT_NEAR(body.Position().x, before.x, 1e-6f);
  EXPECT_LT(body.Position().y, before.y);                          // and still falling
  // The wall's near face is still at z = 4, within the ray's 10 m. Had the collider moved or been
  // dropped, the ray would find nothing there.
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f), kVec3Forward, 10.0f));  // the wall stayed
  EXPECT_EQ(log.Count("Physics: 'Body' has a non-finite transform; its body keeps its last pose"), 1u);
  EXPECT_EQ(log.Count("Physics: 'Wall' has a non-finite transform; its collider stays where it was"), 1u);
}

// Without an active rigidbody the collider stays in the world as a static one: it can still be hit
// by rays, but it belongs to no body and does not fall.
TEST_F(Bodies, DisablingTheRigidbodyLeavesItsCollidersStatic) {
  Floor();
  Rigidbody& body = BoxBody("Crate", Vec3(0.0f, 5.0f, 0.0f), Vec3(1.0f));
  BoxCollider& box = *body.GetSceneObject().GetComponent<BoxCollider>();
  Steps(10);
  EXPECT_EQ(box.AttachedRigidbody(), &body);
  body.SetEnabled(false);
  const float y = body.GetTransform().Position().y;
  // Checked before any step: disabling detaches the collider at once.
  EXPECT_EQ(box.AttachedRigidbody(), nullptr);
  Steps(10);
  EXPECT_FLOAT_EQ(body.GetTransform().Position().y, y);
  EXPECT_TRUE(physics->Raycast(Vec3(0.0f, 10.0f, 0.0f), kVec3Down, 10.0f));
  EXPECT_EQ(physics->BodyCount(), 0);
  body.SetEnabled(true);
  // The crate is still about 4.8 m up, and landing takes some 47 steps, which leaves about a
  // quarter of a second to settle.
  Steps(60);
  EXPECT_NEAR(body.Position().y, 0.5f, 0.03f);
}

// One way to keep a body in the air and the matching way to let it go. Both functions get the
// world and the body because a case may change either; the lambdas passed in must capture nothing
// to convert to these pointers.
struct HoverCase {
  const char* name;
  void (*hover)(PhysicsWorld& world, Rigidbody& body);
  void (*release)(PhysicsWorld& world, Rigidbody& body);
  bool sleeps;  // a kinematic body never does
};

class Hovering : public PhysicsTest, public ::testing::WithParamInterface<HoverCase> {};

// A sleeping body is not simulated, so letting go has to wake it; otherwise it would stay in the
// air. None of the releases calls WakeUp or adds a force, so the change itself must do it.
TEST_P(Hovering, ABodyLetGoFallsEvenIfItFellAsleepHovering) {
  const HoverCase& c = GetParam();
  Rigidbody& body = Ball("Body", Vec3(0.0f, 5.0f, 0.0f));
  c.hover(*physics, body);
  Steps(200);
  if (c.sleeps) {
    ASSERT_TRUE(body.IsSleeping());
  }
  // Makes sure the body really hovered, so that the fall checked below can come only from the
  // release.
  ASSERT_NEAR(body.Position().y, 5.0f, 1e-4f);
  c.release(*physics, body);
  // Ten steps from rest give -1.962 m/s and a drop of about 0.22 m, clearly past both limits.
  Steps(10);
  EXPECT_LT(body.Velocity().y, -1.0f);
  EXPECT_LT(body.Position().y, 4.9f);
}

// The last case changes nothing on the body itself: a new world gravity has to wake bodies that
// slept under the old one.
INSTANTIATE_TEST_SUITE_P(
    Ways, Hovering,
    ::testing::Values(HoverCase{"GravityBackOn", [](PhysicsWorld&, Rigidbody& b) { b.useGravity = false; },
                                [](PhysicsWorld&, Rigidbody& b) { b.useGravity = true; }, true},
                      HoverCase{"KinematicOff", [](PhysicsWorld&, Rigidbody& b) { b.isKinematic = true; },
                                [](PhysicsWorld&, Rigidbody& b) { b.isKinematic = false; }, false},
                      HoverCase{"WorldGravityBack", [](PhysicsWorld& w, Rigidbody&) { w.SetGravity(Vec3(0.0f)); },
                                [](PhysicsWorld& w, Rigidbody&) { w.SetGravity(Vec3(0.0f, -kG, 0.0f)); }, true}),
    [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.name); });

// Something that is normally kept until the next step, given to a body around the time it is
// disabled.
struct LeftOverCase {
  const char* name;
  void (*give)(Rigidbody& body);
  bool whileDisabled;  // else just before disabling
};

class LeftOver : public PhysicsTest, public ::testing::WithParamInterface<LeftOverCase> {};

// With gravity off and no contacts the body should stay exactly where it was, so any speed, shift
// or turn after enabling must come from something that was kept and should have been dropped.
TEST_P(LeftOver, NothingCollectedForADisabledBodyReachesItWhenEnabledAgain) {
  const LeftOverCase& c = GetParam();
  Rigidbody& body = Ball("Body", Vec3(0.0f, 10.0f, 0.0f));
  body.useGravity = false;
  Steps(1);
  // Exactly one of the two calls runs. Input given before disabling must be thrown away, and input
  // given while disabled must not be collected.
  if (!c.whileDisabled) c.give(body);
  body.SetEnabled(false);
  if (c.whileDisabled) c.give(body);
  Steps(5);
  body.SetEnabled(true);
  // One step is enough, because a collected force or move target would be used up by the first
  // step after enabling.
  Steps(1);
  EXPECT_LT(math::Magnitude(body.Velocity()), 1e-4f);
  EXPECT_LT(math::Magnitude(body.AngularVelocity()), 1e-4f);
  // Position and rotation are checked too, so that a leftover move target shows even if the
  // velocity reads zero afterwards.
  EXPECT_LT(math::Distance(body.Position(), Vec3(0.0f, 10.0f, 0.0f)), 1e-4f);
  EXPECT_LT(math::Angle(body.Rotation(), kQuatIdentity), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LeftOver,
    ::testing::Values(
        LeftOverCase{"Impulse", [](Rigidbody& b) { b.AddForce(Vec3(0.0f, 0.0f, 5.0f), ForceMode::Impulse); }, false},
        LeftOverCase{"Force", [](Rigidbody& b) { b.AddForce(Vec3(0.0f, 0.0f, 500.0f)); }, false},
        LeftOverCase{"Torque", [](Rigidbody& b) { b.AddTorque(Vec3(0.0f, 5.0f, 0.0f), ForceMode::VelocityChange); },
                     false},
        LeftOverCase{"MovePosition", [](Rigidbody& b) { b.MovePosition(Vec3(0.0f, 10.0f, 5.0f)); }, false},
        LeftOverCase{"MoveRotation", [](Rigidbody& b) { b.MoveRotation(math::Euler(0.0f, 90.0f, 0.0f)); }, false},
        LeftOverCase{"ImpulseWhileDisabled",
                     [](Rigidbody& b) { b.AddForce(Vec3(0.0f, 0.0f, 5.0f), ForceMode::Impulse); }, true},
        LeftOverCase{"MovePositionWhileDisabled", [](Rigidbody& b) { b.MovePosition(Vec3(0.0f, 10.0f, 5.0f)); }, true}),
    [](const ::testing::TestParamInfo<LeftOverCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vigil::test
