// Far from the hero, a body held still (a motor setting a zero velocity every step) may fall
// asleep; near, setting a velocity always wakes it. Whatever wakes a sleeping body (a real
// velocity, a hit, the hero coming near) still does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics_fixture.h"

namespace vigil::test {
namespace {

constexpr float kFar = 400.0f;

class Rest : public PhysicsTest {
 public:
  void TestBody() override {}
  void HeroAt(const Vec3& hero) {
    engine.Detail().Set(true, hero, false, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), 60.0f, 0);
  }
  // A ball on a floor at x.
  Rigidbody& HeldBall(float x) {
    StaticBox("Floor", Vec3(x, -0.5f, 0.0f), Vec3(10.0f, 1.0f, 10.0f));
    return Ball("Ball", Vec3(x, 0.5f, 0.0f));
  }
  // Its velocity set to zero (falling only) before each of `steps` steps, as a motor does.
  void Hold(Rigidbody& rb, int steps) {
    for (int i = 0; i < steps; ++i) {
      rb.SetVelocity(Vec3(0.0f, std::min(rb.Velocity().y, 0.0f), 0.0f));
      Steps(1);
    }
  }
};

TEST_F(Rest, AFarBodyHeldStillFallsAsleepANearOneStaysAwake) {
  struct Case {
    float x;
    bool sleeps;
  };
  for (const Case& c : {Case{kFar, true}, Case{30.0f, false}}) {
    SCOPED_TRACE(c.x);
    Rest w;  // a world per case
    w.HeroAt(Vec3(0.0f));
    Rigidbody& ball = w.HeldBall(c.x);
    w.Hold(ball, 200);  // Bullet puts a body to sleep after 2 s at rest
    EXPECT_EQ(ball.IsSleeping(), c.sleeps);
    EXPECT_NEAR(ball.GetTransform().Position().y, 0.5f, 0.02f);
  }
}

TEST_F(Rest, AFarSleeperWakesForARealVelocity) {
  HeroAt(Vec3(0.0f));
  Rigidbody& ball = HeldBall(kFar);
  Hold(ball, 200);
  ASSERT_TRUE(ball.IsSleeping());
  ball.SetVelocity(Vec3(2.0f, 0.0f, 0.0f));
  Steps(25);
  EXPECT_FALSE(ball.IsSleeping());
  EXPECT_GT(ball.GetTransform().Position().x, kFar + 0.5f);
}

TEST_F(Rest, AFarSleeperWakesWhenHit) {
  HeroAt(Vec3(0.0f));
  Rigidbody& ball = HeldBall(kFar);
  Hold(ball, 200);
  ASSERT_TRUE(ball.IsSleeping());
  // A crate dropped on it from a little to one side knocks it away.
  BoxBody("Crate", Vec3(kFar - 0.6f, 2.5f, 0.0f), Vec3(0.8f), 20.0f);
  Hold(ball, 60);
  EXPECT_GT(std::abs(ball.GetTransform().Position().x - kFar), 0.05f);
}

TEST_F(Rest, TheHeroComingNearWakesASleeperAtItsNextVelocity) {
  HeroAt(Vec3(0.0f));
  Rigidbody& ball = HeldBall(kFar);
  Hold(ball, 200);
  ASSERT_TRUE(ball.IsSleeping());
  HeroAt(Vec3(kFar - 10.0f, 0.0f, 0.0f));
  Hold(ball, 2);  // one step to see the hero, the next velocity set wakes it
  EXPECT_FALSE(ball.IsSleeping());
  Hold(ball, 200);  // and near it stays awake while held
  EXPECT_FALSE(ball.IsSleeping());
}

}  // namespace
}  // namespace vigil::test
