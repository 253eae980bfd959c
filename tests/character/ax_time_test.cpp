// The time facade: scaled or unscaled clock reads, the motion time scale pair, and the
// normalised time of an animator state; with the parameter identifiers and cross-fades.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/ax_animator_parameters.h"
#include "character/ax_cross_fade_extension.h"
#include "character/ax_engine_binding.h"
#include "character/ax_time.h"
#include "platform/core/core.h"

namespace vigil {
namespace {

class axTimeTest : public ::testing::Test {
 protected:
  // The unscaled switch is set through a static call and so outlives a single test; clearing it
  // before and after keeps one test's choice out of the next.
  void SetUp() override { axTime::UseUnscaledTime(false); }
  void TearDown() override { axTime::UseUnscaledTime(false); }
  Time& time() { return engine.GetTime(); }
  Engine engine;
  // Optional so that a test can end the binding early with reset(). Declared after the engine, so
  // it is built after it and destroyed before it, and never outlasts the engine it points to.
  std::optional<axEngineBinding> binding{std::in_place, engine};
};

// Read() fills this by position, so the fields must keep the order of its four calls. All are
// floats, and a swap would still compile.
struct Clocks {
  float delta, smooth, fixed, time;
};
Clocks Read() { return {axTime::deltaTime(), axTime::smoothDeltaTime(), axTime::fixedDeltaTime(), axTime::time()}; }

TEST_F(axTimeTest, AtTimeScaleOneTheUnscaledSwitchIsIgnored) {
  axTime::UseUnscaledTime(true);
  engine.Step(0.5);  // a hitch: only the maximum interval (1/3 s) counts as game time
  // Guards the test itself: the real interval is 0.5 s and the game interval 1/3 s, so the reads
  // below show which clock was used.
  ASSERT_NE(time().UnscaledDeltaTime(), time().DeltaTime());
  EXPECT_FALSE(axTime::IsUnscaledTime());
  const Clocks c = Read();
  EXPECT_FLOAT_EQ(c.delta, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.smooth, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(c.fixed, 0.02f);
  EXPECT_FLOAT_EQ(c.time, 1.0f / 3.0f);
}

TEST_F(axTimeTest, AtHalfSpeedTheSwitchChoosesUnscaledOrScaledClocks) {
  time().SetTimeScale(0.5f);
  engine.Step(0.1);
  engine.Step(0.1);
  axTime::UseUnscaledTime(true);
  EXPECT_TRUE(axTime::IsUnscaledTime());
  Clocks c = Read();
  EXPECT_FLOAT_EQ(c.delta, 0.1f);
  EXPECT_FLOAT_EQ(c.smooth, 0.1f);  // the plain unscaled interval
  // The unscaled step is the fixed step divided by the time scale: 0.02 / 0.5 = 0.04.
  EXPECT_FLOAT_EQ(c.fixed, 0.04f);  // real time between two 0.02 s steps at half speed
  EXPECT_FLOAT_EQ(c.time, 0.2f);
  axTime::UseUnscaledTime(false);
  EXPECT_FALSE(axTime::IsUnscaledTime());
  // No step runs between the two reads, so the switch acts when a clock is read, not when the
  // frame advances.
  c = Read();
  EXPECT_FLOAT_EQ(c.delta, 0.05f);
  EXPECT_FLOAT_EQ(c.smooth, 0.05f);
  EXPECT_FLOAT_EQ(c.fixed, 0.02f);
  EXPECT_FLOAT_EQ(c.time, 0.1f);
}

TEST_F(axTimeTest, ScaleAndStepAreWrittenThrough) {
  axTime::timeScale(0.25f);
  EXPECT_EQ(time().TimeScale(), 0.25f);
  EXPECT_EQ(axTime::timeScale(), 0.25f);
  axTime::fixedDeltaTime(0.03f);
  EXPECT_EQ(time().FixedDeltaTime(), 0.03f);
}

TEST_F(axTimeTest, MotionTimeScaleSlowsThePhysicsStepAndResetRestoresIt) {
  const float scales[] = {0.5f, 0.25f, 0.1f, 2.0f};
  // Each round must begin from scale 1 and a 0.02 s step. If a reset left the step at 0.01 s after
  // the 0.5 round, the 0.25 round would give 0.0025 s instead of 0.005 s.
  for (float s : scales) {
    axTime::SetMotionTimeScale(s);
    EXPECT_FLOAT_EQ(time().TimeScale(), s);
    EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f * s) << s;
    axTime::ResetMotionTimeScale();
    EXPECT_EQ(time().TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f) << s;
  }
}

TEST_F(axTimeTest, MotionTimeScaleReadsTheStepAfterTheNewScale) {
  // With the switch on, the step read at the new scale is the unscaled one (0.04 s at
  // half speed), so the step written back is 0.04 x 0.5.
  axTime::UseUnscaledTime(true);
  axTime::SetMotionTimeScale(0.5f);
  // Reading the step before changing the scale would give 0.01 s: at scale 1 the switch is
  // ignored, so 0.02 x 0.5 would be written.
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
}

// However slow motion was reached, the reset brings back the step from before it.
TEST_F(axTimeTest, ResetRestoresTheStepAfterStackedOrUnscaledSlowMotion) {
  struct Case {
    const char* name;
    bool unscaledSwitch;
    std::vector<float> scales;
  };
  // In these rows, dividing the current step by the last scale would not undo the slow motion.
  // With the switch on, the step stays 0.02 s at half speed, and 0.02 / 0.5 gives 0.04. Ramping
  // with it off multiplies 0.02 by 0.8, 0.6 and 0.4 to 0.00384 s, and dividing by 0.4 gives only
  // 0.0096. A freeze would divide by zero.
  const Case cases[] = {
      {"unscaled switch on", true, {0.5f}},
      {"ramped down", false, {0.8f, 0.6f, 0.4f}},
      {"ramped with the switch on", true, {0.8f, 0.6f, 0.4f}},
      {"slowed, then frozen", false, {0.5f, 0.0f}},
      {"a refused step on the way", false, {0.5f, 0.001f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    axTime::UseUnscaledTime(c.unscaledSwitch);
    for (float s : c.scales) axTime::SetMotionTimeScale(s);
    // The last scale stands even where the engine refused the step that goes with it.
    EXPECT_FLOAT_EQ(time().TimeScale(), c.scales.back());
    axTime::ResetMotionTimeScale();
    EXPECT_EQ(time().TimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
    axTime::UseUnscaledTime(false);
  }
}

TEST_F(axTimeTest, ATinyScaleWhoseStepTheEngineRefusesIsUndoneWithoutBlowingUpTheStep) {
  LogCapture log;
  axTime::SetMotionTimeScale(0.001f);  // 0.02 s x 0.001 is below the engine's shortest step
  // Scale and step are accepted separately: the scale is kept although the step of 0.00002 s is
  // refused and stays at 0.02 s. Dividing that untouched step by 0.001 on reset would produce the
  // 20 s named below.
  EXPECT_EQ(time().TimeScale(), 0.001f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
  axTime::ResetMotionTimeScale();
  EXPECT_EQ(time().TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f) << "not 20 s";
  // An ordinary slow-down and reset afterwards shows that the refused step left nothing behind to
  // distort the next pair.
  axTime::SetMotionTimeScale(0.5f);
  axTime::ResetMotionTimeScale();
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
}

TEST_F(axTimeTest, ResetAtTimeScaleZeroKeepsTheStepAndRestoresScaleOne) {
  LogCapture log;
  // Zero is set directly here, without SetMotionTimeScale, so the reset has to cope with a scale
  // it did not see being set and cannot divide by.
  axTime::timeScale(0.0f);
  axTime::ResetMotionTimeScale();
  EXPECT_EQ(time().TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);

  axTime::SetMotionTimeScale(0.0f);  // a freeze: no steps run, the step stays
  EXPECT_EQ(time().TimeScale(), 0.0f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
  axTime::ResetMotionTimeScale();
  EXPECT_EQ(time().TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
  EXPECT_TRUE(log.errors().empty());
  // Three frames of 1/60 s add up to 0.05 s, more than one 0.02 s step, so physics must have run
  // again after the freeze.
  engine.RunFrames(3);
  EXPECT_GT(engine.PhysicsStepCount(), 0u);
}

TEST_F(axTimeTest, ARefusedScaleChangesNothing) {
  LogCapture log;
  axTime::SetMotionTimeScale(-1.0f);
  EXPECT_EQ(time().TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(time().FixedDeltaTime(), 0.02f);
  // Exactly one error: the refused scale is reported, and no negative step is then tried and
  // reported as well.
  EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(axTimeTest, BindingsNestAndTheFacadeIsUnboundWhenTheLastEnds) {
  Engine second;
  // Set on the engine directly because the facade is still bound to the first one. The differing
  // scales, 0.25 and 1, tell which clock the facade reads.
  second.GetTime().SetTimeScale(0.25f);
  {
    // Replaces the fixture's binding until the closing brace, where its destructor puts the outer
    // engine back.
    const axEngineBinding inner(second);
    EXPECT_EQ(axEngineBinding::Current(), &second);
    EXPECT_FLOAT_EQ(axTime::timeScale(), 0.25f);
  }
  EXPECT_EQ(axEngineBinding::Current(), &engine);
  EXPECT_FLOAT_EQ(axTime::timeScale(), 1.0f) << "the outer engine's clock is back";
  binding.reset();
  EXPECT_EQ(axEngineBinding::Current(), nullptr);
  EXPECT_EQ(axTime::Bound(), nullptr);
}

TEST_F(axTimeTest, UnboundFacadeReportsANullReference) {
  binding.reset();
  LogCapture log;
  // An unbound read logs the error and returns zero instead of throwing, so the calls after it
  // still run.
  EXPECT_EQ(axTime::deltaTime(), 0.0f);
  axTime::ResetMotionTimeScale();
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{"NullReferenceException: axTime.deltaTime: no engine time bound",
                                      "NullReferenceException: axTime.ResetMotionTimeScale: no engine time bound"}));
}

// ---- normalised time -----------------------------------------------------------------------

constexpr const char* kStates = R"({"layers": [{"name": "Base Layer", "states": [
    {"name": "A", "length": 1, "loop": true}, {"name": "B", "length": 2, "loop": true}]}]})";

class NormalizedTimeTest : public axTimeTest {
 protected:
  Animator& MakeAnimator() {
    return engine.GetScene().CreateSceneObject("Hero").AddComponent<Animator>(
        AnimatorController::LoadFromJson(kStates, "t"));
  }
};

TEST_F(NormalizedTimeTest, KeepsTheFractionOfThePassRoundedHalfToEven) {
  // Quarter-second frames are exact in binary floating point, which lets the 2.75 below be
  // compared for equality.
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = MakeAnimator();
  engine.RunFrames(11);  // 2.75 passes
  ASSERT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 2.75f);
  // Only the fraction 0.75 is rounded. To one digit it is a tie between 0.7 and 0.8, and the even
  // digit 8 wins.
  EXPECT_FLOAT_EQ(axTime::GetNormalizedTime(&a, 0, 1), 0.8f);
  EXPECT_FLOAT_EQ(axTime::GetNormalizedTime(&a, 0, 2), 0.75f);
  // Rounding comes after the whole passes are dropped, so the result can reach 1.0 and is not
  // always below it.
  EXPECT_FLOAT_EQ(axTime::GetNormalizedTime(&a, 0, 0), 1.0f);

  struct Case {
    float at;
    int round;
    float expected;
  };
  // The first three rows are exact ties: 12.5 goes to 12, 37.5 to 38 and 2.5 to 2. Rounding halves
  // up would give 0.13 and 0.3 in the first and third. The fourth drops whole passes to leave
  // zero, and the last uses the largest digit count allowed.
  const Case cases[] = {
      {0.125f, 2, 0.12f}, {0.375f, 2, 0.38f}, {2.25f, 1, 0.2f}, {4.0f, 3, 0.0f}, {0.3125f, 15, 0.3125f}};
  for (const auto& c : cases) {
    a.Play("A", 0, c.at);
    // A zero-length advance applies the Play request without moving the state past the requested
    // time.
    a.Advance(0.0f);
    EXPECT_FLOAT_EQ(axTime::GetNormalizedTime(&a, 0, c.round), c.expected) << c.at << " to " << c.round;
  }
}

TEST_F(NormalizedTimeTest, DuringATransitionItReadsTheStateBeingEntered) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = MakeAnimator();
  engine.RunFrames(11);
  a.CrossFadeInFixedTime("B", 1.0f, 0, 0.6f);  // B starts 0.6 s into its 2 s
  a.Advance(0.0f);
  ASSERT_TRUE(a.IsInTransition(0));
  // B reads 0.6 / 2 = 0.3, while A, the state being left, would read 0.8 as in the test above.
  EXPECT_FLOAT_EQ(axTime::GetNormalizedTime(&a, 0, 1), 0.3f);
}

TEST_F(NormalizedTimeTest, BadArgumentsAreReportedAndReadZero) {
  Animator& a = MakeAnimator();
  // Twenty frames bring A to about a third of its pass, so a zero below comes from the rejected
  // argument and not from an animator still at its start.
  engine.RunFrames(20);
  LogCapture log;
  EXPECT_EQ(axTime::GetNormalizedTime(nullptr, 0, 1), 0.0f);
  EXPECT_EQ(axTime::GetNormalizedTime(&a, 0, 16), 0.0f);
  EXPECT_EQ(axTime::GetNormalizedTime(&a, 0, -1), 0.0f);
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{
                "NullReferenceException: axTime.GetNormalizedTime: no animator",
                "ArgumentOutOfRangeException: axTime.GetNormalizedTime: round must be 0 to 15 digits, was 16",
                "ArgumentOutOfRangeException: axTime.GetNormalizedTime: round must be 0 to 15 digits, was -1",
            }));
}

