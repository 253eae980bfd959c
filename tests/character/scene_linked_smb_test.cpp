// The fine-grained callbacks of scene-linked state behaviours, frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/scene_linked_smb.h"
#include "platform/core/core.h"

namespace vigil {
namespace {

class Host : public Component {};
class OtherHost : public Component {};

// Records each fine-grained callback once, checking that the plain overload is followed at
// once by the one with the controller, with the same state information.
class Probe : public SceneLinkedSMB<Host> {
 public:
  // Several probes may share one starts list, which then shows the order among them. The list is
  // not owned and must outlive the probe; null means OnStart goes unrecorded.
  explicit Probe(std::string name, std::vector<std::string>* starts = nullptr)
      : name_(std::move(name)), starts_(starts) {}
  std::vector<std::string> calls;
  Host* Linked() const { return behaviour.Get(); }

  void OnStart(Animator&) override {
    if (starts_) starts_->push_back(name_);
  }
// Overrides both overloads of a hook and passes on its name through #Hook, so the recorded text
// always matches the overridden function.
#define VIGIL_PROBE(Hook)                                                                       \
  void Hook(Animator&, const AnimatorStateInfo& s, int) override { Plain(#Hook, s); }           \
  void Hook(Animator&, const AnimatorStateInfo& s, int, AnimatorControllerPlayable&) override { \
    WithController(#Hook, s);                                                                   \
  }
  VIGIL_PROBE(OnSLStateEnter)
  VIGIL_PROBE(OnSLTransitionToStateUpdate)
  VIGIL_PROBE(OnSLStatePostEnter)
  VIGIL_PROBE(OnSLStateNoTransitionUpdate)
  VIGIL_PROBE(OnSLStatePreExit)
  VIGIL_PROBE(OnSLTransitionFromStateUpdate)
  VIGIL_PROBE(OnSLStateExit)
#undef VIGIL_PROBE

 private:
  // First half of a pair: remembers the hook and its time for WithController to compare. A name
  // still pending here means the previous pair was never completed.
  void Plain(const char* hook, const AnimatorStateInfo& s) {
    EXPECT_TRUE(pending_.empty()) << pending_ << " came without its controller overload";
    pending_ = hook;
    pendingTime_ = s.normalizedTime;
  }
  // Second half of a pair: checks hook and time against what Plain stored, frees the slot and only
  // then records the call, so each pair counts once.
  void WithController(const char* hook, const AnimatorStateInfo& s) {
    EXPECT_EQ(pending_, hook) << "the controller overload must follow its plain overload";
    EXPECT_EQ(pendingTime_, s.normalizedTime);
    pending_.clear();
    // Short names: OnSLStatePostEnter -> PostEnter.
    std::string n = hook;
    // The bare "OnSL" comes last because it begins every hook name and would win over the longer
    // prefixes. OnSLTransitionToStateUpdate becomes ToStateUpdate, while
    // OnSLStateNoTransitionUpdate loses only "OnSLState".
    for (const char* prefix : {"OnSLState", "OnSLTransition", "OnSL"})
      if (n.rfind(prefix, 0) == 0) {
        n = n.substr(std::string(prefix).size());
        break;
      }
    calls.push_back(n);
  }
  std::string name_;
  std::vector<std::string>* starts_;
  // The plain callback still waiting for its controller overload; empty between pairs.
  std::string pending_;
  float pendingTime_ = 0.0f;
};

class OtherProbe : public SceneLinkedSMB<OtherHost> {
 public:
  int starts = 0;
  void OnStart(Animator&) override { ++starts; }
};

using Frames = std::vector<std::vector<std::string>>;

class SceneLinkedSMBTest : public ::testing::Test {
 protected:
  SceneLinkedSMBTest() {
    // A fixed step makes the frame counts exact: the 0.05 s transitions below take three frames of
    // 1/60 s.
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    SceneObject& go = engine.GetScene().CreateSceneObject("Hero");
    animator = &go.AddComponent<Animator>(AnimatorController::LoadFromJson(R"({
      "parameters": [{"name": "ToB", "type": "Trigger"}, {"name": "ToC", "type": "Trigger"}],
      "layers": [{"name": "Base Layer", "states": [
        {"name": "A", "loop": true, "transitions": [{"to": "B", "duration": 0.05, "conditions": [{"parameter": "ToB", "mode": "If"}]}]},
        {"name": "B", "loop": true, "transitions": [{"to": "C", "duration": 0.05, "conditions": [{"parameter": "ToC", "mode": "If"}]}]},
        {"name": "C", "loop": true}]}]})",
                                                                           "smb"));
    host = &go.AddComponent<Host>();
    // The probe sits on B and is not linked to the host here; the callback tests never call
    // Initialise, so they show that the hooks run without a link.
    probe = animator->AddBehaviour<Probe>("B", "B");
  }
  // Runs n frames and returns what the probe heard in each.
  Frames Run(int n) {
    // The probe is cleared before each frame, so every inner list belongs to one frame and an
    // empty list means it heard nothing.
    Frames out;
    for (int i = 0; i < n; ++i) {
      probe->calls.clear();
      engine.RunFrame();
      out.push_back(probe->calls);
    }
    return out;
  }
  // Joins the frames into one list, for tests where the order matters but not the frame.
  static std::vector<std::string> Flat(const Frames& frames) {
    std::vector<std::string> all;
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
  }

  Engine engine;
  Animator* animator = nullptr;
  Host* host = nullptr;
  Probe* probe = nullptr;
};

TEST_F(SceneLinkedSMBTest, AStateEnteredAndLeftThroughTransitions) {
  Frames frames = Run(1);
  // A trigger set between frames takes effect in the next one, so Enter is expected at index 1 of
  // the twelve frames, after the single quiet one.
  animator->SetTrigger("ToB");
  Frames more = Run(6);
  frames.insert(frames.end(), more.begin(), more.end());
  animator->SetTrigger("ToC");
  more = Run(5);
  frames.insert(frames.end(), more.begin(), more.end());
  EXPECT_EQ(frames, (Frames{
                        {},                          // A
                        {"Enter", "ToStateUpdate"},  // A -> B starts
                        {"ToStateUpdate"},
                        {"ToStateUpdate"},
                        {"PostEnter"},  // the blend ended this frame
                        {"NoTransitionUpdate"},
                        {"NoTransitionUpdate"},
                        {"PreExit", "FromStateUpdate"},  // B -> C starts
                        {"FromStateUpdate"},
                        {"FromStateUpdate"},
                        {"Exit"},
                        {},
                    }));
}

TEST_F(SceneLinkedSMBTest, AnInstantSwitchEntersThenPostEntersThenRunsWithoutTransition) {
  Run(2);
  // Play switches without a blend, so there is no ToStateUpdate and both entry callbacks fall in
  // the same frame.
  animator->Play("B");
  EXPECT_EQ(Run(3), (Frames{{"Enter", "PostEnter"}, {"NoTransitionUpdate"}, {"NoTransitionUpdate"}}));
}

TEST_F(SceneLinkedSMBTest, ATransitionToItselfIsBothToAndFrom) {
  Run(1);
  animator->Play("B");
  Run(3);
  animator->CrossFadeInFixedTime("B", 0.05f);
  // The first frame enters a second playing copy of B; both copies then report both sides
  // until the three-frame blend ends and the old copy exits.
  const std::vector<std::string> both = {"ToStateUpdate", "FromStateUpdate", "ToStateUpdate", "FromStateUpdate"};
  std::vector<std::string> first = {"Enter"};
  first.insert(first.end(), both.begin(), both.end());
  // Two copies times two sides give the four calls in "both". When the blend ends, the old copy's
  // Exit comes before the new copy's PostEnter.
  EXPECT_EQ(Run(4), (Frames{first, both, {"Exit", "PostEnter"}, {"NoTransitionUpdate"}}));
}

TEST_F(SceneLinkedSMBTest, LeavingBeforeAnyFrameOfItsOwnSkipsPostEnterNoTransitionAndPreExit) {
  Run(1);
  animator->SetTrigger("ToB");
  animator->SetTrigger("ToC");  // waits for the A -> B blend, then starts at once
  // B always has a blend running, first the one in and then the one out, three frames each. The
  // callbacks that need a frame or a start free of the incoming blend therefore never come.
  const std::vector<std::string> all = Flat(Run(10));
  EXPECT_EQ(all, (std::vector<std::string>{"Enter", "ToStateUpdate", "ToStateUpdate", "ToStateUpdate",
                                           "FromStateUpdate", "FromStateUpdate", "FromStateUpdate", "Exit"}));
}

TEST_F(SceneLinkedSMBTest, NothingUpdatesWhileTheAnimatorsObjectIsInactiveItself) {
  Run(1);
  animator->Play("B");
  Run(2);
  animator->GetSceneObject().SetActive(false);
  probe->calls.clear();
  // Advancing the animator directly, not through an engine frame, checks that the animator itself
  // refuses to update while its object is inactive.
  animator->Advance(1.0f / 60.0f);
  EXPECT_TRUE(probe->calls.empty());
  animator->GetSceneObject().SetActive(true);
  // B simply carries on after the pause: there is no second Enter or PostEnter.
  EXPECT_EQ(Run(1), (Frames{{"NoTransitionUpdate"}}));
}

TEST_F(SceneLinkedSMBTest, InitialiseLinksEveryBehaviourOfItsTypeInTheAnimatorsOrder) {
  std::vector<std::string> starts;
  // Attached out of state order: C, then A, then a second one on A.
  Probe* c = animator->AddBehaviour<Probe>("C", "C", &starts);
  Probe* a1 = animator->AddBehaviour<Probe>("A", "A1", &starts);
  Probe* a2 = animator->AddBehaviour<Probe>("A", "A2", &starts);
  OtherProbe* other = animator->AddBehaviour<OtherProbe>("B");
  SceneLinkedSMB<Host>::Initialise(*animator, host);
  // The order follows the states in the controller and, within one state, the order of attachment;
  // C was attached first yet starts last.
  EXPECT_EQ(starts, (std::vector<std::string>{"A1", "A2", "C"}));  // B's probe has no start list
  for (Probe* p : {probe, c, a1, a2}) EXPECT_EQ(p->Linked(), host);
  // This behaviour sits on the same animator but is written for OtherHost, so initialising for
  // Host passes it over.
  EXPECT_EQ(other->starts, 0);
  SceneLinkedSMB<Host>::Initialise(*animator, host);
  // Three starts per call: a repeated Initialise is not ignored, so an OnStart must bear running
  // more than once.
  EXPECT_EQ(starts.size(), 6u);  // each OnStart again

  // The link is a handle: it reads empty once the component is gone.
  animator->GetSceneObject().GetComponent<Host>()->Destroy(*host);
  engine.RunFrame();
  EXPECT_EQ(probe->Linked(), nullptr);
}

TEST_F(SceneLinkedSMBTest, InitialiseWithoutBehavioursOfTheTypeDoesNothing) {
  SceneObject& go = engine.GetScene().CreateSceneObject("Plain");
  Animator& plain = go.AddComponent<Animator>(
      AnimatorController::LoadFromJson(R"({"layers": [{"name": "L", "states": [{"name": "S"}]}]})", "plain"));
  OtherProbe* other = plain.AddBehaviour<OtherProbe>("S");
  OtherHost& otherHost = go.AddComponent<OtherHost>();
  // The only behaviour here is for OtherHost, so this call finds nothing to link or start; the
  // matching call below does.
  SceneLinkedSMB<Host>::Initialise(plain, host);
  EXPECT_EQ(other->starts, 0);
  SceneLinkedSMB<OtherHost>::Initialise(plain, &otherHost);
  EXPECT_EQ(other->starts, 1);
}

}  // namespace
}  // namespace vigil
