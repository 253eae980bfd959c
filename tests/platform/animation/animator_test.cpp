// Playback, cross-fades, transitions, parameters and events of the animator, on the
// simulated clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animator_fixture.h"
#include "platform/core/log.h"

namespace vigil {
namespace {

using test::AnimatorFixture;

// Exercises the animator as a component in a running engine: a test builds one from a JSON
// controller, makes requests or sets parameters, runs frames of a simulated clock and then reads
// back state, log, callbacks or transform. Requests and parameters act at the next update, so a
// frame or an Advance has to come between a call and the check of its effect. Small helper
// components and behaviours record what the animator calls. This controller serves the timing
// tests: Idle's speed follows Rate, and Run is half as long as Idle, so the same seconds count as
// twice the passes.
constexpr const char* kTwoStates = R"({
  "parameters": [{"name": "Rate", "type": "Float", "default": 1}, {"name": "On", "type": "Bool"}],
  "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [
    {"name": "Idle", "length": 1, "loop": true, "speedParameter": "Rate"},
    {"name": "Run", "length": 0.5, "loop": true, "tag": "Moving"},
    {"name": "Jump", "length": 1}]}]})";

class AnimatorTest : public AnimatorFixture {};

TEST_F(AnimatorTest, FixedTimeCrossFadeEndsAfterExactlyItsDuration) {
  Animator& a = Make(kTwoStates);
  engine.RunFrame();
  // The duration is in seconds here, whatever the length or speed of Idle. The frame that picks
  // the request up already counts towards it, which makes 15 frames of 1/60 s the full 0.25 s.
  a.CrossFadeInFixedTime("Run", 0.25f);
  EXPECT_FALSE(a.IsInTransition(0)) << "requests take effect at the next update";
  for (int frame = 1; frame <= 14; ++frame) {  // 14/60 s < 0.25 s
    engine.RunFrame();
    ASSERT_TRUE(a.IsInTransition(0)) << "frame " << frame;
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(a.GetNextAnimatorStateInfo(0).IsName("Run"));
    // Progress is elapsed time over duration: (frame / 60) / 0.25 = frame / 15.
    EXPECT_NEAR(a.GetAnimatorTransitionInfo(0).normalizedTime, frame / 15.0, 1e-4);
  }
  engine.RunFrame();  // 15/60 s = 0.25 s
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Run"));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Run"));
  EXPECT_FALSE(a.GetNextAnimatorStateInfo(0).IsValid());
  // Run has been playing since the first frame of the blend, so on becoming current it stands at
  // 0.25 s of its 0.5 s length, not at 0.
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25 / 0.5, 1e-5);
}

TEST_F(AnimatorTest, NormalisedCrossFadeCountsPassesOfTheSourceAndStartsAtTheOffset) {
  Animator& a = Make(kTwoStates);
  a.SetFloat("Rate", 0.5f);  // Idle: a 1 s pass at half speed lasts 2 s
  engine.RunFrame();
  a.CrossFade("Run", 0.25f, 0, 0.2f);  // a quarter pass of Idle = 0.5 s
  // The blend of 0.5 s needs 30 frames, so after 29 it must still be running and the next one ends
  // it.
  engine.RunFrames(29);
  EXPECT_TRUE(a.IsInTransition(0));
  engine.RunFrame();
  ASSERT_FALSE(a.IsInTransition(0));
  // Run started at 0.2 of its 0.5 s and played 0.5 s meanwhile.
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2 + 0.5 / 0.5, 1e-4);
}

TEST_F(AnimatorTest, NormalisedTimeCountsLoopsAndNonLoopingStatesKeepCounting) {
  // Steps of 0.25 s are exact in binary, so the sums below carry no rounding error and can be
  // compared with EXPECT_EQ.
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = Make(kTwoStates);
  engine.RunFrames(11);
  AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(0);
  // Eleven steps of 0.25 s over a 1 s state give 2.75: the whole part counts finished passes and
  // the fraction is the place within the current one.
  EXPECT_EQ(info.normalizedTime, 2.75f);
  EXPECT_TRUE(info.loop);
  EXPECT_EQ(info.length, 1.0f);

  a.Play("Jump", 0, 0.0f);
  // Jump is over after four of these frames, yet its time is not clamped at 1 but runs on to 2.75.
  engine.RunFrames(11);
  info = a.GetCurrentAnimatorStateInfo(0);
  EXPECT_FALSE(info.loop);
  EXPECT_EQ(info.normalizedTime, 2.75f);

  a.Play("Run", 0, 2.75f);
  // Advancing by zero applies the pending Play without moving time, so the requested start of 2.75
  // can be read back unchanged, whole passes included.
  a.Advance(0.0f);
  EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 2.75f);
}

TEST_F(AnimatorTest, SpeedParameterAndAnimatorSpeedScalePlayback) {
  Animator& a = Make(kTwoStates);
  a.SetFloat("Rate", 2.0f);
  a.speed = 0.5f;
  engine.RunFrames(30);  // 0.5 s
  // The two factors multiply: 2.0 from Rate times 0.5 from the animator is normal speed, so 0.5 s
  // is half a pass.
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5, 1e-5);
  // The state reports the factor of its own parameter only; the animator's speed of 0.5 is not
  // mixed in.
  EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).speedMultiplier, 2.0f);
}

