// The real hookshot fired in the middle of a flight: the hook pulls the hero to the wall, the
// flight gives way to it, and nothing is left stuck afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "flight_fixture.h"
#include "platform/physics/character_controller.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::testing_flight {
namespace {

using HookState = Ropebehaviour::State;

class FlightWithHookshot : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject& p = *f.w.player;
    controller = &p.AddComponent<CharacterController>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
    controller->SetEnabled(false);
    hook = &p.AddComponent<Ropebehaviour>();
    hook->playerCamera = &f.w.camera->GetSceneObject();
    f.Wall({0.0f, 10.0f, 30.5f}, {30.0f, 20.0f, 1.0f});
    f.w.physics->SyncTransforms();
    f.Frame(2);
  }
  bool WalkingCollidersOn() const { return !controller->Enabled() && f.Capsule().Enabled() && !f.Body().isKinematic; }
  // Hovering well above the street, facing the wall.
  void FlyUp() {
    f.Face(0.0f);
    f.MoveTo(Vec3(0.0f, 8.0f, 0.0f));
    f.TakeOff();
    ASSERT_TRUE(f.fly->IsOnAction());
    f.w.Run(0.5);
    ASSERT_TRUE(f.fly->IsOnAction());
    ASSERT_GT(f.w.PlayerPosition().y, 5.0f);
  }
  // Runs until the hook lets go; the closest the hero came to the hook point.
  float RunHook(int maxFrames = 300) {
    float closest = math::Distance(f.w.PlayerPosition(), hook->hookshotPosition);
    for (int i = 0; i < maxFrames && hook->state != HookState::Normal; ++i) {
      f.Frame();
      closest = std::min(closest, math::Distance(f.w.PlayerPosition(), hook->hookshotPosition));
      if (hook->state == HookState::HookshotFlyingPlayer) {
        EXPECT_FALSE(f.fly->IsOnAction()) << "frame " << i;
      }
    }
    return closest;
  }

  FlightWorld<axFreeFlyingShooter> f;
  CharacterController* controller = nullptr;
  Ropebehaviour* hook = nullptr;
};

TEST_F(FlightWithHookshot, AHookFiredInFlightEndsTheFlightAndPullsTheHeroToTheWall) {
  FlyUp();
  f.Face(0.0f, -5.0f);  // a little up, at the wall ahead
  f.Frame();
  f.Tap("E");
  f.Frame();
  ASSERT_EQ(hook->state, HookState::HookshotThrown);
  EXPECT_NEAR(hook->hookshotPosition.z, 30.0f, 1e-3f);
  const float closest = RunHook();
  EXPECT_EQ(hook->state, HookState::Normal);
  EXPECT_LT(closest, Ropebehaviour::kArriveDistance) << "the hook never pulled the hero";
  EXPECT_FALSE(f.fly->IsOnAction());
  EXPECT_TRUE(WalkingCollidersOn());
  EXPECT_FALSE(f.cc->lockMovement);
  EXPECT_FALSE(f.cc->lockRotation);
  // Nothing left held: the hero falls, lands, and may take off again.
  f.w.Run(3.0);
  EXPECT_LT(f.w.PlayerPosition().y, 0.5f);
  f.TakeOff();
  EXPECT_TRUE(f.fly->IsOnAction());
}

TEST_F(FlightWithHookshot, ATakeOffPressWhileTheHookPullsWaitsForTheHookToLetGo) {
  f.Face(0.0f, -5.0f);
  f.Frame();
  f.Tap("E");
  f.Frame();
  ASSERT_NE(hook->state, HookState::Normal);
  f.TakeOff();
  EXPECT_FALSE(f.fly->IsOnAction()) << "the flight took over a hook that is pulling";
  const float closest = RunHook();
  EXPECT_EQ(hook->state, HookState::Normal);
  EXPECT_LT(closest, Ropebehaviour::kArriveDistance);
  EXPECT_TRUE(WalkingCollidersOn());
}

TEST_F(FlightWithHookshot, EPressedAgainInFlightLetsGoAndTheHeroCanFlyOn) {
  FlyUp();
  f.Face(0.0f, -5.0f);
  f.Frame();
  f.Tap("E");
  f.Frame();
  // Wait for the pull itself, then let go half way.
  for (int i = 0; i < 60 && hook->state != HookState::HookshotFlyingPlayer; ++i) f.Frame();
  ASSERT_EQ(hook->state, HookState::HookshotFlyingPlayer);
  f.Frame(3);
  f.Tap("E");
  f.Frame();
  EXPECT_EQ(hook->state, HookState::Normal);
  EXPECT_TRUE(WalkingCollidersOn());
  f.Frame(2);
  f.TakeOff();
  EXPECT_TRUE(f.fly->IsOnAction()) << "after letting go in mid-air the hero takes off again";
}

}  // namespace
}  // namespace vigil::testing_flight
