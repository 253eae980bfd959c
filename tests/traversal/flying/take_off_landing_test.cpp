// Taking off and leaving flight with the real player: the stamina and ground-distance edges,
// the launch impulse, the landing press, the hard landing to the ground, the rope interrupt and
// the modifier scheme.
#include <cmath>

#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "platform/physics/capsule_collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "traversal/flying/ax_free_flying_effects.h"

namespace vigil::testing_flight {
namespace {

using State = axFreeFlying::FreeFlyingAnimatorState;

TEST(FlightSetUp, SubscribesAtTheEndOfTheFirstFrameAndNeedsInputAndBody) {
  FlightWorld<> f;
  EXPECT_TRUE(f.fly->IsAvailable());
  EXPECT_EQ(f.w.characterInput->onUpdate.ListenerCount(), 2u);  // the fixture's pin and flight
  EXPECT_EQ(f.w.characterInput->onFixedUpdate.ListenerCount(), 1u);
  EXPECT_EQ(axFreeFlying::Instance(), f.fly);
  EXPECT_FALSE(f.fly->toggleFlyingInput.useInput == false);
  EXPECT_FALSE(f.fly->flyingSubInput.useInput);

  // On an object with no rigid body the ability stays unavailable and switches itself off.
  testing_package::PackageWorld w;
  axTime::Bind(&w.engine.GetTime());
  SceneObject& bare = w.scene().CreateSceneObject("Statue");
  auto& lone = bare.AddComponent<axFreeFlyingBasic>();
  w.Run(0.1);
  EXPECT_FALSE(lone.IsAvailable());
  EXPECT_FALSE(lone.Enabled());
  axTime::Bind(nullptr);
}

TEST(FlightTakeOff, StaminaExactlyTheCostFliesOneFrameAndLessIsRefused) {
  struct Case {
    float stamina;
    bool takesOff;
  };
  for (const Case c : {Case{2.0f, true}, Case{1.99f, false}}) {
    SCOPED_TRACE(c.stamina);
    FlightWorld<> f;
    f.cc->staminaRecovery = 0.0f;
    f.cc->currentStamina = c.stamina;
    f.TakeOff();
    EXPECT_EQ(f.fly->IsOnAction(), c.takesOff);
    EXPECT_EQ(f.events.Count("OnStartActionOnGround"), c.takesOff ? 1 : 0);
    f.Frame();
    EXPECT_FALSE(f.fly->IsOnAction());
    EXPECT_EQ(f.events.Count("OnFinishAction"), c.takesOff ? 1 : 0);
    // One frame of flight cost the cost times the physics step.
    if (c.takesOff) {
      EXPECT_NEAR(f.cc->currentStamina, 2.0f - 2.0f * 0.02f, 1e-5f);
    }
  }
}

TEST(FlightTakeOff, GroundDistanceDecidesAGroundOrAnAirTakeOff) {
  struct Case {
    float distance;
    bool fromGround;
  };
  for (const Case c : {Case{0.15f, true}, Case{0.16f, false}}) {
    SCOPED_TRACE(c.distance);
    FlightWorld<> f;
    f.beforeFlightFrame = [&] { f.cc->groundDistance = c.distance; };
    LogCapture log;
    f.TakeOff();
    ASSERT_TRUE(f.fly->IsOnAction());
    EXPECT_EQ(f.events.Count("OnStartActionOnGround"), c.fromGround ? 1 : 0);
    EXPECT_EQ(f.events.Count("OnStartActionOnAir"), c.fromGround ? 0 : 1);
    EXPECT_EQ(log.Count("Start"), c.fromGround ? 1u : 0u);
    // Side trails on and parachute off, from the ground only.
    EXPECT_EQ(f.fx[2]->ActiveSelf(), c.fromGround);
    EXPECT_EQ(f.fx[3]->ActiveSelf(), c.fromGround);
    EXPECT_EQ(f.fx[4]->ActiveSelf(), !c.fromGround);
    // Either way the motor is handed over to flight.
    EXPECT_TRUE(f.cc->lockMovement && f.cc->lockRotation && f.cc->disableCheckGround && f.cc->lockSetMoveSpeed);
    EXPECT_TRUE(f.w.characterInput->lockInput);
    EXPECT_FALSE(f.Body().useGravity);
    EXPECT_FLOAT_EQ(f.Body().drag, 1.0f);
    EXPECT_EQ(f.fly->FlyingState(), static_cast<int>(State::Flying));
    EXPECT_EQ(f.animator->GetInteger("FlyingState"), 1);
  }
}

TEST(FlightTakeOff, TheLaunchImpulseIsStraightUpFromTheEulerAngles) {
  struct Case {
    float heading;
    float impulse;
  };
  for (const Case c : {Case{90.0f, 372.0f}, Case{0.0f, 360.0f}, Case{-135.0f, 372.0f}}) {
    SCOPED_TRACE(c.heading);
    FlightWorld<> f;
    f.Face(c.heading);
    f.Frame(2);
    f.TakeOff();
    ASSERT_TRUE(f.fly->IsOnAction());
    const Vec3 j = f.fly->LastLaunchImpulse();
    EXPECT_NEAR(j.x, 0.0f, 1e-4f);
    EXPECT_NEAR(j.y, c.impulse, 1e-3f);
    EXPECT_NEAR(j.z, 0.0f, 1e-4f);
    // The real body takes it in the next step: mass 70, gravity off.
    f.NextPhysicsStep();
    EXPECT_NEAR(f.Body().Velocity().y, c.impulse / 70.0f, 1e-3f);
    f.Frame(10);
    EXPECT_GT(f.w.PlayerPosition().y, 0.05f);
  }
}

TEST(FlightLanding, ALandingPressAtTenMetresDivesAndBelowEndsFlight) {
  struct Case {
    float distance;
    float groundMin;
    bool hardLanding;
  };
  for (const Case c : {Case{10.0f, 0.25f, true}, Case{9.9f, 0.25f, false}, Case{10.0f, 10.0f, false}}) {
    SCOPED_TRACE(c.distance);
    FlightWorld<> f;
    f.MoveTo(Vec3(0.0f, 20.0f, 0.0f));
    f.TakeOff();
    ASSERT_TRUE(f.fly->IsOnAction());
    f.beforeFlightFrame = [&] {
      f.cc->groundDistance = c.distance;
      f.cc->groundMinDistance = c.groundMin;
    };
    f.TakeOff();
    f.beforeFlightFrame = nullptr;
    f.cc->groundMinDistance = 0.25f;
    EXPECT_EQ(f.fly->IsOnAction(), c.hardLanding);
    EXPECT_EQ(f.fly->FlyingState(), static_cast<int>(c.hardLanding ? State::HardLanding : State::None));
    EXPECT_EQ(f.events.Count("OnStartLanding"), c.hardLanding ? 1 : 0);
    EXPECT_EQ(f.events.Count("OnFinishAction"), c.hardLanding ? 0 : 1);
  }
}

TEST(FlightLanding, AHardLandingReachesTheGroundWithACraterAndStopsDead) {
  FlightWorld<> f;
  int spawnedStart = 0;
  f.fly->hardLandingStartFxTemplate = axEffectTemplate{"DustRing", [&](SceneObject&) { ++spawnedStart; }, 2.0f};
  f.fly->hardLandingCraterFxTemplate = axEffectTemplate{"Crater", [](SceneObject&) {}, 0.0f};
  f.MoveTo(Vec3(3.0f, 12.0f, 4.0f));
  f.TakeOff();
  f.Frame(5);
  ASSERT_TRUE(f.fly->IsOnAction());
  Vec3 atExit{1.0f};
  f.fly->OnFinishAction.AddListener([&] { atExit = f.Body().Velocity(); });
  LogCapture log;
  f.TakeOff();  // the landing press, 12 m up
  ASSERT_EQ(f.fly->FlyingState(), static_cast<int>(State::HardLanding));
  EXPECT_EQ(spawnedStart, 1);
  SceneObject* dust = f.w.scene().Find("DustRing");
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->GetTransform().Parent(), &f.w.player->GetTransform());
  EXPECT_TRUE(f.Body().useGravity);
  // Input stays locked and no stamina is spent while diving.
  const float stamina = f.cc->currentStamina;
  float fastest = 0.0f;
  ASSERT_TRUE(f.RunUntil(
      [&] {
        fastest = std::min(fastest, f.Body().Velocity().y);
        return !f.fly->IsOnAction();
      },
      3.0));
  EXPECT_EQ(f.events.Count("OnFinishLanding"), 1);
  EXPECT_EQ(f.events.Count("OnFinishAction"), 1);
  EXPECT_LT(fastest, -15.0f);  // 150 m/s² on top of gravity
  EXPECT_EQ(atExit, Vec3(0.0f));
  EXPECT_GE(f.cc->currentStamina, stamina);
  SceneObject* crater = f.w.scene().Find("Crater");
  ASSERT_NE(crater, nullptr);
  EXPECT_NEAR(crater->GetTransform().Position().y, 0.0f, 0.02f);
  EXPECT_NEAR(crater->GetTransform().Position().x, f.w.PlayerPosition().x, 0.05f);
  EXPECT_EQ(crater->GetTransform().Parent(), nullptr);
  EXPECT_EQ(log.Count("enddddd"), 1u);
  EXPECT_FALSE(f.w.characterInput->lockInput);
  EXPECT_FALSE(f.fly->lockInput || f.fly->lockMovement || f.fly->lockRotation);
  // Settled on the street, unhurt: the dive was the hero's own.
  f.w.Run(0.5);
  EXPECT_NEAR(f.w.PlayerPosition().y, 0.0f, 0.1f);
  EXPECT_TRUE(f.cc->isGrounded);
  EXPECT_FLOAT_EQ(f.cc->currentHealth, 100.0f);
  EXPECT_EQ(f.fx[4]->ActiveSelf(), true);  // parachute back on
}

// A dive from high up reaches the fall speed limit, more than the landing distance per
// physics step: the capsule must still end on the street, not in it, and walk on from there.
TEST(FlightLanding, AHardLandingFromAnyHeightStopsOnTheGroundNotInIt) {
  struct Case {
    float height;
    bool steering;  // forward held through the dive
  };
  for (const Case c : {Case{12.0f, false}, Case{30.0f, false}, Case{60.0f, false}, Case{120.0f, false},
                       Case{250.0f, false}, Case{12.0f, true}, Case{60.0f, true}, Case{120.0f, true}}) {
    SCOPED_TRACE(::testing::Message() << c.height << (c.steering ? " steering" : ""));
    FlightWorld<> f;
    f.MoveTo(Vec3(3.0f, c.height, 4.0f));
    f.TakeOff();
    if (c.steering) f.w.Play("0 axis Vertical 1");
    f.Frame(5);
    f.TakeOff();  // the landing press
    ASSERT_EQ(f.fly->FlyingState(), static_cast<int>(State::HardLanding));
    float fastest = 0.0f;
    float lowest = 1e9f;
    // The capsule's bottom: the player's feet, or higher while flight shrinks the capsule.
    auto watch = [&] {
      fastest = std::min(fastest, f.Body().Velocity().y);
      const CapsuleCollider& cap = f.Capsule();
      const float bottom = f.w.PlayerPosition().y + cap.Center().y - cap.Height() * 0.5f;
      lowest = std::min({lowest, bottom, f.w.PlayerPosition().y});
    };
    ASSERT_TRUE(f.RunUntil(
        [&] {
          watch();
          return !f.fly->IsOnAction();
        },
        15.0));
    if (c.steering) f.w.Play("0 axis Vertical 0");
    EXPECT_LT(fastest, -20.0f);
    EXPECT_NEAR(f.w.PlayerPosition().y, 0.0f, 0.02f);
    for (int i = 0; i < 30; ++i) {
      f.Frame();
      watch();
    }
    EXPECT_GT(lowest, -0.03f);
    EXPECT_TRUE(f.cc->isGrounded);
    EXPECT_FLOAT_EQ(f.cc->currentHealth, 100.0f);
    // And walks on along the street.
    const Vec3 before = f.w.PlayerPosition();
    f.w.Play("0 axis Vertical 1\n1.5 axis Vertical 0");
    for (int i = 0; i < 90; ++i) {
      f.Frame();
      watch();
    }
    EXPECT_GT(math::Distance(before, f.w.PlayerPosition()), 3.0f);
    EXPECT_GT(lowest, -0.03f);
    EXPECT_NEAR(f.w.PlayerPosition().y, 0.0f, 0.02f);
  }
}

TEST(FlightLanding, AHardLandingCalledWhileNotFlyingDoesNothing) {
  FlightWorld<> f;
  f.fly->EnterHardLandingState();
  EXPECT_FALSE(f.fly->lockInput || f.fly->lockMovement || f.fly->lockRotation);
  EXPECT_EQ(f.fly->FlyingState(), 0);
  EXPECT_EQ(f.events.Count("OnStartLanding"), 0);
  // And flight still starts afterwards.
  f.TakeOff();
  EXPECT_TRUE(f.fly->IsOnAction());
}

TEST(FlightLanding, ExitRestoresTheMotorAndEndsTheSprintFirst) {
  FlightWorld<> f;
  const float rotationSpeed = f.cc->freeSpeed.rotationSpeed;
  f.MoveTo(Vec3(0.0f, 3.0f, 0.0f));
  f.TakeOff();
  f.cc->freeSpeed.rotationSpeed = 99.0f;
  f.cc->isSprinting = true;  // sprinting by other means
  f.fly->ExitActionState();
  EXPECT_EQ(f.events.order.back(), "OnFinishAction");
  ASSERT_GE(f.events.order.size(), 2u);
  EXPECT_EQ(f.events.order[f.events.order.size() - 2], "OnFinishSprinting");
  EXPECT_FALSE(f.cc->isSprinting || f.cc->lockMovement || f.cc->lockRotation || f.cc->disableCheckGround);
  EXPECT_FLOAT_EQ(f.cc->freeSpeed.rotationSpeed, rotationSpeed);
  EXPECT_TRUE(f.Body().useGravity);
  EXPECT_FLOAT_EQ(f.Body().drag, 0.0f);
  EXPECT_EQ(f.Body().Velocity(), Vec3(0.0f));
  EXPECT_FALSE(f.fx[2]->ActiveSelf() || f.fx[3]->ActiveSelf() || f.fx[5]->ActiveSelf());
  EXPECT_EQ(f.w.camera->currentStateName, "Default");
  // A second exit is harmless.
  f.fly->ExitActionState();
  EXPECT_EQ(f.events.Count("OnFinishAction"), 1);
  // Then the character falls under gravity again.
  f.w.Run(1.0);
  EXPECT_LT(f.w.PlayerPosition().y, 0.2f);
}

TEST(FlightTakeOff, ATakeOffDuringARopeActionInterruptsItWhenAllowed) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    FlightWorld<> f;
    f.fly->allowFromGrapplingRope = allowed;
    f.rope->isOnAction = true;
    f.TakeOff();
    EXPECT_EQ(f.fly->IsOnAction(), allowed);
    EXPECT_EQ(f.rope->interrupts, allowed ? 1 : 0);
    EXPECT_EQ(f.rope->isOnAction, !allowed);
  }
  // A rope that only moves the character, outside its action, is not interrupted.
  FlightWorld<> f;
  f.rope->isOnMoveAction = true;
  f.TakeOff();
  EXPECT_TRUE(f.fly->IsOnAction());
  EXPECT_EQ(f.rope->interrupts, 0);
}