TEST_F(AnimatorTest, PlayRestartsOnlyWhenToldWhere) {
  Animator& a = Make(kTwoStates);
  engine.RunFrames(30);
  a.Play("Idle");  // already current: carries on
  engine.RunFrame();
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 31.0 / 60.0, 1e-5);
  // An explicit start time forces the restart even though Idle is current. The frame that applies
  // it also advances it, hence 1/60 and not 0 below.
  a.Play("Idle", 0, 0.0f);
  engine.RunFrame();
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0 / 60.0, 1e-5);
}

TEST_F(AnimatorTest, CrossFadeDuringABlendContinuesFromItsTarget) {
  Animator& a = Make(R"({"layers": [{"name": "L", "states": [
      {"name": "A", "loop": true}, {"name": "B", "loop": true}, {"name": "C", "loop": true}]}]})");
  engine.RunFrame();
  a.CrossFadeInFixedTime("B", 1.0f);
  engine.RunFrames(10);
  a.CrossFadeInFixedTime("C", 0.5f);
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("B"));
  EXPECT_TRUE(a.GetNextAnimatorStateInfo(0).IsName("C"));
  // B keeps its own time when it turns from target into source: ten frames of the first blend plus
  // one of the second.
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 11.0 / 60.0, 1e-5);
}

TEST_F(AnimatorTest, UnknownStatesAndParametersAreReportedAndChangeNothing) {
  Animator& a = Make(kTwoStates);
  // Exact matching of the captured errors also proves what was not logged, such as a second report
  // for 'Missing'.
  LogCapture log;
  a.CrossFadeInFixedTime("Nope", 0.1f);
  a.Play("Run", 3);
  a.SetFloat("Missing", 1.0f);
  a.SetFloat("Missing", 2.0f);  // reported once
  // The parameter exists but is a Bool, so the call is refused rather than converted: On stays
  // false.
  a.SetInteger("On", 1);
  EXPECT_EQ(a.GetBool("On"), false);
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_EQ(log.errors(), (std::vector<std::string>{
                              "Animator on 'Hero'.CrossFadeInFixedTime: state 'Nope' could not be found",
                              "Animator on 'Hero'.Play: layer 3 does not exist",
                              "Animator on 'Hero': parameter 'Missing' does not exist",
                              "Animator on 'Hero': parameter 'On' is of type Bool, not Int",
                          }));
}

// ---- transitions -------------------------------------------------------------------------

std::string OneTransition(const std::string& condition, const std::string& extra = "") {
  // The condition goes inside the conditions array, while extra lands after its closing bracket
  // and so has to begin with a comma. The duration of 0 lets a single frame show whether the
  // transition was taken.
  return R"({"parameters": [{"name": "F", "type": "Float"}, {"name": "I", "type": "Int"},
                            {"name": "B", "type": "Bool"}, {"name": "T", "type": "Trigger"}],
    "layers": [{"name": "L", "states": [
      {"name": "Start", "loop": true, "transitions": [{"to": "Target", "duration": 0, "conditions": [)" +
         condition + "]" + extra + R"(}]},
      {"name": "Target", "loop": true}]}]})";
}