// ---- parameter identifiers and cross-fades ---------------------------------------------------

TEST(axAnimatorParametersTest, EachIdentifierIsTheHashOfItsExactName) {
  const std::pair<std::int32_t, const char*> table[] = {
      {axAnimatorParameters::AnimationSpeed, "AnimationSpeed"},
      {axAnimatorParameters::HorizontalInput, "HorizontalInput"},
      {axAnimatorParameters::VerticalInput, "VerticalInput"},
      {axAnimatorParameters::MoveSet_ID, "MoveSet_ID"},
      {axAnimatorParameters::HorizontalVelocity, "HorizontalVelocity"},
      {axAnimatorParameters::IgnoreFalling, "IgnoreFalling"},
  };
  for (const auto& [id, name] : table) EXPECT_EQ(id, Animator::StringToHash(name)) << name;
  // Dropping the underscore changes the hash, so the identifier only matches the spelling with it.
  EXPECT_NE(axAnimatorParameters::MoveSet_ID, Animator::StringToHash("MoveSetID"));
}

constexpr const char* kTwoLayers = R"({"layers": [
    {"name": "Base Layer", "states": [{"name": "Idle", "loop": true}]},
    {"name": "Upper", "states": [{"name": "Empty", "length": 2, "loop": true}, {"name": "Wave", "length": 2, "loop": true}]}]})";

