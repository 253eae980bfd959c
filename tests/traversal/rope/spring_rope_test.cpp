// The spring and the spring rope renderer on a bare scene: a hand object and the rope.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "traversal/rope/ax_spring.h"
#include "traversal/rope/ax_spring_rope.h"

namespace vigil {
namespace {

// The step changes the velocity first and then moves the value by the new velocity. From 2 the
// pull is 100 * 2 = 200, so after 0.02 s the velocity is -4, and the value is 2 - 4 * 0.02 = 1.92.
// The damper adds nothing here because the velocity starts at zero.
TEST(Spring, OneStepFromTwo) {
  axSpring s;
  s.SetStrength(100.0f);
  s.SetDamper(3.0f);
  s.SetValue(2.0f);
  s.Update(0.02f);
  EXPECT_FLOAT_EQ(s.velocity, -4.0f);
  EXPECT_FLOAT_EQ(s.Value(), 1.92f);
  s.Reset();
  EXPECT_EQ(s.velocity, 0.0f);
  EXPECT_EQ(s.Value(), 0.0f);
  EXPECT_EQ(s.strength, 100.0f);  // settings stay
}

// Without damping the peak would be 60 / sqrt(100) = 6; the damper takes it down to about 4.6. The
// swing shrinks roughly as e^(-1.5 t), so the ten further seconds leave far less than the
// tolerance.
TEST(Spring, KickOfSixtyPeaksNearFourPointSixAndDies) {
  axSpring s;
  s.SetStrength(100.0f);
  s.SetDamper(3.0f);
  s.SetVelocity(60.0f);
  float peak = 0.0f;
  for (int i = 0; i < 60; ++i) {
    s.Update(1.0f / 60.0f);
    peak = std::max(peak, s.Value());
  }
  EXPECT_NEAR(peak, 4.6f, 0.1f);
  for (int i = 0; i < 600; ++i) s.Update(1.0f / 60.0f);
  EXPECT_NEAR(s.Value(), 0.0f, 1e-3f);
}

// The scene inside the engine owns the objects, and the pointers only refer to them. The hand
// stays at the origin unless a test moves it, so with the target on +z any x or y in the points
// comes from the wave.
class SpringRopeTest : public ::testing::Test {
 protected:
  SpringRopeTest() {
    hand = &engine.GetScene().CreateSceneObject("Hand");
    SceneObject& ropeObject = engine.GetScene().CreateSceneObject("Rope");
    line = &ropeObject.AddComponent<LineRenderer>();
    rope = &ropeObject.AddComponent<axSpringRope>();
    rope->SetThrowTransform(&hand->GetTransform());
    engine.RunFrame();
  }
  Vec3 Hand() const { return hand->GetTransform().Position(); }
  float Dt() const { return engine.GetTime().DeltaTime(); }
  Engine engine;
  SceneObject* hand = nullptr;
  LineRenderer* line = nullptr;
  axSpringRope* rope = nullptr;
  const Vec3 target{0.0f, 0.0f, 10.0f};
};

TEST_F(SpringRopeTest, FirstThrowFliesFromTheHand) {
  hand->GetTransform().SetPosition({0.0f, 1.5f, 0.0f});
  // The expected path below starts at Hand(), so the free end must be brought to the moved hand
  // before the throw.
  engine.RunFrame();  // the first drawing clears and puts the free end at the hand
  EXPECT_EQ(rope->PositionCount(), 0);
  EXPECT_TRUE(math::Equal(rope->currentGrapplePosition, Hand()));
  rope->Throw(target);
  Vec3 freeEnd = Hand();
  for (int frame = 0; frame < 30; ++frame) {
    engine.RunFrame();
    // Quality counts segments, so 500 segments need 501 points.
    ASSERT_EQ(rope->PositionCount(), 501);
    // Each frame closes a fixed share of the remaining distance: at 1/60 s that is 5/60, one
    // twelfth. The clamp stops a long frame from overshooting the target.
    freeEnd += (target - freeEnd) * math::Clamp01(5.0f * Dt());
    EXPECT_NEAR(math::Distance(rope->currentGrapplePosition, freeEnd), 0.0f, 1e-4f);
    EXPECT_NEAR(math::Distance(rope->GetPosition(0), Hand()), 0.0f, 1e-5f);
    EXPECT_NEAR(math::Distance(rope->GetPosition(500), rope->currentGrapplePosition), 0.0f, 1e-4f);
  }
  EXPECT_EQ(rope->releaseQuality, 500);
  // The wave is in the rope's vertical plane and stays finite everywhere.
  for (const Vec3& p : rope->Positions()) {
    ASSERT_TRUE(math::IsFinite(p));
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
  }
}

TEST_F(SpringRopeTest, QualityTwoPutsTheMiddleOnTheFarSide) {
  rope->quality = 2;
  rope->Throw(target);
  engine.RunFrame();
  ASSERT_EQ(rope->PositionCount(), 3);
  // Up of a look from the hand (origin) along +z is world up; sin(1.5 pi) = -1.
  const float amplitude = rope->spring->Value() * rope->affectCurve.Evaluate(0.5f);
  // Guards the sign check below, which would prove nothing with a wave close to zero.
  ASSERT_GT(amplitude, 0.1f);
  const Vec3 mid = rope->GetPosition(1);
  EXPECT_NEAR(mid.y, -amplitude, 1e-4f);
  EXPECT_NEAR(mid.z, rope->currentGrapplePosition.z * 0.5f, 1e-4f);
}

// The settings are changed in mid-throw without a new Throw, so the drawing has to read them
// afresh.
TEST_F(SpringRopeTest, WaveSettingsTakeEffectOnTheNextDrawing) {
  rope->quality = 2;
  rope->Throw(target);
  engine.RunFrame();
  ASSERT_LT(rope->GetPosition(1).y, -0.1f);
  rope->waveCount = 2.0f;  // sin(pi) at the middle: straight there
  engine.RunFrame();
  EXPECT_NEAR(rope->GetPosition(1).y, 0.0f, 1e-5f);
  // One wave gives sin(pi / 2) = 1 at the middle, the sine's full height, so only the flat curve
  // can make the point straight.
  rope->waveCount = 1.0f;
  rope->affectCurve = AnimationCurve::Constant(0.0f, 1.0f, 0.0f);  // no envelope, no wave
  engine.RunFrame();
  EXPECT_NEAR(rope->GetPosition(1).y, 0.0f, 1e-6f);
}

// Dividing by a quality of zero would give points that are not finite, so both the throw and the
// retract are checked. The immediate release at the end clears the points, so the next quality
// starts afresh.
TEST_F(SpringRopeTest, QualityBelowOneDrawsOneSegment) {
  for (int quality : {0, -3}) {
    SCOPED_TRACE(quality);
    rope->quality = quality;
    rope->Throw(target);
    engine.RunFrame();
    ASSERT_EQ(rope->PositionCount(), 2);
    for (const Vec3& p : rope->Positions()) EXPECT_TRUE(math::IsFinite(p));
    rope->Release(false);
    engine.RunFrames(3);
    for (const Vec3& p : rope->Positions()) EXPECT_TRUE(math::IsFinite(p));
    rope->Release(true);
    engine.RunFrame();
  }
}

// A zero target counts as no target: the action starts, but the release mode is set back to
// immediate only by a throw at a real point.
TEST_F(SpringRopeTest, ThrowAtTheOriginKeepsTheReleaseMode) {
  rope->Release(false);
  rope->Throw(kVec3Zero);
  EXPECT_TRUE(rope->isOnAction);
  EXPECT_FALSE(rope->releaseImmediately);
  rope->Throw(target);
  EXPECT_TRUE(rope->releaseImmediately);
}

TEST_F(SpringRopeTest, ImmediateReleaseClearsOnTheNextFrame) {
  rope->Throw(target);
  engine.RunFrames(10);
  // Moving the hand away from the origin shows that the clear puts the free end at the hand's
  // present position.
  hand->GetTransform().SetPosition({1.0f, 2.0f, 0.0f});
  rope->Release(true);
  EXPECT_EQ(rope->PositionCount(), 501);  // nothing changes before the drawing
  engine.RunFrame();
  EXPECT_EQ(rope->PositionCount(), 0);
  EXPECT_EQ(rope->spring->Value(), 0.0f);
  EXPECT_EQ(rope->spring->velocity, 0.0f);
  EXPECT_TRUE(math::Equal(rope->currentGrapplePosition, Hand()));
  EXPECT_TRUE(math::Equal(rope->targetPosition, kVec3Zero));
}

TEST_F(SpringRopeTest, RetractWavesSidewaysBackToTheHandThenClears) {
  rope->Throw(target);
  // After 60 frames about (11/12)^60 of the 10 m is left, some 5 cm, so the retract starts from
  // almost full length.
  engine.RunFrames(60);
  rope->Release(false);
  Vec3 freeEnd = rope->currentGrapplePosition;
  engine.RunFrame();
  ASSERT_EQ(rope->PositionCount(), 501);
  // The retract closes at twice the throw's rate, one sixth of the distance per frame.
  freeEnd += (Hand() - freeEnd) * math::Clamp01(10.0f * Dt());
  EXPECT_NEAR(math::Distance(rope->currentGrapplePosition, freeEnd), 0.0f, 1e-4f);
  // Right of a look along +z is +x: the retract wave leaves the vertical plane.
  float sideways = 0.0f;
  for (const Vec3& p : rope->Positions()) {
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    sideways = std::max(sideways, std::fabs(p.x));
  }
  EXPECT_GT(sideways, 1e-3f);
  // Within a centimetre of the hand the retract hands over, and the next frame clears.
  int frames = 0;
  // From nearly 10 m, shrinking by 5/6 per frame reaches a centimetre in about 38 frames; the cap
  // only keeps a failure from looping forever.
  while (!rope->releaseImmediately && frames < 200) {
    engine.RunFrame();
    ++frames;
  }
  ASSERT_TRUE(rope->releaseImmediately);
  EXPECT_LE(math::Distance(rope->currentGrapplePosition, Hand()), axSpringRope::kRetractEndDistance);
  EXPECT_EQ(rope->PositionCount(), 501);
  engine.RunFrame();
  EXPECT_EQ(rope->PositionCount(), 0);
}

TEST_F(SpringRopeTest, ThrowAfterARetractKeepsItsPointsAndGetsNoKick) {
  rope->Throw(target);
  engine.RunFrames(5);
  rope->Release(false);
  engine.RunFrames(2);
  // Rebuilt points would number 11, so the 501 below shows that the old ones were kept.
  rope->quality = 10;
  axSpring expected = *rope->spring;  // stepped on from where it was, no new kick
  expected.SetStrength(rope->strength);
  expected.SetDamper(rope->damper);
  // This step must equal the engine's frame length for the copy to match.
  expected.Update(1.0f / 60.0f);
  rope->Throw(target);
  engine.RunFrame();
  EXPECT_EQ(rope->PositionCount(), 501);
  EXPECT_FLOAT_EQ(rope->spring->velocity, expected.velocity);
  EXPECT_FLOAT_EQ(rope->spring->Value(), expected.Value());
}

// The points are world positions, so a line in local space would shift them by the rope object's
// own transform.
TEST_F(SpringRopeTest, DrawsIntoItsLineRendererInWorldSpace) {
  EXPECT_TRUE(line->useWorldSpace);
  EXPECT_FLOAT_EQ(line->startWidth, 0.05f);
  EXPECT_FLOAT_EQ(line->endWidth, 0.05f);
  rope->Throw(target);
  engine.RunFrame();
  EXPECT_EQ(line->PositionCount(), 501);
  EXPECT_TRUE(line->IsVisible());
  rope->Release(true);
  engine.RunFrame();
  EXPECT_FALSE(line->IsVisible());
}

// Does not use the fixture, which adds a line renderer. The throw stays pending through the frames
// without one, so drawing starts without a second Throw.
TEST(SpringRopeWithoutLine, DrawsNothingAndKeepsItsState) {
  Engine engine;
  SceneObject& hand = engine.GetScene().CreateSceneObject("Hand");
  auto& rope = engine.GetScene().CreateSceneObject("Rope").AddComponent<axSpringRope>();
  rope.SetThrowTransform(&hand.GetTransform());
  rope.Throw({0.0f, 0.0f, 5.0f});
  engine.RunFrames(3);
  EXPECT_EQ(rope.PositionCount(), 0);
  EXPECT_TRUE(math::Equal(rope.currentGrapplePosition, kVec3Zero));
  // One added later is found and drawn on.
  rope.GetSceneObject().AddComponent<LineRenderer>();
  engine.RunFrame();
  EXPECT_EQ(rope.PositionCount(), 501);
}

TEST_F(SpringRopeTest, WithoutAHandNothingHappens) {
  LogCapture log;
  rope->SetThrowTransform(nullptr);
  rope->Throw(target);
  EXPECT_EQ(log.errors(), std::vector<std::string>{"[AXS-GrapplingRope]throwTransform must be set"});
  EXPECT_FALSE(rope->isOnAction);
  // Throw refused to start, so the flag is forced on to take the drawing itself through a missing
  // hand.
  rope->isOnAction = true;
  engine.RunFrames(2);
  EXPECT_EQ(rope->PositionCount(), 0);
  // A hand that is destroyed reads as none.
  rope->SetThrowTransform(&hand->GetTransform());
  engine.GetScene().Destroy(*hand);
  engine.RunFrame();
  EXPECT_FALSE(rope->throwTransform);
  // Copied so that the comparison is with the points as they were, not with the rope's live ones.
  const std::vector<Vec3> last(rope->Positions().begin(), rope->Positions().end());
  engine.RunFrames(2);
  EXPECT_EQ(std::vector<Vec3>(rope->Positions().begin(), rope->Positions().end()), last);
}

}  // namespace
}  // namespace vigil