TEST_F(AnimatorTest, EachConditionModeDecidesATransition) {
  struct Case {
    const char* condition;
    std::function<void(Animator&)> set;
    bool fires;
  };
  // Greater and Less are strict: a value equal to the threshold, 0.5 or 2, does not fire. Rows
  // with an empty setter rely on the default, so an untouched Bool satisfies IfNot, and a trigger
  // that was reset before the update counts as never set.
  const Case cases[] = {
      {R"({"parameter": "F", "mode": "Greater", "threshold": 0.5})", [](Animator& a) { a.SetFloat("F", 0.6f); }, true},
      {R"({"parameter": "F", "mode": "Greater", "threshold": 0.5})", [](Animator& a) { a.SetFloat("F", 0.5f); }, false},
      {R"({"parameter": "F", "mode": "Less", "threshold": 0.5})", [](Animator& a) { a.SetFloat("F", 0.4f); }, true},
      {R"({"parameter": "F", "mode": "Less", "threshold": 0.5})", [](Animator& a) { a.SetFloat("F", 0.5f); }, false},
      {R"({"parameter": "I", "mode": "Greater", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 3); }, true},
      {R"({"parameter": "I", "mode": "Greater", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 2); }, false},
      {R"({"parameter": "I", "mode": "Less", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 1); }, true},
      {R"({"parameter": "I", "mode": "Less", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 2); }, false},
      {R"({"parameter": "I", "mode": "Equals", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 2); }, true},
      {R"({"parameter": "I", "mode": "Equals", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 3); }, false},
      {R"({"parameter": "I", "mode": "NotEqual", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 3); }, true},
      {R"({"parameter": "I", "mode": "NotEqual", "threshold": 2})", [](Animator& a) { a.SetInteger("I", 2); }, false},
      {R"({"parameter": "B", "mode": "If"})", [](Animator& a) { a.SetBool("B", true); }, true},
      {R"({"parameter": "B", "mode": "If"})", [](Animator&) {}, false},
      {R"({"parameter": "B", "mode": "IfNot"})", [](Animator&) {}, true},
      {R"({"parameter": "B", "mode": "IfNot"})", [](Animator& a) { a.SetBool("B", true); }, false},
      {R"({"parameter": "T", "mode": "If"})", [](Animator& a) { a.SetTrigger("T"); }, true},
      {R"({"parameter": "T", "mode": "If"})",
       [](Animator& a) {
         a.SetTrigger("T");
         a.ResetTrigger("T");
       },
       false},
      {R"({"parameter": "T", "mode": "If"})", [](Animator&) {}, false},
  };
  for (const auto& c : cases) {
    // Each row gets a new animator, so no parameter value or state carries over from the row
    // before.
    Animator& a = Make(OneTransition(c.condition));
    c.set(a);
    engine.RunFrame();
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).IsName("Target"), c.fires) << c.condition;
  }
}

TEST_F(AnimatorTest, TriggerWaitsForATransitionAndIsConsumedByIt) {
  Animator& a = Make(R"({"parameters": [{"name": "T", "type": "Trigger"}, {"name": "B", "type": "Bool"}],
    "layers": [{"name": "L", "states": [
      {"name": "Wait", "loop": true, "transitions": [{"to": "Start", "duration": 0, "conditions": [{"parameter": "B", "mode": "If"}]}]},
      {"name": "Start", "loop": true, "transitions": [{"to": "Target", "duration": 0, "conditions": [{"parameter": "T", "mode": "If"}]}]},
      {"name": "Target", "loop": true, "transitions": [{"to": "Start", "duration": 0, "conditions": [{"parameter": "B", "mode": "IfNot"}]}]}]}]})");
  a.SetTrigger("T");
  engine.RunFrames(5);  // Wait does not test T: it stays set
  EXPECT_TRUE(a.GetBool("T"));
  // B opens the way from Wait to Start and, while it stays true, also keeps Target from going
  // back.
  a.SetBool("B", true);
  engine.RunFrame();  // Wait -> Start
  engine.RunFrame();  // Start -> Target, consuming T
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Target"));
  EXPECT_FALSE(a.GetBool("T"));
  // Clearing B sends Target back to Start, which leaves only by T. That trigger was used up on the
  // way in.
  a.SetBool("B", false);
  engine.RunFrames(3);  // back to Start, and T no longer takes it further
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Start"));
}

TEST_F(AnimatorTest, ExitTimeFiresWhenThePassReachesItAndWaitsForTheNextPassOtherwise) {
  // Multiples of 0.125 are exact, so the frame on which time reaches 0.75 is not in doubt.
  engine.SetClock(std::make_unique<SimulatedClock>(0.125));
  Animator& a =
      Make(OneTransition(R"({"parameter": "B", "mode": "If"})", R"(, "hasExitTime": true, "exitTime": 0.75)"));
  a.SetBool("B", true);
  engine.RunFrames(5);  // 0.625
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Start"));
  engine.RunFrame();  // 0.75
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Target"));

  Animator& late =
      Make(OneTransition(R"({"parameter": "B", "mode": "If"})", R"(, "hasExitTime": true, "exitTime": 0.75)"));
  // This uses up the exit point of the first pass while the condition fails. What counts is an
  // update that reaches the point, not merely being past it, so setting B at 0.75 comes too late
  // for this pass.
  engine.RunFrames(6);  // 0.75: the exit point is reached while B is false
  late.SetBool("B", true);
  engine.RunFrames(7);  // 0.875 to 1.625: past the point, it waits for the next pass
  EXPECT_TRUE(late.GetCurrentAnimatorStateInfo(0).IsName("Start"));
  engine.RunFrame();  // 1.75
  EXPECT_TRUE(late.GetCurrentAnimatorStateInfo(0).IsName("Target"));
}

TEST_F(AnimatorTest, ExitTimeAloneEndsANonLoopingState) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.125));
  Animator& a = Make(R"({"layers": [{"name": "L", "states": [
      {"name": "Jump", "length": 0.5, "transitions": [{"to": "Fall", "hasExitTime": true, "exitTime": 1, "duration": 0}]},
      {"name": "Fall", "loop": true}]}]})");
  // The exit time is counted in passes: 1 pass of a 0.5 s state is four frames of 0.125 s, so
  // after three (0.75 of a pass) Jump still plays. No condition is needed when an exit time is
  // given.
  engine.RunFrames(3);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Jump"));
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Fall"));
}

TEST_F(AnimatorTest, AnyStateTransitionsComeFirstAndDoNotRestartTheirTarget) {
  Animator& a = Make(R"({"parameters": [{"name": "B", "type": "Bool"}, {"name": "I", "type": "Int"}],
    "layers": [{"name": "L", "states": [
      {"name": "Idle", "loop": true, "transitions": [{"to": "Walk", "duration": 0, "conditions": [{"parameter": "B", "mode": "If"}]}]},
      {"name": "Walk", "loop": true},
      {"name": "Hold", "loop": true}],
    "anyStateTransitions": [{"to": "Hold", "duration": 0, "conditions": [{"parameter": "I", "mode": "Equals", "threshold": 1}]}]}]})");
  a.SetBool("B", true);
  // Both transitions out of Idle are now satisfied in the same update: Walk through its own list
  // and Hold through the any-state list, which wins.
  a.SetInteger("I", 1);
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Hold"));
  engine.RunFrames(10);
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 10.0 / 60.0, 1e-5) << "Hold was restarted";
}

// ---- parameters --------------------------------------------------------------------------

