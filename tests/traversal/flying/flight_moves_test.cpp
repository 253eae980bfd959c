// Flying with the real player: the velocity each physics step gets, slow mode, the ceiling,
// strafe turning, hovering, the animator feed, sprint flight and its chain, the capsule, the
// camera states and the damage rules.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "platform/package/character_camera.h"
#include "platform/physics/capsule_collider.h"
#include "platform/render/trail_renderer.h"
#include "traversal/flying/ax_free_flying_effects.h"

namespace vigil::testing_flight {
namespace {

// Reaches the protected steps a test wants to drive one at a time.
class OpenFlying : public axFreeFlyingShooter {
 public:
  using axFreeFlying::UpdateAnimator;
};

// What UpdateMovement set this physics step, read right after it (the test's listener comes
// after the ability's) and before the motor and the world step.
struct StepProbe {
  Vec3 velocity{0.0f};
  Vec3 direction{0.0f};
  float speed = 0.0f;
  float upDown = 0.0f;
  int steps = 0;
  template <class F>
  void Attach(F& f) {
    f.w.characterInput->onFixedUpdate.AddListener([this, &f] {
      velocity = f.Body().Velocity();
      direction = f.fly->TargetDirection();
      speed = f.fly->currentMoveSpeed;
      upDown = f.fly->UpDownInputSmooth();
      ++steps;
    });
  }
};

TEST(FlightMoves, SlowModeScalesTheMovementButNotTheClimb) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
    f.TakeOff();
    StepProbe probe;
    probe.Attach(f);
    f.fly->SetSlowMode(slow);
    f.Hold("W");
    f.Hold("Space");
    f.w.Run(1.0);
    const float k = slow ? 0.4f : 1.0f;
    ASSERT_GT(probe.speed, 1.0f);
    EXPECT_NEAR(probe.velocity.x, probe.direction.x * probe.speed * k, 1e-3f);
    EXPECT_NEAR(probe.velocity.z, probe.direction.z * probe.speed * k, 1e-3f);
    EXPECT_NEAR(probe.velocity.y, probe.direction.y * probe.speed * k + probe.upDown, 1e-3f);
    EXPECT_GT(probe.upDown, 0.9f);  // about 1 m/s of climb on top
  }
}

TEST(FlightMoves, NoClimbingAtTheCeiling) {
  struct Case {
    float height;
    float ceilingMin;  // groundDistance.min; the ceiling acts only above 0
    bool held;
  };
  for (const Case c : {Case{100.5f, 0.15f, true}, Case{90.0f, 0.15f, false}, Case{100.5f, 0.0f, false}}) {
    SCOPED_TRACE(c.height);
    FlightWorld<> f;
    f.cc->groundDetectionDistance = 150.0f;
    f.fly->groundDistance.min = c.ceilingMin;
    f.MoveTo(Vec3(0.0f, c.height, 0.0f));
    f.TakeOff();
    StepProbe probe;
    probe.Attach(f);
    f.Hold("Space");
    f.w.Run(0.5);
    if (c.held) EXPECT_EQ(probe.velocity.y, 0.0f);
    else EXPECT_GT(probe.velocity.y, 0.5f);
  }
}

