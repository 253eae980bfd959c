// The wave rope renderer driven by its real routine and line renderer: point counts by
// resolution, where each throw's tip starts, restarted throws, the straight rope at the end
// and the attached two-point rope.
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/line_renderer.h"
#include "traversal/rope/ax_rope.h"

namespace vigil {
namespace {

class WaveRopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    SceneObject& hand = engine.GetScene().CreateSceneObject("Hand");
    handObject = &hand;
    SceneObject& ropeObject = engine.GetScene().CreateSceneObject("WaveRope");
    line = &ropeObject.AddComponent<LineRenderer>();
    line->useWorldSpace = false;
    rope = &ropeObject.AddComponent<axRope>();
    rope->SetThrowTransform(&hand);
    engine.RunFrame();
  }
  // Runs frames until the throw has called back (or 5 s passed).
  void Finish(int& calls) {
    const int before = calls;
    for (int i = 0; i < 300 && calls == before; ++i) engine.RunFrame();
  }
  Engine engine;
  SceneObject* handObject = nullptr;
  LineRenderer* line = nullptr;
  axRope* rope = nullptr;
};

TEST_F(WaveRopeTest, PointCountFollowsLengthAndResolution) {
  EXPECT_TRUE(line->useWorldSpace);
  struct Case {
    axRope::RESOLUTION resolution;
    float length;
    int points;
  };
  for (const Case& c : std::vector<Case>{{axRope::RESOLUTION::Normal, 10.0f, 80},
                                         {axRope::RESOLUTION::Low, 10.0f, 40},
                                         {axRope::RESOLUTION::High, 10.0f, 120},
                                         {axRope::RESOLUTION::Ultra, 10.0f, 160},
                                         {axRope::RESOLUTION::High, 10.3f, 123},
                                         {axRope::RESOLUTION::Normal, 0.1f, 0},
                                         {axRope::RESOLUTION::Low, 0.2f, 0}}) {
    rope->ropeResolution = c.resolution;
    int calls = 0;
    rope->ThrowRope({0, 0, c.length}, [&] { ++calls; });
    EXPECT_EQ(rope->currentRopeResolution, c.points) << c.length << " m";
    EXPECT_EQ(line->PositionCount(), c.points) << c.length << " m";
    Finish(calls);
    EXPECT_EQ(calls, 1) << "even a rope with no points calls back";
  }
}

TEST_F(WaveRopeTest, ThrowTakesHalfASecondAndEndsStraightOneSegmentShort) {
  int calls = 0;
  int frames = 0;
  rope->ThrowRope({0, 0, 10}, [&] { ++calls; });
  EXPECT_FLOAT_EQ(rope->waveCount, 8.5f);
  // Part way the rope spirals off its straight line.
  for (int i = 0; i < 10; ++i) engine.RunFrame();
  float offAxis = 0.0f;
  for (const Vec3& p : line->Positions()) offAxis = std::max(offAxis, std::hypot(p.x, p.y));
  EXPECT_GT(offAxis, 0.05f);
  while (calls == 0 && frames < 300) {
    engine.RunFrame();
    ++frames;
  }
  EXPECT_NEAR((frames + 10) / 60.0, 0.5, 2.0 / 60.0);
  ASSERT_EQ(line->PositionCount(), 80);
  EXPECT_EQ(rope->currentRopePosition, Vec3(0, 0, 10));
  for (int i = 0; i < 80; ++i) {
    const Vec3 p = line->GetPosition(i);
    EXPECT_NEAR(std::hypot(p.x, p.y), 0.0f, 1e-5f) << i;
    EXPECT_NEAR(p.z, 10.0f * i / 80.0f, 1e-4f) << i;
  }
  EXPECT_NEAR(line->GetPosition(79).z, 10.0f - 0.125f, 1e-4f);
  // Once ended the animation no longer follows the hand.
  handObject->GetTransform().SetPosition({1, 0, 0});
  engine.RunFrame();
  EXPECT_EQ(line->GetPosition(0), Vec3(0, 0, 0));
}

TEST_F(WaveRopeTest, TheBodySpiralsAroundTheLineWithTheWobbleAndEnvelope) {
  // 10 m along +z at Ultra: the offset of point i turns i / N of 8.5 half-turns about the
  // rope, sine on its up axis and cosine on its right axis.
  rope->ropeResolution = axRope::RESOLUTION::Ultra;
  rope->ThrowRope({0, 0, 10}, {});
  const float percent = 0.3f;
  rope->SetPoint(percent);
  const Vec3 tip = rope->currentRopePosition;
  const float wobble = std::sin((1.0f - percent) * 3.5f * math::kPi);
  for (int i : {0, 1, 37, 80, 131, 159}) {
    const float t = i / 160.0f;
    const float a = wobble * (1.0f - t) * rope->waveCurve.Evaluate(t);
    const float turn = t * 8.5f * math::kPi;
    const Vec3 expected = tip * t + Vec3(a * std::cos(turn), a * std::sin(turn), 0.0f);
    EXPECT_LT(math::Distance(line->GetPosition(i), expected), 1e-4f) << "point " << i;
  }
}