TEST_F(AnimatorTest, DampedFloatApproachesItsTargetLikeACriticallyDampedSpring) {
  Animator& a =
      Make(R"({"parameters": [{"name": "F", "type": "Float"}], "layers": [{"name": "L", "states": [{"name": "S"}]}]})");
  const std::int32_t id = Animator::StringToHash("F");
  const float dt = 1.0f / 60.0f;
  float previous = 0.0f;
  for (int i = 1; i <= 60; ++i) {
    // Each call moves the value one step of dt towards 1 with a smoothing time of 0.2 s; the
    // damping happens in the call itself and no engine frame runs here. Twelve steps make up one
    // smoothing time.
    a.SetFloat(id, 1.0f, 0.2f, dt);
    const float v = a.GetFloat(id);
    // Critical damping means no swinging: the value must neither fall back nor pass the target at
    // any step.
    EXPECT_GE(v, previous) << "step " << i;
    EXPECT_LE(v, 1.0f) << "step " << i;
    previous = v;
    // A critically damped spring covers 1 - 3/e^2 (0.59) of the way in its smoothing time.
    if (i == 12) {
      EXPECT_NEAR(v, 0.594f, 0.03f);
    }
  }
  // Sixty steps are 1 s, five smoothing times, by which the rest of the way is under one percent.
  EXPECT_GT(previous, 0.99f);
  a.SetFloat(id, -2.0f, 0.0f, dt);  // no damping: set at once
  EXPECT_EQ(a.GetFloat(id), -2.0f);
  a.SetFloat(id, 5.0f, 0.2f, 0.0f);  // no time passed: no change
  EXPECT_EQ(a.GetFloat(id), -2.0f);
}

// ---- time ------------------------------------------------------------------------------

TEST_F(AnimatorTest, StandsStillAtTimeScaleZeroUnlessItRunsOnRealTime) {
  Animator& a = Make(kTwoStates);
  Animator& ui = Make(kTwoStates, "Menu");
  ui.updateMode = AnimatorUpdateMode::UnscaledTime;
  engine.RunFrames(6);
  const float before = a.GetCurrentAnimatorStateInfo(0).normalizedTime;
  // The count is compared as well as the time, since a paused animator must skip its updates
  // altogether and not run them with a step of zero.
  const auto updates = a.UpdateCount();
  engine.GetTime().SetTimeScale(0.0f);
  engine.RunFrames(10);
  EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, before);
  EXPECT_EQ(a.UpdateCount(), updates);
  // The menu's animator went on through the pause: 6 frames before it plus 10 during it.
  EXPECT_NEAR(ui.GetCurrentAnimatorStateInfo(0).normalizedTime, 16.0 / 60.0, 1e-5);
  engine.GetTime().SetTimeScale(1.0f);
  engine.RunFrame();
  // Playback resumes where it stopped, at 6 frames plus this one, with no jump to make up for the
  // pause.
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 7.0 / 60.0, 1e-5);
}

TEST_F(AnimatorTest, AnimatePhysicsAdvancesOncePerPhysicsStep) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.04));  // two steps of 0.02 s per frame
  Animator& a = Make(kTwoStates);
  a.updateMode = AnimatorUpdateMode::AnimatePhysics;
  engine.RunFrames(5);
  // Five frames of two physics steps each give ten updates, and ten times 0.02 s is the 0.2 of a
  // pass expected below.
  EXPECT_EQ(a.UpdateCount(), 10u);
  EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2, 1e-5);
}

// ---- events ------------------------------------------------------------------------------

class Listener : public Component {
 public:
  // Events are kept by value, so they can be examined after the callbacks have returned.
  std::vector<AnimationEvent> calls;
  std::vector<std::string> states;
};

TEST_F(AnimatorTest, AnEventCallsItsOperationOncePerPass) {
  struct Case {
    float time;
    bool loop;
    int expected;  // over 2.0625 s of a 1 s state
  };
  // With a loop, an event at 0 fires at 0, 1 and 2 s, one at 0.5 fires at 0.5 and 1.5 s, and one
  // at 1.0 fires at 1 and 2 s. Without a loop there is one pass, so time running on past the end
  // must not fire the event again.
  const Case cases[] = {{0.0f, true, 3}, {0.5f, true, 2}, {1.0f, true, 2}, {0.5f, false, 1}, {0.0f, false, 1}};
  // 132 steps of 1/64 s are exactly 2.0625 s, just past the start of the third pass.
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 64.0));
  for (const auto& c : cases) {
    const std::string json = R"({"layers": [{"name": "L", "states": [{"name": "S", "loop": )" +
                             std::string(c.loop ? "true" : "false") + R"(, "events": [{"time": )" +
                             std::to_string(c.time) +
                             R"(, "function": "Step", "float": 0.5, "int": 4, "string": "left"}]}]}]})";
    Animator& a = Make(json);
    Listener& l = a.GetSceneObject().AddComponent<Listener>();
    // The listener is passed along with the operation as its receiver, which ties the registration
    // to that component.
    a.RegisterEvent("Step", l, [&l](const AnimationEvent& e) { l.calls.push_back(e); });
    engine.RunFrames(132);
    ASSERT_EQ(static_cast<int>(l.calls.size()), c.expected) << "time " << c.time << " loop " << c.loop;
    for (std::size_t pass = 0; pass < l.calls.size(); ++pass) {
      const AnimationEvent& e = l.calls[pass];
      EXPECT_EQ(e.functionName, "Step");
      EXPECT_EQ(e.floatParameter, 0.5f);
      EXPECT_EQ(e.intParameter, 4);
      EXPECT_EQ(e.stringParameter, "left");
      EXPECT_TRUE(e.stateInfo.IsName("S"));
      // Called on the update that reached its moment.
      EXPECT_NEAR(e.stateInfo.normalizedTime, static_cast<double>(pass) + c.time, 1.0 / 64.0 + 1e-6);
    }
  }
}