class CrossFadeExtensionTest : public axTimeTest {
 protected:
  Animator& MakeAnimator() {
    return engine.GetScene().CreateSceneObject("Hero").AddComponent<Animator>(
        AnimatorController::LoadFromJson(kTwoLayers, "t"));
  }
};

TEST_F(CrossFadeExtensionTest, NormalisedCrossFadeUsesEveryFieldOfTheRecord) {
  Animator& a = MakeAnimator();
  engine.RunFrame();
  // The fields are the state name, layer, start offset and duration. CrossFade takes the last two
  // as fractions of a pass, so Wave starts halfway through.
  const axCrossFadeData data{"Wave", 1, 0.5f, 0.25f};  // a quarter pass of Empty: 0.5 s
  axCrossFadeExtension::CrossFade(&a, &data);
  engine.RunFrames(29);
  ASSERT_TRUE(a.IsInTransition(1));
  EXPECT_FALSE(a.IsInTransition(0));
  // The fade lasts 30 frames of 1/60 s, so after 29 it is still running. Wave has moved 29/60 s
  // through its 2 s, from 0.5 to about 0.742.
  EXPECT_NEAR(a.GetNextAnimatorStateInfo(1).normalizedTime, 0.5 + 29.0 / 60.0 / 2.0, 1e-4);
  engine.RunFrame();
  EXPECT_FALSE(a.IsInTransition(1));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).IsName("Wave"));
}