TEST(FlightTakeOff, TheModifierSchemeTakesOffAndLandsInOneFrame) {
  typename FlightWorld<>::Options o;
  o.subInput = true;
  FlightWorld<> f(o);
  EXPECT_TRUE(f.fly->flyingSubInput.useInput && f.fly->flyingInput.useInput && f.fly->landingInput.useInput);
  EXPECT_FALSE(f.fly->toggleFlyingInput.useInput);
  // The single-input key does nothing in this scheme.
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction());
  // Take-off and landing keys held together: one modifier press starts and ends a flight.
  f.Hold("W");
  f.Hold("S");
  f.Frame();
  f.events.order.clear();
  f.Tap("LeftControl");
  f.Frame();
  EXPECT_FALSE(f.fly->IsOnAction());
  EXPECT_EQ(f.events.order, (std::vector<std::string>{"OnStartActionOnGround", "OnFinishAction"}));
}

TEST(FlightTakeOff, RefusedWhileAPlatformActionRunsOrDeadOrTimeStandsStill) {
  FlightWorld<> f;
  f.w.engine.GetTime().SetTimeScale(0.0f);
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction());
  f.w.engine.GetTime().SetTimeScale(1.0f);
  f.cc->customAction = true;
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction());
  f.cc->customAction = false;
  f.cc->currentHealth = 0.0f;
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction());
  EXPECT_TRUE(f.events.order.empty());
}