TEST_F(AnimatorTest, EventsStopReachingADestroyedReceiverAndAreThenReported) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = Make(R"({"layers": [{"name": "L", "states": [{"name": "Loop", "loop": true,
      "events": [{"time": 0.5, "function": "Step"}]}]}]})");
  SceneObject& other = engine.GetScene().CreateSceneObject("Other");
  Listener& l = other.AddComponent<Listener>();
  int calls = 0;
  a.RegisterEvent("Step", l, [&calls] { ++calls; });
  engine.RunFrames(2);
  EXPECT_EQ(calls, 1);
  engine.GetScene().Destroy(other);
  // Destruction is completed by the end of a frame, so one runs before the log capture starts. It
  // takes the loop to 0.75, where no event is due.
  engine.RunFrame();
  LogCapture log;
  // These frames go from 0.75 to 1.75 and cross the event once, at 1.5, hence a single report and
  // no further call.
  engine.RunFrames(4);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.errors(),
            std::vector<std::string>{"Animator on 'Hero': animation event 'Step' of state 'Loop' has no receiver"});
}

TEST_F(AnimatorTest, UnregisteredOperationsAreNoLongerCalled) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = Make(R"({"layers": [{"name": "L", "states": [{"name": "Loop", "loop": true,
      "events": [{"time": 0.5, "function": "Step"}]}]}]})");
  Listener& l = a.GetSceneObject().AddComponent<Listener>();
  int first = 0, second = 0;
  const int id = a.RegisterEvent("Step", l, [&first] { ++first; });
  a.RegisterEvent("Step", l, [&second] { ++second; });
  engine.RunFrames(2);
  // Only the registration with this id goes; the other one has the same event and the same
  // receiver and stays.
  a.UnregisterEvent(id);
  engine.RunFrames(4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // Removes what is registered for this receiver. The event then crossed at 2.5 finds nobody to
  // call and is logged once.
  a.UnregisterEvents(l);
  LogCapture log;
  engine.RunFrames(4);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(AnimatorTest, AnOperationMayRegisterAnotherWhileBeingCalled) {
  engine.SetClock(std::make_unique<SimulatedClock>(0.25));
  Animator& a = Make(R"({"layers": [{"name": "L", "states": [{"name": "Loop", "loop": true,
      "events": [{"time": 0.5, "function": "Step"}]}]}]})");
  Listener& l = a.GetSceneObject().AddComponent<Listener>();
  int outer = 0, inner = 0;
  a.RegisterEvent("Step", l, [&] {
    // The check limits this to the first call; otherwise each pass would add sixteen more. Adding
    // entries in the middle of a dispatch would break one that held iterators or references into a
    // list that reallocates as it grows.
    if (++outer == 1)
      for (int i = 0; i < 16; ++i) a.RegisterEvent("Step", l, [&inner] { ++inner; });
  });
  engine.RunFrames(2);  // first pass: only the first operation was there
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  engine.RunFrames(4);  // second pass: all of them
  EXPECT_EQ(outer, 2);
  EXPECT_EQ(inner, 16);
}

// ---- behaviours --------------------------------------------------------------------------

class Recorder : public StateMachineBehaviour {
 public:
  // Both logs are borrowed by reference, so the vectors must exist whenever a hook runs.
  Recorder(std::string name, std::vector<std::string>& plain, std::vector<std::string>& withController)
      : name_(std::move(name)), plain_(plain), withController_(withController) {}
  // Each hook comes in two overloads, with and without the controller argument. They write to
  // separate logs, which lets a test show that both are called, and in the same order.
  void OnStateEnter(Animator&, const AnimatorStateInfo&, int) override { plain_.push_back("enter " + name_); }
  void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { plain_.push_back("update " + name_); }
  void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { plain_.push_back("exit " + name_); }
  void OnStateEnter(Animator&, const AnimatorStateInfo& s, int, AnimatorControllerPlayable&) override {
    Note("enter", s);
  }
  void OnStateUpdate(Animator&, const AnimatorStateInfo& s, int, AnimatorControllerPlayable&) override {
    Note("update", s);
  }
  void OnStateExit(Animator&, const AnimatorStateInfo& s, int, AnimatorControllerPlayable&) override {
    Note("exit", s);
  }

 private:
  void Note(const char* what, const AnimatorStateInfo& s) {
    // Also checks that a hook is handed the info of the state its behaviour is attached to, not
    // that of the other state in a blend.
    EXPECT_TRUE(s.IsName(name_));
    withController_.push_back(std::string(what) + " " + name_);
  }
  std::string name_;
  std::vector<std::string>& plain_;
  std::vector<std::string>& withController_;
};