TEST(FlightMoves, StrafeWithoutInputStandsStillAndTurnsToTheView) {
  FlightWorld<> f;
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  LogCapture log;
  f.Tap("Tab");
  f.Frame();
  ASSERT_TRUE(f.cc->isStrafing);
  StepProbe probe;
  probe.Attach(f);
  f.w.camera->mouseX = 90.0f;
  f.w.Run(1.0);
  // The log hears of strafing only when an escape is pressed in it, not every frame.
  EXPECT_EQ(log.Count("strafing"), 0u);
  EXPECT_EQ(probe.direction, Vec3(0.0f));
  EXPECT_NEAR(probe.velocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(probe.velocity.z, 0.0f, 1e-4f);
  EXPECT_NEAR(f.w.player->GetTransform().EulerAngles().y, 90.0f, 1.0f);
  EXPECT_EQ(f.fly->FlightCameraState(), "FreeFlyingStrafing");
}

TEST(FlightMoves, HoveringSlowsToAStopAndChangesPoseEveryTwoSeconds) {
  FlightWorld<> f;
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  f.Hold("W");
  f.w.Run(1.0);
  ASSERT_GT(f.fly->currentMoveSpeed, 1.0f);
  f.Release("W");
  f.w.Run(0.3);
  EXPECT_LT(f.fly->currentMoveSpeed, 0.01f);
  // The capsule stands full height again once hovering.
  EXPECT_FLOAT_EQ(f.Capsule().Height(), f.cc->colliderHeightDefault);
  EXPECT_NEAR(f.fly->TargetDirection().y, 0.0f, 0.05f);
  f.fly->randomIdleTime.current = 0.0f;
  f.w.Run(1.9);
  EXPECT_GT(f.fly->randomIdleTime.current, 1.8f);
  f.w.Run(0.2);
  EXPECT_LT(f.fly->randomIdleTime.current, 0.2f);
  const auto pose = f.fly->CurrentFlyingIdle();
  EXPECT_TRUE(pose == axFreeFlying::FlyingIdleType::HandsOnWaist || pose == axFreeFlying::FlyingIdleType::CrossArms);
  EXPECT_EQ(f.animator->GetInteger("IdleRandom"), static_cast<int>(pose));
  // The figure hovers in that pose, flies in the flying pose, and hovers again.
  const std::string hoverState =
      pose == axFreeFlying::FlyingIdleType::HandsOnWaist ? "FlyingIdle_HandsOnWaist" : "FlyingIdle_CrossArms";
  f.w.Run(0.5);
  EXPECT_TRUE(f.animator->GetCurrentAnimatorStateInfo(0).IsName(hoverState));
  f.Hold("W");
  f.w.Run(0.5);
  EXPECT_TRUE(f.animator->GetCurrentAnimatorStateInfo(0).IsName("Free Flying"));
  f.Release("W");
  f.w.Run(0.5);
  EXPECT_TRUE(f.animator->GetCurrentAnimatorStateInfo(0).IsName(hoverState));
  EXPECT_TRUE(f.fly->IsOnAction());
}

TEST(FlightMoves, InputMagnitudeSnapsAndSprintLiftsIt) {
  FlightWorld<OpenFlying> f;
  struct Case {
    float side;
    float normal;
    float sprinting;
  };
  for (const Case c :
       {Case{0.3f, 0.5f, 1.0f}, Case{0.55f, 0.55f, 1.05f}, Case{0.7f, 1.0f, 1.5f}, Case{0.05f, 0.05f, 0.55f}}) {
    SCOPED_TRACE(c.side);
    f.cc->isSprinting = false;
    f.fly->UpdateAnimator(Vec3(c.side, 0.0f, 0.0f));
    EXPECT_NEAR(f.cc->inputMagnitude, c.normal, 1e-5f);
    EXPECT_NEAR(f.cc->horizontalSpeed, c.side, 1e-5f);
    f.cc->isSprinting = true;
    f.fly->UpdateAnimator(Vec3(c.side, 0.0f, 0.0f));
    EXPECT_NEAR(f.cc->inputMagnitude, c.sprinting, 1e-5f);
  }
}

TEST(FlightSprint, TheSprintInputStartsEndsAndChainsSprints) {
  FlightWorld<> f;
  axFreeFlyingEffects::AddAirTrails(*f.fly);
  f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
  f.TakeOff();
  f.Hold("W");
  f.Frame(3);
  f.Tap("LeftShift");
  f.Frame();
  ASSERT_TRUE(f.cc->isSprinting);
  EXPECT_EQ(f.events.Count("OnStartSprinting"), 1);
  EXPECT_EQ(f.fly->multiSprintCount.current, 1);
  EXPECT_FLOAT_EQ(f.fly->currentMoveSpeed, 10.0f);
  EXPECT_EQ(f.Capsule().Direction(), CapsuleDirection::Z);
  EXPECT_EQ(f.Capsule().Center(), f.fly->capsuleColliderCenterOnSprint);
  EXPECT_EQ(f.fly->FlightCameraState(), "FreeFlyingSprint");
  EXPECT_TRUE(f.fly->airTrailsObj->ActiveSelf());
  // The motor draws its sprint stamina while the flight steers.
  const float before = f.cc->currentStamina;
  f.w.Run(0.5);
  EXPECT_TRUE(f.cc->isSprinting);
  EXPECT_LT(f.cc->currentStamina, before - 10.0f);
  // Free-mode sprint flies along the view.
  EXPECT_NEAR(math::Dot(f.fly->TargetDirection(), f.w.camera->Forward()), 1.0f, 1e-3f);

  // A second press ends it (the motor's sprint is a toggle); a third soon after chains.
  f.Tap("LeftShift");
  f.Frame();
  EXPECT_FALSE(f.cc->isSprinting);
  EXPECT_EQ(f.events.Count("OnFinishSprinting"), 1);
  EXPECT_EQ(f.Capsule().Direction(), CapsuleDirection::Y);
  EXPECT_FALSE(f.fly->airTrailsObj->ActiveSelf());
  f.Frame(5);
  f.Tap("LeftShift");
  f.Frame();
  EXPECT_EQ(f.fly->multiSprintCount.current, 2);
  EXPECT_FLOAT_EQ(f.fly->currentMoveSpeed, 24.0f);
  // Letting go of the stick ends it through the motor; the ability still reports the end.
  f.Release("W");
  f.w.Run(0.2);
  EXPECT_FALSE(f.cc->isSprinting);
  EXPECT_EQ(f.events.Count("OnFinishSprinting"), 2);
  // A sprint long after the last one starts a new chain.
  f.Hold("W");
  f.w.Run(1.5);
  f.Tap("LeftShift");
  f.Frame();
  EXPECT_EQ(f.fly->multiSprintCount.current, 1);
  // Switching strafe on ends a free-only sprint.
  f.Tap("Tab");
  f.Frame();
  EXPECT_TRUE(f.cc->isStrafing);
  EXPECT_FALSE(f.cc->isSprinting);
  EXPECT_EQ(f.events.Count("OnFinishSprinting"), 3);
  EXPECT_FALSE(f.fly->airTrailsObj->ActiveSelf());
  f.Tap("Tab");
  f.Frame(10);
  f.Tap("LeftShift");
  f.Frame();
  ASSERT_TRUE(f.cc->isSprinting);
  // Running low ends the sprint but keeps the flight.
  f.cc->currentStamina = f.fly->stamina + 1.0f;
  f.cc->staminaRecovery = 0.0f;
  f.w.Run(0.1);
  EXPECT_FALSE(f.cc->isSprinting);
  EXPECT_TRUE(f.fly->IsOnAction());
  f.fly->ExitActionState();
  EXPECT_EQ(f.fly->multiSprintCount.current, 0);
}

TEST(FlightSprint, BeginSprintRewardsAChainUpToItsLength) {
  FlightWorld<> f;
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  struct Case {
    int chain;
    bool strafe;
    float speed;
  };
  for (const Case c : {Case{1, false, 10.0f}, Case{2, false, 24.0f}, Case{3, false, 36.0f}, Case{4, false, 10.0f},
                       Case{3, true, 8.0f}}) {
    SCOPED_TRACE(c.chain);
    f.fly->multiSprintCount.current = c.chain;
    f.cc->isStrafing = c.strafe;
    f.fly->BeginSprint();
    EXPECT_NEAR(f.fly->currentMoveSpeed, c.speed, 1e-4f);
  }
}

TEST(FlightMoves, TheCapsuleFollowsInputAndSprint) {
  FlightWorld<> f;
  const float full = f.cc->colliderHeightDefault;
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  f.Hold("W");
  f.w.Run(0.2);
  // Moving: half height (the random-idle step only reshapes while hovering, so escape ends
  // and sprint ends are where a moving capsule is made).
  f.Tap("LeftShift");
  f.Frame();
  f.Tap("LeftShift");
  f.Frame();
  EXPECT_FLOAT_EQ(f.Capsule().Height(), full * 0.5f);
  // The motor leaves a flying capsule alone.
  f.w.Run(0.2);
  EXPECT_FLOAT_EQ(f.Capsule().Height(), full * 0.5f);
  f.Release("W");
  f.w.Run(0.1);
  EXPECT_FLOAT_EQ(f.Capsule().Height(), full);
  f.fly->ExitActionState();
  EXPECT_EQ(f.Capsule().Direction(), CapsuleDirection::Y);
  EXPECT_FLOAT_EQ(f.Capsule().Height(), full);
}

TEST(FlightMoves, TheDamageRulesSpareTheFlyerAsConfigured) {
  struct Case {
    bool noDamage;
    bool noRagdoll;
    float health;
    bool ragdolled;
  };
  for (const Case c : {Case{false, false, 90.0f, true}, Case{true, false, 100.0f, true},
                       Case{false, true, 90.0f, false}, Case{true, true, 100.0f, false}}) {
    SCOPED_TRACE(c.noDamage * 2 + c.noRagdoll);
    FlightWorld<> f;
    f.fly->noDamageOnAction = c.noDamage;
    f.fly->noRagdollOnAction = c.noRagdoll;
    f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
    f.TakeOff();
    DamageInfo hit(10);
    hit.activeRagdoll = true;
    f.cc->TakeDamage(hit);
    EXPECT_FLOAT_EQ(f.cc->currentHealth, c.health);
    EXPECT_EQ(f.cc->ragdolled, c.ragdolled);
  }
  // Outside flight the flags do nothing.
  FlightWorld<> f;
  f.fly->noDamageOnAction = true;
  DamageInfo hit(10);
  f.cc->TakeDamage(hit);
  EXPECT_FLOAT_EQ(f.cc->currentHealth, 90.0f);
}

TEST(FlightMoves, AHeldAimWithAFirearmTakesTheAimingCameraState) {
  FlightWorld<axFreeFlyingShooter> f;
  CameraState aiming("FreeFlyingAiming");
  f.w.camera->CameraStateList.push_back(aiming);
  f.w.camera->CameraStateList.push_back(CameraState("FreeFlying"));
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  f.Frame();
  EXPECT_EQ(f.fly->FlightCameraState(), "FreeFlying");
  EXPECT_EQ(f.w.camera->currentStateName, "FreeFlying");
  dynamic_cast<ShooterInputCore*>(f.w.characterInput)->hasShooterWeapon = true;
  f.Hold("Mouse1");
  f.Frame(2);
  EXPECT_EQ(f.w.camera->currentStateName, "FreeFlyingAiming");
  f.fly->ExitActionState();
  EXPECT_EQ(f.w.camera->currentStateName, "Default");
  EXPECT_EQ(f.fly->FlightCameraState(), "");
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

TEST(FlightMoves, LevellingABodyThatFacesStraightUpOrDownKeepsItsHeading) {
  for (const float pitch : {90.0f, -90.0f}) {
    SCOPED_TRACE(pitch);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
    f.TakeOff();
    const Quat q = math::Euler(pitch, 45.0f, 0.0f);
    f.w.player->GetTransform().SetRotation(q);
    f.Body().SetRotation(q);
    ASSERT_NEAR(std::fabs(f.w.player->GetTransform().Forward().y), 1.0f, 1e-4f);
    f.fly->ExitActionState();
    const Vec3 e = f.w.player->GetTransform().EulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.y, 45.0f, 1e-2f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
  }
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

// Held long enough, the cruise settles at the mode's own speed and never passes it.
TEST(FlightMoves, TheCruiseSettlesAtTheModesSpeed) {
  struct Case {
    bool strafe;
    float speed;  // freeSpeed / strafeSpeed .moveSpeed
  };
  for (const Case c : {Case{false, 6.0f}, Case{true, 5.0f}}) {
    SCOPED_TRACE(c.strafe);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
    f.TakeOff();
    if (c.strafe) {
      f.Tap("Tab");
      f.Frame();
      ASSERT_TRUE(f.cc->isStrafing);
    }
    f.Hold("W");
    float top = 0.0f;
    for (int i = 0; i < 8 * 60; ++i) {
      f.Frame();
      top = std::max(top, f.fly->currentMoveSpeed);
    }
    EXPECT_NEAR(f.fly->currentMoveSpeed, c.speed, 0.05f);
    EXPECT_LE(top, c.speed + 1e-3f);
  }
}

// Space climbs, Left Control descends, and with both held the climb wins.
TEST(FlightMoves, UpAndDownInputsClimbAndDescend) {
  struct Case {
    const char* keys[2];
    float sign;
  };
  for (const Case c :
       {Case{{"Space", nullptr}, 1.0f}, Case{{"LeftControl", nullptr}, -1.0f}, Case{{"Space", "LeftControl"}, 1.0f}}) {
    SCOPED_TRACE(c.keys[0]);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
    f.TakeOff();
    StepProbe probe;
    probe.Attach(f);
    for (const char* k : c.keys)
      if (k) f.Hold(k);
    f.w.Run(1.0);
    EXPECT_FLOAT_EQ(f.fly->UpDownInput(), c.sign);
    EXPECT_GT(probe.velocity.y * c.sign, 0.5f);
    EXPECT_GT((f.w.player->GetTransform().Position().y - 20.0f) * c.sign, 0.3f);
  }
}

// A sprint turn banks into the turn: turning right dips the right side, turning left the left.
TEST(FlightMoves, ASprintTurnBanksIntoTheTurn) {
  for (const float turn : {1.0f, -1.0f}) {
    SCOPED_TRACE(turn);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 30.0f, 0.0f));
    f.Face(0.0f);
    f.TakeOff();
    f.Hold("W");
    f.Frame(3);
    f.Tap("LeftShift");
    f.Frame();
    ASSERT_TRUE(f.cc->isSprinting);
    float dip = 0.0f;  // the height of the body's right side against its centre
    for (int i = 0; i < 30; ++i) {
      f.w.camera->mouseX += turn * 3.0f;
      f.Frame();
      dip = f.w.player->GetTransform().Right().y;
    }
    ASSERT_TRUE(f.cc->isSprinting);
    EXPECT_LT(dip * turn, -0.1f) << "the bank leans out of the turn";
  }
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

// The ceiling with the motor's own ground reach (10 m): the flight looks the rest of the way
// down itself, so the hero stops climbing at 100 m and climbs freely below it.
TEST(FlightMoves, TheCeilingHoldsBeyondTheMotorsGroundReach) {
  struct Case {
    float height;
    bool held;
  };
  for (const Case c : {Case{100.5f, true}, Case{90.0f, false}, Case{50.0f, false}}) {
    SCOPED_TRACE(c.height);
    FlightWorld<> f;
    ASSERT_LT(f.cc->groundDetectionDistance, 50.0f);
    f.MoveTo(Vec3(0.0f, c.height, 0.0f));
    f.TakeOff();
    StepProbe probe;
    probe.Attach(f);
    f.Hold("Space");
    f.w.Run(0.5);
    if (c.held) EXPECT_EQ(probe.velocity.y, 0.0f);
    else EXPECT_GT(probe.velocity.y, 0.5f);
  }
}

}  // namespace
}  // namespace vigil::testing_flight
