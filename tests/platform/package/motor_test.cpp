// The motor as the player sees it: speeds, stamina, jumping, ground distance, crouching under
// ceilings and walls that hold.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"

namespace vigil::testing_package {
namespace {

class MotorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Ground();
    w.Player({0.0f, 0.0f, 0.0f});
    w.Run(0.2);  // settle on the ground
  }
  PackageWorld w;
};

struct SpeedCase {
  std::string name;
  std::function<void(MotorCore&)> setup;
  std::string script;
  float expected;
};

class MotorSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(MotorSpeedTest, SteadySpeedOnFlatGroundMatchesTheProfile) {
  const SpeedCase& c = GetParam();
  PackageWorld w;
  w.Ground();
  w.Player();
  w.Run(0.2);
  c.setup(*w.motor);
  w.Play(c.script);
  w.Run(2.5);
  EXPECT_NEAR(w.HorizontalSpeed(), c.expected, 0.1f) << c.name;
  // Forward is the camera's forward, +z at start.
  EXPECT_GT(w.PlayerPosition().z, c.expected * 1.2f) << c.name;
  EXPECT_NEAR(w.PlayerPosition().x, 0.0f, 0.05f) << c.name;
  EXPECT_NEAR(w.PlayerPosition().y, 0.0f, 0.05f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Profiles, MotorSpeedTest,
                         ::testing::Values(SpeedCase{"walk", [](MotorCore& m) { m.freeSpeed.walkByDefault = true; },
                                                     "0 down W", 2.0f},
                                           SpeedCase{"run", [](MotorCore&) {}, "0 down W", 4.0f},
                                           SpeedCase{"sprint", [](MotorCore& m) { m.useContinuousSprint = false; },
                                                     "0 down W\n0 down LeftShift", 6.0f},
                                           SpeedCase{"crouch", [](MotorCore&) {}, "0 tap C\n0.1 down W", 2.0f}),
                         [](const auto& info) { return info.param.name; });

TEST_F(MotorTest, SprintDrainsStaminaAndStopsAtZero) {
  MotorCore& m = *w.motor;
  m.useContinuousSprint = false;
  m.maxStamina = 20.0f;
  m.currentStamina = 20.0f;
  m.sprintStamina = 10.0f;  // two seconds of sprint
  int ends = 0;
  m.OnStaminaEnd.AddListener([&] { ++ends; });
  w.Play("0 down W\n0 down LeftShift");
  w.Run(1.0);
  EXPECT_TRUE(m.isSprinting);
  EXPECT_NEAR(m.currentStamina, 10.0f, 0.5f);
  w.Run(1.5);
  EXPECT_FALSE(m.isSprinting);
  EXPECT_EQ(m.currentStamina, 0.0f);
  EXPECT_EQ(ends, 1);
  // Still holding the keys: back to running speed, no new sprint without stamina.
  w.Run(0.5);
  EXPECT_FALSE(m.isSprinting);
  EXPECT_NEAR(w.HorizontalSpeed(), m.freeSpeed.runningSpeed, 0.15f);
}

// Holding sprint after running out: no stuttering restarts; stamina recovers, and letting go
// and pressing again sprints.
TEST_F(MotorTest, HeldSprintDoesNotRestartUntilLetGo) {
  MotorCore& m = *w.motor;
  m.useContinuousSprint = false;
  m.maxStamina = 20.0f;
  m.currentStamina = 20.0f;
  m.sprintStamina = 10.0f;
  int starts = 0, ends = 0;
  m.OnStartSprinting.AddListener([&] { ++starts; });
  m.OnStaminaEnd.AddListener([&] { ++ends; });
  w.Play("0 down W\n0 down LeftShift");
  w.Run(2.5);
  ASSERT_EQ(starts, 1);
  ASSERT_EQ(ends, 1);
  w.Run(4.0);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(m.isSprinting);
  EXPECT_GT(m.currentStamina, 10.0f);
  w.Play("0 up LeftShift\n0.1 down LeftShift");
  w.Run(0.3);
  EXPECT_TRUE(m.isSprinting);
  EXPECT_EQ(starts, 2);
}

// Each start of a sprint has its end, also when death or a knock-down ends it.
TEST(MotorSprintEventsTest, DeathAndRagdollEndTheSprintWithItsEvent) {
  for (bool ragdoll : {false, true}) {
    SCOPED_TRACE(ragdoll ? "ragdoll" : "death");
    PackageWorld w;
    w.Ground();
    w.Player();
    if (ragdoll) w.player->AddComponent<Ragdoll>();
    w.Run(0.2);
    int starts = 0, ends = 0;
    w.motor->OnStartSprinting.AddListener([&] { ++starts; });
    w.motor->OnFinishSprinting.AddListener([&] { ++ends; });
    w.Play("0 down W\n0.1 tap LeftShift");
    w.Run(0.5);
    ASSERT_TRUE(w.motor->isSprinting);
    DamageInfo d(ragdoll ? 5 : 1000);
    d.activeRagdoll = ragdoll;
    w.motor->Health().TakeDamage(d);
    w.Run(0.5);
    EXPECT_FALSE(w.motor->isSprinting);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(MotorTest, StaminaRecoveryWaitsForTheDelay) {
  MotorCore& m = *w.motor;
  m.useContinuousSprint = false;
  m.staminaRecoveryDelay = 1.0f;
  m.staminaRecovery = 40.0f;
  w.Play("0 down W\n0 down LeftShift\n1 up LeftShift");
  w.Run(1.05);
  const float afterSprint = m.currentStamina;
  EXPECT_LT(afterSprint, m.maxStamina - 20.0f);
  w.Run(0.8);  // inside the delay
  EXPECT_NEAR(m.currentStamina, afterSprint, 0.01f);
  w.Run(0.7);  // the delay ended about 0.5 s ago
  EXPECT_GT(m.currentStamina, afterSprint + 10.0f);
  EXPECT_LT(m.currentStamina, afterSprint + 30.0f);
}

TEST_F(MotorTest, DrainStaminaContract) {
  MotorCore& m = *w.motor;
  int ends = 0;
  m.OnStaminaEnd.AddListener([&] { ++ends; });
  m.currentStamina = 10.0f;
  m.DrainStamina(100.0f, true);  // 100 x the 0.02 s step
  EXPECT_FLOAT_EQ(m.currentStamina, 8.0f);
  m.DrainStamina(3.0f, false);
  EXPECT_FLOAT_EQ(m.currentStamina, 5.0f);
  m.customAction = true;
  m.DrainStamina(3.0f, false);
  EXPECT_FLOAT_EQ(m.currentStamina, 5.0f);
  m.customAction = false;
  EXPECT_EQ(ends, 0);
  m.DrainStamina(50.0f, false);
  EXPECT_EQ(m.currentStamina, 0.0f);
  EXPECT_EQ(ends, 1);
}

TEST_F(MotorTest, StaminaReachingExactlyZeroEndsItOnce) {
  struct Case {
    const char* name;
    float start;
    std::vector<float> drains;  // one after the other, not per second
    int ends;
  };
  const Case cases[] = {
      {"OneDrainToExactlyZero", 5.0f, {5.0f}, 1},
      {"TwoHalvesToExactlyZero", 0.5f, {0.25f, 0.25f}, 1},
      {"ANothingDrainAtZeroRaisesNoMore", 5.0f, {5.0f, 0.0f}, 1},
      {"EachDrainBelowZeroRaisesIt", 5.0f, {5.0f, 1.0f}, 2},
      {"PastZero", 1.0f, {3.0f}, 1},
      {"NotQuiteZero", 1.0f, {0.75f}, 0},
  };
  MotorCore& m = *w.motor;
  int ends = 0;
  m.OnStaminaEnd.AddListener([&] { ++ends; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends = 0;
    m.currentStamina = c.start;
    for (float d : c.drains) m.DrainStamina(d, false);
    EXPECT_EQ(ends, c.ends);
    EXPECT_GE(m.currentStamina, 0.0f);
  }
}

TEST_F(MotorTest, JumpReachesItsHeightAndLands) {
  MotorCore& m = *w.motor;
  m.jumpHeight = 1.2f;
  const float stamina = m.currentStamina;
  w.Play("0 tap Space");
  float top = 0.0f, lowestStamina = stamina;
  bool leftGround = false;
  for (int i = 0; i < 120; ++i) {
    w.engine.RunFrame();
    top = std::max(top, w.PlayerPosition().y);
    lowestStamina = std::min(lowestStamina, m.currentStamina);
    if (!m.isGrounded) leftGround = true;
  }
  EXPECT_TRUE(leftGround);
  EXPECT_NEAR(top, 1.2f, 0.15f);
  EXPECT_TRUE(m.isGrounded);
  EXPECT_NEAR(w.PlayerPosition().y, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(lowestStamina, stamina - m.jumpStamina);
}

// On a layer its own casts look at, the character is neither its own ground nor its own
// ceiling, and its camera sits at the full distance behind it.
TEST(MotorOnGroundLayer, OwnCapsuleIsNotGroundCeilingOrCameraWall) {
  PackageWorld w;
  w.Ground();
  w.Player().SetLayer(0);
  w.Run(0.2);
  MotorCore& m = *w.motor;
  EXPECT_TRUE(m.isGrounded);
  EXPECT_LT(m.groundDistance, 0.05f);
  w.Play("0 tap C\n0.1 down W\n2 up W\n2.5 tap C");
  w.Run(1.0);
  EXPECT_TRUE(m.isCrouching());
  w.Run(2.0);
  EXPECT_FALSE(m.isCrouching());
  EXPECT_NEAR(m.Capsule()->Height(), 1.8f, 1e-3f);
  EXPECT_NEAR(w.PlayerPosition().y, 0.0f, 0.05f);
  w.Run(1.5);  // the camera blends back from its crouch state
  EXPECT_NEAR(w.camera->distance, w.camera->currentState.defaultDistance, 0.01f);
}

TEST_F(MotorTest, GroundDistanceAboveALedge) {
  w.Box("Ledge", {0.0f, 1.5f, 10.0f}, {4.0f, 3.0f, 4.0f});
  MotorCore& m = *w.motor;
  // Standing on the ledge top.
  w.Teleport({0.0f, 3.0f, 10.0f});
  w.Run(0.3);
  EXPECT_LT(m.groundDistance, 0.05f);
  EXPECT_TRUE(m.isGrounded);
  // Just past its edge the floor is 3 m down.
  w.Teleport({0.0f, 3.0f, 12.5f});
  w.engine.Step(0.02);
  EXPECT_NEAR(m.groundDistance, 3.0f, 0.05f);
  EXPECT_FALSE(m.isGrounded);
}

TEST_F(MotorTest, CrouchCannotStandUpUnderALowCeiling) {
  // A slab whose underside is 1.4 m up, from z = 3 to z = 7: crouched (1.08 m) fits, standing (1.8 m) not.
  w.Box("Ceiling", {0.0f, 1.65f, 5.0f}, {6.0f, 0.5f, 4.0f});
  MotorCore& m = *w.motor;
  w.Play("0 tap C\n0.2 down W\n2.4 up W\n2.8 tap C");
  w.Run(3.2);
  ASSERT_GT(w.PlayerPosition().z, 3.5f);
  ASSERT_LT(w.PlayerPosition().z, 6.5f);
  EXPECT_TRUE(m.isCrouching());
  EXPECT_NEAR(m.Capsule()->Height(), 1.8f * m.crouchHeightFactor, 1e-3f);
  // Out from under it the same press stands up.
  w.Play("0 down W\n2 up W\n2.3 tap C");
  w.Run(2.6);
  ASSERT_GT(w.PlayerPosition().z, 7.4f);
  EXPECT_FALSE(m.isCrouching());
  EXPECT_NEAR(m.Capsule()->Height(), 1.8f, 1e-3f);
}

TEST_F(MotorTest, RollEndingUnderALowCeilingLeavesThePlayerCrouched) {
  // Underside 1.4 m up, from z = 2 to z = 5: the roll ends beneath it.
  w.Box("Ceiling", {0.0f, 1.65f, 3.5f}, {6.0f, 0.5f, 3.0f});
  MotorControllerCore& m = *w.motor;
  m.Roll();
  w.Run(1.0);
  ASSERT_FALSE(m.isRolling);
  ASSERT_GT(w.PlayerPosition().z, 2.3f);
  ASSERT_LT(w.PlayerPosition().z, 4.7f);
  EXPECT_TRUE(m.isCrouching());
  EXPECT_GT(w.PlayerPosition().y, -0.05f) << "the body must not be pushed into the floor";
  EXPECT_TRUE(m.isGrounded);
  // Crawling out from under it, the player can stand again.
  w.Play("0 down W\n2.5 up W\n2.8 tap C");
  w.Run(3.2);
  EXPECT_GT(w.PlayerPosition().z, 5.4f);
  EXPECT_FALSE(m.isCrouching());
}

TEST_F(MotorTest, DiagonalAirControlIsNoFasterThanAirSpeed) {
  MotorCore& m = *w.motor;
  m.jumpHeight = 3.0f;
  w.Play("0 down W\n0 down D\n1.0 tap Space");
  w.Run(1.5);
  ASSERT_FALSE(m.isGrounded);
  EXPECT_LE(w.HorizontalSpeed(), m.airSpeed + 0.1f);
}

TEST_F(MotorTest, SprintIntoAWallDoesNotPassThrough) {
  w.Box("Wall", {0.0f, 2.0f, 3.1f}, {10.0f, 4.0f, 0.2f});
  MotorCore& m = *w.motor;
  m.useContinuousSprint = false;
  w.Play("0 down W\n0 down LeftShift");
  float furthest = 0.0f;
  for (int i = 0; i < 240; ++i) {
    w.engine.RunFrame();
    furthest = std::max(furthest, w.PlayerPosition().z);
  }
  // The wall's face is at z = 3.0; the capsule's radius keeps the pivot 0.3 m off it.
  EXPECT_LT(furthest, 3.0f - 0.3f + 0.03f);
  EXPECT_GT(furthest, 2.5f);
}

TEST_F(MotorTest, StrafeTogglesAndSprintOnlyFreeForcesStrafeOn) {
  MotorControllerCore& m = *w.motor;
  EXPECT_FALSE(m.isStrafing);
  m.ToggleStrafe();
  EXPECT_TRUE(m.isStrafing);
  m.ToggleStrafe();
  EXPECT_FALSE(m.isStrafing);
  m.isSprinting = true;
  m.sprintOnlyFree = true;
  m.ToggleStrafe();
  EXPECT_TRUE(m.isStrafing);
  EXPECT_FALSE(m.isSprinting);
}

TEST_F(MotorTest, ResetCapsuleRestoresTheDefaults) {
  MotorCore& m = *w.motor;
  m.Capsule()->SetHeight(0.5f);
  m.Capsule()->SetRadius(0.1f);
  m.Capsule()->SetCenter({0.0f, 0.25f, 0.0f});
  m.ResetCapsule();
  EXPECT_FLOAT_EQ(m.Capsule()->Height(), 1.8f);
  EXPECT_FLOAT_EQ(m.Capsule()->Radius(), 0.3f);
  EXPECT_FLOAT_EQ(m.Capsule()->Center().y, 0.9f);
}

}  // namespace
}  // namespace vigil::testing_package