TEST_F(WaveRopeTest, SecondThrowsTipStartsAtTheFirstTarget) {
  int calls = 0;
  rope->ThrowRope({0, 0, 10}, [&] { ++calls; });
  Finish(calls);
  rope->ThrowRope({10, 0, 0}, [&] { ++calls; });
  // One frame of progress p moves the tip p of the way from the first target.
  const float p = 1.0f / 60.0f * rope->animationSpeed;
  const Vec3 expected = Vec3(0, 0, 10) + (Vec3(10, 0, 0) - Vec3(0, 0, 10)) * p;
  EXPECT_LT(math::Distance(rope->currentRopePosition, expected), 1e-4f);
}

TEST_F(WaveRopeTest, ARestartedThrowNeverCallsTheFirstCallback) {
  int first = 0, second = 0;
  rope->ThrowRope({0, 0, 10}, [&] { ++first; });
  for (int i = 0; i < 5; ++i) engine.RunFrame();
  rope->ThrowRope({0, 0, 5}, [&] { ++second; });
  EXPECT_EQ(line->PositionCount(), 40);
  Finish(second);
  for (int i = 0; i < 60; ++i) engine.RunFrame();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // RemoveRope cuts a throw short the same way and clears the line.
  rope->ThrowRope({0, 0, 10}, [&] { ++first; });
  engine.RunFrame();
  rope->RemoveRope();
  EXPECT_EQ(line->PositionCount(), 0);
  EXPECT_FALSE(rope->IsThrowing());
  for (int i = 0; i < 60; ++i) engine.RunFrame();
  EXPECT_EQ(first, 0);
}

TEST_F(WaveRopeTest, AttachedRopeFollowsTheHandAndForgetsItsTargetWhenHidden) {
  int calls = 0;
  rope->ThrowRope({0, 0, 10}, [&] { ++calls; });
  Finish(calls);
  handObject->GetTransform().SetPosition({0, 2, 0});
  rope->UpdateRope(true);
  ASSERT_EQ(line->PositionCount(), 2);
  EXPECT_EQ(line->GetPosition(0), Vec3(0, 2, 0));
  EXPECT_EQ(line->GetPosition(1), Vec3(0, 0, 10));
  rope->UpdateRope(false);
  EXPECT_EQ(line->PositionCount(), 0);
  rope->UpdateRope(true);
  EXPECT_EQ(line->GetPosition(1), Vec3(0, 0, 0));
}

TEST(WaveRopeSetupTest, WithoutLineOrHandTheThrowReportsAndNeverCallsBack) {
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
  axRope& rope = engine.GetScene().CreateSceneObject("Bare").AddComponent<axRope>();
  engine.RunFrame();
  LogCapture log;
  int calls = 0;
  rope.ThrowRope({0, 0, 10}, [&] { ++calls; });
  engine.RunFor(1.0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(log.errors().empty());
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

// A hand away from the world origin: the rope starts at the hand at every moment of the throw,
// and at its end it runs straight from the hand toward the target.
TEST_F(WaveRopeTest, TheRopeIsLaidOutFromTheHandWhereverItIs) {
  const Vec3 hand(4.0f, 1.5f, -2.0f);
  const Vec3 target(4.0f, 1.5f, 8.0f);
  handObject->GetTransform().SetPosition(hand);
  rope->ThrowRope(target, {});
  for (const float percent : {0.3f, 0.7f}) {
    SCOPED_TRACE(percent);
    rope->SetPoint(percent);
    ASSERT_GT(line->PositionCount(), 0);
    EXPECT_LT(math::Distance(line->GetPosition(0), hand), 1e-4f) << "the rope does not start at the hand";
  }
  rope->SetPoint(1.0f);
  const int n = line->PositionCount();
  ASSERT_EQ(n, 80);
  for (int i : {0, 20, 79}) {
    const Vec3 expected = hand + (target - hand) * (static_cast<float>(i) / static_cast<float>(n));
    EXPECT_LT(math::Distance(line->GetPosition(i), expected), 1e-4f) << "point " << i;
  }
}

}  // namespace
}  // namespace vigil
