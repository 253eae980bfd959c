// The escape move, the sprint roll and the sprint crash with the real player, its animator and
// a wall; and a whole flight from the street onto a roof.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "platform/physics/capsule_collider.h"
#include "traversal/flying/ax_free_flying_effects.h"

namespace vigil::testing_flight {
namespace {

bool Playing(Animator& a, const char* state) {
  const AnimatorStateInfo next = a.GetNextAnimatorStateInfo(0);
  return a.GetCurrentAnimatorStateInfo(0).IsName(state) || next.IsName(state);
}

// In flight 20 m up, hovering, with flight costing nothing per frame so stamina edges are exact.
template <class F>
void Airborne(F& f) {
  f.fly->stamina = 0.0f;
  f.cc->staminaRecovery = 0.0f;
  f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
  f.TakeOff();
  f.Frame(2);
}

TEST(FlightEscape, NeedsTheWholeCostAndTakesItTimesTheStep) {
  struct Case {
    float stamina;
    bool taken;
  };
  for (const Case c : {Case{9.0f, false}, Case{10.0f, true}}) {
    SCOPED_TRACE(c.stamina);
    FlightWorld<> f;
    Airborne(f);
    f.Hold("W");
    f.Frame();
    f.cc->currentStamina = c.stamina;
    f.Tap("Q");
    f.Frame();
    EXPECT_NEAR(f.cc->currentStamina, c.taken ? c.stamina - 10.0f * 0.02f : c.stamina, 1e-4f);
    f.Frame(3);
    EXPECT_EQ(f.events.Count("OnStartEscape"), c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_TRUE(Playing(*f.animator, "FlyingEscape_F"));
      // It lasts as long as the animation, then reports its end.
      f.w.Run(1.0);
      EXPECT_EQ(f.events.Count("OnFinshEscape"), 1);
    }
  }
}

TEST(FlightEscape, StrafeChoosesByTheStickAndFreeModeAlwaysGoesForward) {
  struct Case {
    bool strafe;
    float vertical;
    float horizontal;
    const char* state;
    Vec3 direction;  // in the body's frame (it faces +z)
  };
  const Case cases[] = {
      {true, -0.8f, 0.0f, "FlyingEscape_B", Vec3(0, 0, -1)}, {true, 1.0f, 1.0f, "FlyingEscape_F", Vec3(0, 0, 1)},
      {true, 0.0f, 1.0f, "FlyingEscape_R", Vec3(1, 0, 0)},   {true, 0.0f, -1.0f, "FlyingEscape_L", Vec3(-1, 0, 0)},
      {false, -1.0f, 0.5f, "FlyingEscape_F", Vec3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    FlightWorld<> f;
    Airborne(f);
    if (c.strafe) {
      f.Tap("Tab");
      f.Frame();
    }
    f.w.Play("0 axis Vertical " + std::to_string(c.vertical) + "\n0 axis Horizontal " + std::to_string(c.horizontal));
    f.Frame();
    LogCapture log;
    Vec3 moved{0.0f};  // the escape's velocity while its clip plays (root motion)
    f.w.characterInput->onFixedUpdate.AddListener([&] {
      if (f.events.Count("OnStartEscape") > 0 && f.events.Count("OnFinshEscape") == 0) moved = f.Body().Velocity();
    });
    f.Tap("Q");
    f.Frame();
    f.Frame();
    const Vec3 d = f.fly->FlyingEscapeDirection();
    EXPECT_NEAR(d.x, c.direction.x, 1e-3f);
    EXPECT_NEAR(d.y, c.direction.y, 1e-3f);
    EXPECT_NEAR(d.z, c.direction.z, 1e-3f);
    EXPECT_TRUE(Playing(*f.animator, c.state));
    EXPECT_EQ(log.Count("strafing") > 0, c.strafe);
    // The clip itself carries the body the way its name says.
    f.Frame(6);
    const Vec3 local = f.w.player->GetTransform().InverseTransformDirection(math::Normalize(moved));
    EXPECT_GT(math::Dot(local, c.direction), 0.99f);
  }
}

TEST(FlightEscape, RefusedDuringASprintOrWithoutInputAndASprintRollNeedsASprint) {
  FlightWorld<> f;
  Airborne(f);
  const float stamina = f.cc->currentStamina;
  f.Tap("Q");  // no stick input
  f.Frame(3);
  EXPECT_EQ(f.events.Count("OnStartEscape"), 0);
  f.Hold("W");
  f.Frame();
  f.Tap("A");  // a roll without a sprint
  f.Frame(3);
  EXPECT_EQ(f.events.Count("OnStartSprintRoll"), 0);
  f.Tap("LeftShift");
  f.Frame();
  ASSERT_TRUE(f.cc->isSprinting);
  f.Tap("Q");  // an escape during a sprint
  f.Frame(3);
  EXPECT_EQ(f.events.Count("OnStartEscape"), 0);
  // Left and right together: left wins.
  f.w.Play("0 tap A\n0 tap D");
  f.Frame(3);
  EXPECT_EQ(f.events.Count("OnStartSprintRoll"), 1);
  EXPECT_TRUE(Playing(*f.animator, "FlyingSprintRoll_L"));
  EXPECT_LT(f.cc->currentStamina, stamina);
}

TEST(FlightEscape, MovesByRootMotionOrAlongItsDirectionAndStopsAtAWall) {
  struct Case {
    bool rootMotion;
    bool wallAhead;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(c.rootMotion * 2 + c.wallAhead);
    FlightWorld<> f;
    f.fly->useFlyingEscapeRootMotion = c.rootMotion;
    if (c.wallAhead) f.Wall(Vec3(0.0f, 20.0f, 0.65f), Vec3(10.0f, 10.0f, 0.2f));
    Airborne(f);
    f.Hold("W");
    f.w.Run(0.5);
    Vec3 seen{0.0f};
    float speed = 0.0f;
    f.w.characterInput->onFixedUpdate.AddListener([&] {
      if (f.fly->IsOnAction() && f.events.Count("OnStartEscape") > 0 && f.events.Count("OnFinshEscape") == 0) {
        seen = f.Body().Velocity();
        speed = f.fly->currentMoveSpeed;
      }
    });
    f.Tap("Q");
    f.Frame(12);
    ASSERT_EQ(f.events.Count("OnStartEscape"), 1);
    if (c.wallAhead) {
      EXPECT_LT(math::Magnitude(seen), 0.05f);
    } else if (c.rootMotion) {
      // The clip moves 9 m/s forward at its peak; the escape doubles it.
      EXPECT_GT(seen.z, 9.0f);
      EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
    } else {
      EXPECT_NEAR(seen.z, 2.0f * speed, 1e-3f);
    }
  }
}

TEST(FlightSprintRoll, WithoutRootMotionRollsTheWayItsNameSays) {
  struct Case {
    const char* key;
    Vec3 direction;
  };
  for (const Case c : {Case{"A", Vec3(-1, 0, 0)}, Case{"D", Vec3(1, 0, 0)}, Case{"W", Vec3(0, 1, 0)}}) {
    SCOPED_TRACE(c.key);
    FlightWorld<> f;
    f.fly->useFlyingSprintRollRootMotion = false;
    f.fly->sprintRollUpInput.keyboard = "E";  // W is the stick here
    Airborne(f);
    f.Hold("W");
    f.Frame();
    f.Tap("LeftShift");
    f.Frame();
    ASSERT_TRUE(f.cc->isSprinting);
    Vec3 seen{0.0f};
    f.w.characterInput->onFixedUpdate.AddListener([&] {
      if (f.events.Count("OnStartSprintRoll") > 0 && f.events.Count("OnFinshSprintRoll") == 0)
        seen = f.Body().Velocity();
    });
    f.Tap(std::string(c.key) == "W" ? "E" : c.key);
    f.Frame(8);
    ASSERT_EQ(f.events.Count("OnStartSprintRoll"), 1);
    const Vec3 body = f.w.player->GetTransform().InverseTransformDirection(math::Normalize(seen));
    EXPECT_GT(math::Dot(body, c.direction), 0.99f);
    // Contacts during the roll are ignored by default.
    EXPECT_TRUE(f.fly->IsOnAction());
  }
}

TEST(FlightCrash, AHeadOnSprintIntoAWallRagdollsAndGrazingOrSlowOrNoSprintDoesNot) {
  struct Case {
    float heading;  // the wall's normal faces -z: heading 20 meets it at 70 degrees
    float speed;
    bool sprint;
    bool crash;
  };
  const Case cases[] = {
      {20.0f, 5.0f, true, true}, {60.0f, 5.0f, true, false}, {20.0f, 2.0f, true, false}, {20.0f, 5.0f, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading + c.speed * 100 + (c.sprint ? 1000 : 0));
    FlightWorld<> f;
    f.Wall(Vec3(0.0f, 10.0f, 3.0f), Vec3(40.0f, 20.0f, 1.0f));
    f.fly->freeSprintSpeed.moveSpeed = c.speed;
    f.fly->freeSpeed.moveSpeed = c.speed;
    f.fly->stamina = 0.0f;
    f.MoveTo(Vec3(0.0f, 8.0f, 0.0f));
    f.Face(c.heading);
    f.TakeOff();
    f.Hold("W");
    f.Frame();
    if (c.sprint) {
      f.Tap("LeftShift");
      f.Frame();
      ASSERT_TRUE(f.cc->isSprinting);
    } else {
      f.fly->currentMoveSpeed = c.speed;
    }
    f.RunUntil([&] { return !f.fly->IsOnAction(); }, 2.0);
    EXPECT_EQ(!f.fly->IsOnAction(), c.crash);
    EXPECT_EQ(f.ragdoll->isActive, c.crash);
    if (c.crash) {
      EXPECT_NEAR(f.fly->crashAngle.current, 70.0f, 3.0f);
      EXPECT_NEAR(f.fly->crashVelocity.current, 5.0f, 0.3f);
    }
  }
}

TEST(FlightCrash, WithoutARagdollOnlyAutoCancelEndsTheFlight) {
  for (const bool autoCancel : {false, true}) {
    SCOPED_TRACE(autoCancel);
    typename FlightWorld<>::Options o;
    o.withRagdoll = false;
    FlightWorld<> f(o);
    f.fly->autoCancelFlying = autoCancel;
    f.Wall(Vec3(0.0f, 10.0f, 3.0f), Vec3(40.0f, 20.0f, 1.0f));
    f.fly->freeSprintSpeed.moveSpeed = 6.0f;
    f.fly->stamina = 0.0f;
    f.MoveTo(Vec3(0.0f, 8.0f, 0.0f));
    f.TakeOff();
    f.Hold("W");
    f.Frame();
    f.Tap("LeftShift");
    f.Frame();
    f.RunUntil([&] { return !f.fly->IsOnAction(); }, 2.0);
    EXPECT_EQ(f.fly->IsOnAction(), !autoCancel);
  }
}

// Take off from the street, climb along the view, cruise over a roof 40 m away and drop onto it.
TEST(FlightScripted, FromTheStreetOntoARoofFortyMetresAway) {
  FlightWorld<> f;
  axFreeFlyingEffects::AddWindEffects(*f.wind);
  axFreeFlyingEffects::Dress(*f.fly);
  SceneObject& roof = f.w.Box("Roof", Vec3(0.0f, 7.5f, 50.0f), Vec3(20.0f, 15.0f, 20.0f));
  (void)roof;
  f.Frame(2);
  f.TakeOff();
  ASSERT_TRUE(f.fly->IsOnAction());
  EXPECT_EQ(f.events.Count("OnStartActionOnGround"), 1);
  // Look up a little and fly forward: free mode follows the view, pitch included.
  f.w.camera->mouseY = -25.0f;
  f.Hold("W");
  ASSERT_TRUE(f.RunUntil([&] { return f.w.PlayerPosition().y > 18.0f; }, 20.0));
  EXPECT_LT(f.w.PlayerPosition().z, 40.0f);  // still short of the building
  // Level out and cruise until over the roof.
  f.w.camera->mouseY = 0.0f;
  ASSERT_TRUE(f.RunUntil([&] { return f.w.PlayerPosition().z > 46.0f; }, 20.0));
  f.Release("W");
  f.w.Run(0.5);
  EXPECT_GT(f.w.PlayerPosition().y, 15.5f);
  // Close to the roof: the landing press ends flight and the hero drops onto it.
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction());
  f.w.Run(1.5);
  const Vec3 p = f.w.PlayerPosition();
  EXPECT_NEAR(p.y, 15.0f, 0.1f);
  EXPECT_GT(p.z, 40.0f);
  EXPECT_LT(p.z, 60.0f);
  EXPECT_TRUE(f.cc->isGrounded);
  EXPECT_FLOAT_EQ(f.cc->currentHealth, 100.0f);
  EXPECT_TRUE(f.wind->Parachute->ActiveSelf());
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

TEST(FlightEscape, HitsDuringAnEscapeOrASprintRollAreIgnoredAsConfigured) {
  struct Case {
    bool roll;
    bool spare;
    float health;
  };
  for (const Case c :
       {Case{false, true, 100.0f}, Case{false, false, 90.0f}, Case{true, true, 100.0f}, Case{true, false, 90.0f}}) {
    SCOPED_TRACE(c.roll * 2 + c.spare);
    FlightWorld<> f;
    f.fly->noDamageOnEscape = c.spare;
    f.fly->noDamageOnSprintRoll = c.spare;
    Airborne(f);
    f.Hold("W");
    f.Frame();
    if (c.roll) {
      f.Tap("LeftShift");
      f.Frame();
      f.Tap("A");
    } else {
      f.Tap("Q");
    }
    f.Frame(4);
    ASSERT_EQ(f.events.Count(c.roll ? "OnStartSprintRoll" : "OnStartEscape"), 1);
    DamageInfo hit(10);
    f.cc->TakeDamage(hit);
    EXPECT_FLOAT_EQ(f.cc->currentHealth, c.health);
  }
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

// One owner of the hero's motion at a time: flight holds the motor from take-off to its end,
// with the grounding and gravity back during a hard landing; a crash hands the hero to the
// ragdoll, whose hold the flight's end leaves alone, until he stands up.
TEST(FlightOwnsTheMotor, FlightHoldsTheHeroUntilItEndsOrTheRagdollTakesHim) {
  FlightWorld<> f;
  f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
  EXPECT_EQ(f.cc->ActionOwner(), nullptr);
  f.TakeOff();
  ASSERT_TRUE(f.fly->IsOnAction());
  EXPECT_TRUE(f.cc->HoldsAction(*f.fly));
  EXPECT_TRUE(f.cc->lockMovement && f.cc->lockRotation && f.cc->disableCheckGround);
  EXPECT_FALSE(f.Body().useGravity);
  f.Tap("Z");  // 20 m up: a hard landing
  f.Frame();
  ASSERT_EQ(f.fly->FlyingState(), static_cast<int>(axFreeFlying::FreeFlyingAnimatorState::HardLanding));
  EXPECT_TRUE(f.cc->HoldsAction(*f.fly));
  EXPECT_FALSE(f.cc->disableCheckGround);
  EXPECT_TRUE(f.Body().useGravity);
  ASSERT_TRUE(f.RunUntil([&] { return !f.fly->IsOnAction(); }, 3.0));
  EXPECT_EQ(f.cc->ActionOwner(), nullptr);
  EXPECT_FALSE(f.cc->lockMovement || f.cc->lockRotation || f.cc->disableCheckGround || f.cc->lockCapsule);

  // A sprint into a wall: the ragdoll takes the hero while flight ends.
  f.Wall(Vec3(0.0f, 10.0f, 6.0f), Vec3(40.0f, 20.0f, 1.0f));
  f.MoveTo(Vec3(0.0f, 8.0f, 0.0f));
  f.Face(0.0f);
  f.fly->stamina = 0.0f;
  f.TakeOff();
  f.Hold("W");
  f.Frame();
  f.Tap("LeftShift");
  f.Frame();
  ASSERT_TRUE(f.cc->isSprinting);
  ASSERT_TRUE(f.RunUntil([&] { return !f.fly->IsOnAction(); }, 2.0));
  f.Release("W");
  ASSERT_TRUE(f.ragdoll->isActive);
  EXPECT_TRUE(f.cc->HoldsAction(*f.ragdoll));
  EXPECT_TRUE(f.cc->customAction);
  ASSERT_TRUE(f.RunUntil([&] { return !f.ragdoll->isActive; }, 10.0));
  EXPECT_EQ(f.cc->ActionOwner(), nullptr);
  EXPECT_FALSE(f.cc->customAction);
}

}  // namespace
}  // namespace vigil::testing_flight