TEST(FlightTakeOff, TheImmediateSprintPressConsumesAFlyingFrameAndOnlyInterruptsTheRope) {
  FlightWorld<> f;
  f.cc->staminaRecovery = 0.0f;
  f.MoveTo(Vec3(0.0f, 10.0f, 0.0f));
  f.TakeOff();
  f.Hold("W");
  f.Frame(2);
  const float stamina = f.cc->currentStamina;
  const float speed = f.fly->currentMoveSpeed;
  f.Hold("LeftControl");
  f.Frame();
  EXPECT_FLOAT_EQ(f.cc->currentStamina, stamina);  // no drain, no steering this frame
  EXPECT_FLOAT_EQ(f.fly->currentMoveSpeed, speed);
  EXPECT_EQ(f.fly->UpDownInput(), 0.0f);
  f.Frame();
  EXPECT_LT(f.cc->currentStamina, stamina);
  EXPECT_EQ(f.fly->UpDownInput(), -1.0f);  // the same key descends from the next frame on
  f.fly->ExitActionState();
  // On the ground the press interrupts a rope in action and starts nothing.
  f.Release("LeftControl");
  f.Frame();
  f.rope->isOnAction = true;
  f.Tap("LeftControl");
  f.Frame();
  EXPECT_EQ(f.rope->interrupts, 1);
  EXPECT_FALSE(f.fly->IsOnAction());
}