TEST_F(CrossFadeExtensionTest, FixedTimeCrossFadeTakesSeconds) {
  Animator& a = MakeAnimator();
  engine.RunFrame();
  // The same numbers as in the normalised test, now read as seconds: the fade takes 15 frames
  // instead of 30, and Wave starts at 0.25 of its pass instead of 0.5.
  const axCrossFadeData data{"Wave", 1, 0.5f, 0.25f};  // 0.25 s, starting 0.5 s in
  axCrossFadeExtension::CrossFadeInFixedTime(&a, &data);
  engine.RunFrames(14);
  ASSERT_TRUE(a.IsInTransition(1));
  EXPECT_NEAR(a.GetNextAnimatorStateInfo(1).normalizedTime, (0.5 + 14.0 / 60.0) / 2.0, 1e-4);
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).IsName("Wave"));
}

TEST_F(CrossFadeExtensionTest, MissingAnimatorOrRecordIsANullReference) {
  Animator& a = MakeAnimator();
  const axCrossFadeData data{"Wave", 1, 0.0f, 0.1f};
  LogCapture log;
  axCrossFadeExtension::CrossFade(nullptr, &data);
  axCrossFadeExtension::CrossFadeInFixedTime(&a, nullptr);
  // A fade started by either call would show up once a frame has run, so the check after it proves
  // that both did nothing but log.
  engine.RunFrame();
  EXPECT_FALSE(a.IsInTransition(1));
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{
                "NullReferenceException: axCrossFadeExtension.CrossFade: no animator",
                "NullReferenceException: axCrossFadeExtension.CrossFadeInFixedTime: no cross-fade settings",
            }));
}

}  // namespace
}  // namespace vigil