TEST_F(AnimatorTest, BehavioursAreEnteredUpdatedAndExitedAroundABlend) {
  Animator& a =
      Make(R"({"layers": [{"name": "L", "states": [{"name": "A", "loop": true}, {"name": "B", "loop": true}]}]})");
  std::vector<std::string> log, controllerLog;
  ASSERT_NE(a.AddBehaviour<Recorder>("A", "A", log, controllerLog), nullptr);
  // A state can be named with its layer in front, as here, or by its bare name as above.
  ASSERT_NE(a.AddBehaviour<Recorder>("L.B", "B", log, controllerLog), nullptr);
  std::vector<std::vector<std::string>> frames;
  auto frame = [&] {
    log.clear();
    // Only the plain log is cleared for each frame. The controller log keeps growing, which is why
    // the frames are joined again before the two are compared.
    engine.RunFrame();
    frames.push_back(log);
  };
  frame();
  // Three frames of 1/60 s make 0.05 s. A gets its exit and no update on the third, and the fourth
  // run below shows B playing alone.
  a.CrossFadeInFixedTime("B", 0.05f);  // three frames
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(frames, (std::vector<std::vector<std::string>>{
                        {"enter A", "update A"},
                        {"enter B", "update A", "update B"},
                        {"update A", "update B"},
                        {"exit A", "update B"},
                        {"update B"},
                    }));
  std::vector<std::string> all_hooks;
  for (const auto& f : frames) all_hooks.insert(all_hooks.end(), f.begin(), f.end());
  EXPECT_EQ(controllerLog, all_hooks);  // the same hooks again, with the controller
  std::vector<Recorder*> all;
  a.GetBehaviours(all);
  EXPECT_EQ(all.size(), 2u);
  LogCapture errors;
  // An unknown state yields a null result and an error, and no behaviour is added.
  EXPECT_EQ(a.AddBehaviour<Recorder>("Z", "Z", log, controllerLog), nullptr);
  EXPECT_EQ(errors.errors(), std::vector<std::string>{"Animator on 'Hero'.AddBehaviour: state 'Z' could not be found"});
}

struct RebindCase {
  const char* name;
  bool started;                       // an update ran first
  const char* moveTo;                 // then this state was played or blended to
  float blend;                        // seconds; 0 plays
  bool newController;                 // SetController instead of Rebind
  std::vector<std::string> expected;  // hooks from the call through the next update
};

class Rebinding : public AnimatorFixture, public ::testing::WithParamInterface<RebindCase> {};

TEST_P(Rebinding, ThePlayingStatesExitBeforeTheDefaultsComeBack) {
  const RebindCase& c = GetParam();
  constexpr const char* kStates =
      R"({"layers": [{"name": "L", "states": [{"name": "A", "loop": true}, {"name": "B", "loop": true}]}]})";
  Animator& a = Make(kStates);
  std::vector<std::string> log, controllerLog;
  a.AddBehaviour<Recorder>("A", "A", log, controllerLog);
  a.AddBehaviour<Recorder>("B", "B", log, controllerLog);
  if (c.started) engine.RunFrame();
  if (c.moveTo) {
    if (c.blend > 0.0f) a.CrossFadeInFixedTime(c.moveTo, c.blend);
    else a.Play(c.moveTo);
    // One frame applies the move. With a blend of 0.5 s it leaves both A and B playing when the
    // rebind comes.
    engine.RunFrame();
  }
  // Drops the hooks of the preparation, so what remains runs from the call under test to the end
  // of the next update.
  log.clear();
  controllerLog.clear();
  LogCapture errors;
  // Even with identical JSON this is another controller, and the recorders added above are not
  // carried over to it. Rebind keeps them, which is how they can log the new entry into A.
  if (c.newController) a.SetController(Controller(kStates));
  else a.Rebind();
  engine.RunFrame();
  EXPECT_EQ(log, c.expected);
  EXPECT_EQ(controllerLog, c.expected);
  EXPECT_TRUE(errors.errors().empty());
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("A"));
  EXPECT_FALSE(a.IsInTransition(0));
}

// Only states that were entered get an exit, so a rebind before the first update logs none. In the
// middle of a blend the source exits first, then the target, and then the default state is entered
// afresh, even if it was already playing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rebinding,
    ::testing::Values(RebindCase{"BeforeTheFirstUpdate", false, nullptr, 0.0f, false, {"enter A", "update A"}},
                      RebindCase{"InTheDefaultState", true, nullptr, 0.0f, false, {"exit A", "enter A", "update A"}},
                      RebindCase{"AfterAPlay", true, "B", 0.0f, false, {"exit B", "enter A", "update A"}},
                      RebindCase{"MidBlend", true, "B", 0.5f, false, {"exit A", "exit B", "enter A", "update A"}},
                      // A new controller drops the old behaviours without calling them.
                      RebindCase{"NewControllerMidBlend", true, "B", 0.5f, true, {}}),
    [](const ::testing::TestParamInfo<RebindCase>& info) { return std::string(info.param.name); });

// Tries to rebind and swap the controller from its exit hook.
class Rebinder : public StateMachineBehaviour {
 public:
  int exits = 0;
  // Both calls are made while the animator is still running its exit hooks, and both must be
  // refused: a nested Rebind would call this hook again.
  void OnStateExit(Animator& a, const AnimatorStateInfo&, int) override {
    ++exits;
    a.Rebind();
    a.SetController(nullptr);
  }
};