TEST(FlightTakeOff, WritingTheCurrentStateAgainLeavesTheAnimatorAlone) {
  FlightWorld<> f;
  f.TakeOff();
  ASSERT_EQ(f.fly->FlyingState(), 1);
  f.animator->SetInteger("FlyingState", 7);
  f.fly->FlyingState(1);
  EXPECT_EQ(f.animator->GetInteger("FlyingState"), 7);
  f.fly->FlyingState(2);
  EXPECT_EQ(f.animator->GetInteger("FlyingState"), 2);
}

TEST(FlightTakeOff, AMissingWindEmitterIsSkippedWithOneErrorLine) {
  typename FlightWorld<>::Options o;
  o.withWind = false;
  FlightWorld<> f(o);
  LogCapture log;
  f.TakeOff();
  EXPECT_TRUE(f.fly->IsOnAction());
  EXPECT_EQ(log.errors().size(), 1u);
  f.fly->ExitActionState();
  EXPECT_EQ(log.errors().size(), 2u);
  EXPECT_EQ(log.Count("enddddd"), 1u);
}

}  // namespace
}  // namespace vigil::testing_flight

namespace vigil::testing_flight {
namespace {

TEST(FlightLooks, TheDressedHardLandingRaisesDustAndLeavesACraterThatFades) {
  FlightWorld<> f;
  axFreeFlyingEffects::Dress(*f.fly);
  ASSERT_TRUE(f.fly->airTrailsObj);
  EXPECT_FALSE(f.fly->airTrailsObj->ActiveSelf());
  f.MoveTo(Vec3(0.0f, 12.0f, 0.0f));
  f.TakeOff();
  f.Frame(3);
  f.TakeOff();
  f.Frame(2);
  SceneObject* dust = f.w.scene().Find("HardLandingDust");
  ASSERT_NE(dust, nullptr);
  std::vector<ParticleSystem*> bursts;
  dust->GetComponentsInChildren<ParticleSystem>(bursts);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_GT(bursts[0]->ParticleCount(), 0);
  ASSERT_TRUE(f.RunUntil([&] { return !f.fly->IsOnAction(); }, 3.0));
  SceneObject* crater = f.w.scene().Find("HardLandingCrater");
  ASSERT_NE(crater, nullptr);
  std::vector<MeshRenderer*> meshes;
  crater->GetComponentsInChildren<MeshRenderer>(meshes);
  EXPECT_EQ(meshes.size(), 2u);
  EXPECT_NEAR(meshes[0]->GetBounds().center.y, 0.0f, 0.05f);
  // Both go by themselves.
  f.w.Run(9.0);
  EXPECT_EQ(f.w.scene().Find("HardLandingCrater"), nullptr);
  EXPECT_EQ(f.w.scene().Find("HardLandingDust"), nullptr);
}

}  // namespace
}  // namespace vigil::testing_flight
