// The scene-free playback: driven directly, with no engine, scene or component, its hooks
// recorded as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animation/animator_runtime.h"

namespace vigil {
namespace {

// Checks the animator's playback core by logging the calls it makes to its hooks as text and
// comparing them update by update. The fixture loads a controller from JSON, and Step runs one
// update and returns just the lines of that update, so the tests pin both which hooks fire and
// their order. The log and the runtime refer to each other: the runtime takes the log at
// construction, and the log looks state names up through a pointer that the fixture fills in
// afterwards.
class HookLog : public AnimatorRuntimeHooks {
 public:
  explicit HookLog(const AnimatorRuntime*& runtime) : runtime_(runtime) {}
  std::vector<std::string> lines;

  void OnStateHook(AnimatorStateHook hook, int layer, const AnimatorPlaying& p) override {
    const char* verb = hook == AnimatorStateHook::Enter  ? "enter "
                       : hook == AnimatorStateHook::Exit ? "exit "
                                                         : "update ";
    lines.push_back(verb + Name(layer, p));
  }
  void OnAnimationEvent(int, const AnimatorPlaying&, const AnimatorStateDef& s, const AnimationEventDef& e) override {
    lines.push_back("event " + e.function + " of " + s.name);
  }
  std::string Describe() const override { return "Runtime under test"; }

 private:
  std::string Name(int layer, const AnimatorPlaying& p) const {
    return runtime_->Controller()
        ->Layers()[static_cast<std::size_t>(layer)]
        .states[static_cast<std::size_t>(p.state)]
        .name;
  }
  // A reference to the fixture's pointer, not a copy of it: the pointer is still null when the log
  // is built.
  const AnimatorRuntime*& runtime_;
};

class AnimatorRuntimeTest : public ::testing::Test {
 protected:
  // Member order matters: self exists before hooks binds to it, and hooks before runtime takes its
  // address. On destruction the runtime goes first, while its hooks still exist.
  AnimatorRuntimeTest() : hooks(self), runtime(&hooks) { self = &runtime; }

  void Load(const char* json) {
    auto c = AnimatorController::LoadFromJson(json, "test");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(runtime.SetController(c));
  }
  // Hooks of one update, and only those.
  std::vector<std::string> Step(double dt) {
    // Lines recorded between two steps are dropped too, so a hook fired directly by CrossFade
    // would not show up in the result.
    hooks.lines.clear();
    EXPECT_TRUE(runtime.Update(dt));
    return hooks.lines;
  }
  // Looks at layer 0 only. During a blend the match is the state being left, not the one being
  // blended to.
  std::string Current() const {
    const auto& states = runtime.Controller()->Layers()[0].states;
    for (const auto& s : states)
      if (runtime.GetCurrentAnimatorStateInfo(0).shortNameHash == s.nameHash) return s.name;
    return "?";
  }

  const AnimatorRuntime* self = nullptr;
  HookLog hooks;
  AnimatorRuntime runtime;
};

constexpr const char* kThree = R"({"layers": [{"name": "L", "states": [
    {"name": "A", "loop": true}, {"name": "B", "loop": true}, {"name": "C", "loop": true}]}]})";

TEST_F(AnimatorRuntimeTest, RunsWithoutAnySceneAndReportsEveryHook) {
  Load(kThree);
  EXPECT_EQ(Step(0.1), (std::vector<std::string>{"enter A", "update A"}));
  runtime.CrossFade(AnimatorStringToHash("B"), "B", -1, 0.2f, 0.0f, true, "CrossFadeInFixedTime");
  // The 0.2 s blend takes two steps of 0.1 s: the first enters B and updates both states, the
  // second completes the blend, so A exits without another update.
  EXPECT_EQ(Step(0.1), (std::vector<std::string>{"enter B", "update A", "update B"}));
  EXPECT_EQ(Step(0.1), (std::vector<std::string>{"exit A", "update B"}));
  EXPECT_EQ(Current(), "B");
}

TEST_F(AnimatorRuntimeTest, AnInterruptedCrossFadeExitsTheStateItLeaves) {
  Load(kThree);
  Step(0.1);
  runtime.CrossFade(AnimatorStringToHash("B"), "B", -1, 1.0f, 0.0f, true, "CrossFadeInFixedTime");
  Step(0.1);
  runtime.CrossFade(AnimatorStringToHash("C"), "C", -1, 0.5f, 0.0f, true, "CrossFadeInFixedTime");
  // A was the source: it stops playing now and must hear so; B carries on as the source.
  EXPECT_EQ(Step(0.1), (std::vector<std::string>{"exit A", "enter C", "update B", "update C"}));
  EXPECT_EQ(Current(), "B");
  EXPECT_TRUE(runtime.IsInTransition(0));
}

TEST_F(AnimatorRuntimeTest, ABlendWhoseEndFallsWithinFloatRoundingEnds) {
  // Fifteen float frames of 1/60 s sum to a hair under 0.25 s; the blend still ends on the
  // fifteenth, not the sixteenth.
  Load(kThree);
  Step(1.0f / 60.0f);
  runtime.CrossFade(AnimatorStringToHash("B"), "B", -1, 0.25f, 0.0f, true, "CrossFadeInFixedTime");
  double sum = 0.0;
  for (int frame = 1; frame <= 15; ++frame) {
    const float dt = 1.0f / 60.0f;
    // Fifteen of these add up to about 0.24999975 s, so a plain test for elapsed >= 0.25 would
    // still be blending on frame 15.
    sum += static_cast<double>(dt * 0.999999f);
    Step(static_cast<double>(dt * 0.999999f));
    ASSERT_EQ(runtime.IsInTransition(0), frame < 15) << "frame " << frame << ", sum " << sum;
  }
  EXPECT_LT(sum, 0.25) << "the case needs a sum just short of the duration";
  EXPECT_EQ(Current(), "B");
}

TEST_F(AnimatorRuntimeTest, TimedEventsAndParametersNeedNoComponent) {
  Load(R"({"parameters": [{"name": "Go", "type": "Trigger"}], "layers": [{"name": "L", "states": [
      {"name": "A", "loop": true, "events": [{"time": 0.5, "function": "Ping"}],
       "transitions": [{"to": "B", "conditions": [{"parameter": "Go", "mode": "If"}], "duration": 0}]},
      {"name": "B", "loop": true}]}]})");
  EXPECT_EQ(Step(0.4), (std::vector<std::string>{"enter A", "update A"}));
  // Time goes from 0.4 to 0.6 and so crosses the event at 0.5. The event is delivered before the
  // update hook.
  EXPECT_EQ(Step(0.2), (std::vector<std::string>{"event Ping of A", "update A"}));
  runtime.SetTrigger(AnimatorStringToHash("Go"));
  EXPECT_TRUE(runtime.GetBool(AnimatorStringToHash("Go")));
  EXPECT_EQ(Step(0.1), (std::vector<std::string>{"exit A", "enter B", "update B"}));
  EXPECT_FALSE(runtime.GetBool(AnimatorStringToHash("Go"))) << "the transition consumed the trigger";
}

}  // namespace
}  // namespace vigil