TEST_F(AnimatorTest, ExitHooksOfARebindCannotRebindOrSwapTheController) {
  Animator& a =
      Make(R"({"layers": [{"name": "L", "states": [{"name": "A", "loop": true}, {"name": "B", "loop": true}]}]})");
  Rebinder* b = a.AddBehaviour<Rebinder>("B");
  engine.RunFrame();
  a.Play("B");
  engine.RunFrame();
  LogCapture errors;
  // Called from outside an update, but its exit hooks run under the same guard as an update, as
  // the two messages below show.
  a.Rebind();
  // A count of 1 shows that the refused inner Rebind did not exit B a second time.
  EXPECT_EQ(b->exits, 1);
  EXPECT_EQ(errors.errors(),
            (std::vector<std::string>{
                "Animator on 'Hero': Rebind can't run during the animator's own update",
                "Animator on 'Hero': the controller can't be changed during the animator's own update"}));
  ASSERT_TRUE(a.HasController());
  // The outer Rebind must still have done its work after the refusals: the next update plays the
  // default state.
  engine.RunFrame();
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("A"));
}

// ---- layers and tags ---------------------------------------------------------------------

TEST_F(AnimatorTest, TagQueriesLookAtTheWatchedLayersIncludingTheBlendTarget) {
  Animator& a = Make(R"({"layers": [
      {"name": "Base Layer", "states": [{"name": "Idle", "loop": true}]},
      {"name": "Upper", "weight": 0.5, "states": [{"name": "Empty", "loop": true}, {"name": "Wave", "tag": "Waving", "loop": true}]}]})");
  EXPECT_EQ(a.LayerCount(), 2);
  EXPECT_EQ(a.GetLayerIndex("Upper"), 1);
  EXPECT_EQ(a.GetLayerWeight(1), 0.5f);
  engine.RunFrame();
  EXPECT_FALSE(a.IsTagPlaying("Waving"));
  a.CrossFadeInFixedTime("Wave", 0.2f);  // layer -1: the layer that holds it
  // One frame into the 0.2 s blend, Empty is still current on layer 1 and Wave is only the next
  // state, so the tag can be found only by looking at blend targets too.
  engine.RunFrame();
  EXPECT_TRUE(a.IsInTransition(1));
  EXPECT_FALSE(a.IsInTransition(0));
  // The list limits the search to layer 0, where nothing carries the tag. Without a list, as two
  // lines further down, layer 1 is searched as well.
  EXPECT_FALSE(a.IsTagPlaying("Waving", {0}));
  EXPECT_TRUE(a.IsTagPlaying("Waving", {0, 1}));
  EXPECT_TRUE(a.IsTagPlaying("Waving"));
  EXPECT_TRUE(a.GetNextAnimatorStateInfo(1).IsTag("Waving"));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).IsTag(""));
}

// ---- root motion ---------------------------------------------------------------------------

constexpr const char* kMotion = R"({"layers": [{"name": "L", "states": [
    {"name": "Walk", "loop": true, "rootMotion": {"velocity": [0, 0, 2], "angularVelocity": [0, 0, 0]}},
    {"name": "Turn", "loop": true, "rootMotion": {"angularVelocity": [0, 90, 0]}},
    {"name": "Dash", "length": 0.5, "rootMotion": {"velocity": [0, 0, 4]}},
    {"name": "Surge", "length": 1, "rootMotion": {"velocity": [0, 0, 4], "velocityCurve": [[0, 0], [1, 1]]}}]}]})";

class MoveTaker : public Component, public AnimatorMoveReceiver {
 public:
  int calls = 0;
  Vec3 seen{0.0f};
  void OnAnimatorMove() override {
    ++calls;
    // Only adds the movement up and never applies it, so a test can tell who moved the object.
    seen += GetSceneObject().GetComponent<Animator>()->DeltaPosition();
  }
};

TEST_F(AnimatorTest, RootMotionMovesTheObjectInItsOwnFrame) {
  Animator& a = Make(kMotion);
  a.applyRootMotion = true;
  a.GetTransform().SetRotation(math::Euler(0.0f, 90.0f, 0.0f));  // facing +x
  engine.RunFrames(30);
  // Half a second at 2 m/s is one metre. It is local forward motion, which the turn of 90 degrees
  // directs along world x.
  EXPECT_NEAR(a.GetTransform().Position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(a.GetTransform().Position().z, 0.0f, 1e-4f);
  EXPECT_NEAR(a.DeltaPosition().x, 2.0f / 60.0f, 1e-5f);
  EXPECT_NEAR(a.Velocity().x, 2.0f, 1e-3f);

  a.Play("Turn", 0, 0.0f);
  engine.RunFrames(60);
  // One second at 90 degrees per second on top of the initial 90.
  EXPECT_NEAR(a.GetTransform().EulerAngles().y, 180.0f, 0.05f);

  a.Play("Dash", 0, 0.0f);  // 0.5 s clip: two metres, then it holds still
  const Vec3 start = a.GetTransform().Position();
  engine.RunFrames(60);
  // A distance is used because Turn has changed the heading. Half a second at 4 m/s gives the two
  // metres, and the other 30 frames add nothing.
  EXPECT_NEAR(math::Distance(a.GetTransform().Position(), start), 2.0f, 0.04f);
  EXPECT_EQ(a.DeltaPosition(), Vec3(0.0f));
}

TEST_F(AnimatorTest, AVelocityCurveShapesRootMotionOverThePass) {
  Animator& a = Make(kMotion);
  a.applyRootMotion = true;
  a.Play("Surge", 0, 0.0f);
  // Flat-tangent keys 0 -> 1 make a smoothstep factor: an eighth-ish of the way by half time.
  engine.RunFrames(30);
  // The distance is the integral of the factor 3t^2 - 2t^3, that is t^3 - t^4/2. At t = 0.5 this
  // is 0.125 - 0.03125 = 0.09375, times 4 m/s.
  EXPECT_NEAR(a.GetTransform().Position().z, 4.0f * 0.09375f, 2e-3f);
  engine.RunFrames(30);
  // Over the whole pass the integral is 1 - 1/2, so the curve halves the distance to 2 m.
  EXPECT_NEAR(a.GetTransform().Position().z, 4.0f * 0.5f, 2e-3f);
}

TEST_F(AnimatorTest, AMoveReceiverTakesOverRootMotionWhileEnabled) {
  Animator& a = Make(kMotion);
  a.applyRootMotion = true;
  MoveTaker& taker = a.GetSceneObject().AddComponent<MoveTaker>();
  engine.RunFrames(30);
  EXPECT_EQ(taker.calls, 30);
  EXPECT_NEAR(taker.seen.z, 1.0f, 1e-4f);
  EXPECT_EQ(a.GetTransform().Position(), Vec3(0.0f)) << "the receiver did not move it, so nothing did";
  // The root position is where this update's motion would put the object: its unmoved position
  // plus one step of 2/60 m. It does not build up over the 30 frames.
  EXPECT_NEAR(a.RootPosition().z, 2.0f / 60.0f, 1e-5f);
  // A disabled receiver no longer counts, so the animator applies the motion itself again: 30
  // frames at 2 m/s give the metre checked below.
  taker.SetEnabled(false);
  engine.RunFrames(30);
  EXPECT_EQ(taker.calls, 30);
  EXPECT_NEAR(a.GetTransform().Position().z, 1.0f, 1e-4f);
  a.applyRootMotion = false;
  engine.RunFrames(30);
  EXPECT_NEAR(a.GetTransform().Position().z, 1.0f, 1e-4f);
}

TEST_F(AnimatorTest, MoveReceiversJoiningOrLeavingAfterTheFirstUpdateAreSeen) {
  Animator& a = Make(kMotion);
  a.applyRootMotion = true;
  // Lets the animator update without a receiver first, so a lookup done once at the start would
  // miss the one added next.
  engine.RunFrames(2);
  MoveTaker& late = a.GetSceneObject().AddComponent<MoveTaker>();
  engine.RunFrames(3);
  EXPECT_EQ(late.calls, 3) << "a receiver added later takes over from the next update";
  // Still the distance of the first two frames, since the receiver has held the object in place
  // from then on.
  const float z = a.GetTransform().Position().z;
  a.GetScene().Destroy(late);
  engine.RunFrame();  // the destroy takes effect at the end of this frame
  engine.RunFrames(3);
  EXPECT_GT(a.GetTransform().Position().z, z) << "with the receiver gone the animator moves the object again";
}

// ---- bones -------------------------------------------------------------------------------

TEST_F(AnimatorTest, ARigGivesBonesAsChildTransforms) {
  Animator& a = Make(R"({"rig": "Standard", "layers": [{"name": "L", "states": [{"name": "S"}]}]})");
  ASSERT_TRUE(a.IsHuman());
  Transform* hand = a.GetBoneTransform(HumanBodyBones::RightHand);
  Transform* head = a.GetBoneTransform(HumanBodyBones::Head);
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(hand->GetSceneObject().Name(), "RightHand");
  // The bones hang below the animator's own object, so moving that object carries them along, as
  // the head shows further down.
  EXPECT_TRUE(hand->IsChildOf(a.GetTransform()));
  EXPECT_GT(hand->Position().x, 0.5f);
  EXPECT_NEAR(head->Position().y, 1.55f, 1e-4f);
  a.GetTransform().SetPosition(Vec3(10, 0, 0));
  EXPECT_NEAR(head->Position().x, 10.0f, 1e-4f);

  Animator& plain = Make(R"({"layers": [{"name": "L", "states": [{"name": "S"}]}]})", "Plain");
  EXPECT_FALSE(plain.IsHuman());
  EXPECT_EQ(plain.GetBoneTransform(HumanBodyBones::Head), nullptr);
  // A hips object the scene placed itself is used as the bone.
  SceneObject& hips = engine.GetScene().CreateSceneObject("Hips", &plain.GetSceneObject());
  // Placed at a height of its own, so that a rig build which reset or replaced the object would
  // show.
  hips.GetTransform().SetLocalPosition(Vec3(0, 2, 0));
  plain.BuildRig(HumanoidRig::Standard());
  EXPECT_EQ(plain.GetBoneTransform(HumanBodyBones::Hips), &hips.GetTransform());
  // The existing hips keep their height of 2, and the spine is created 0.1 above them as the rig's
  // offset says.
  EXPECT_NEAR(plain.GetBoneTransform(HumanBodyBones::Spine)->Position().y, 2.1f, 1e-4f);
}

}  // namespace
}  // namespace vigil
