// The player's controller asset: it loads, offers the vocabulary the character code relies
// on, and its rope throw calls ThrowRope and then ReadyToGrappleRope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animator_fixture.h"
#include "platform/core/log.h"

namespace vigil {
namespace {

// Holds the player's controller asset to what the game expects of it, so that an edit to the asset
// that drops or renames something fails here. The fixture loads the asset for each test, and two
// tests only read the loaded definition. The other two put an Animator on a scene object, write
// parameters or start cross-fades, let the engine run for a set time and then read the current
// state. Movement is checked on layer 0, while layer 1 has to be back in "Empty" once a rope throw
// is over.
class PlayerControllerTest : public test::AnimatorFixture {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so tests can use controller
  // without a null check. The capture is local and covers the load alone.
  void SetUp() override {
    LogCapture log;
    controller = AnimatorController::LoadAsset("player");
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(log.errors().empty());
  }
  std::shared_ptr<const AnimatorController> controller;
};

TEST_F(PlayerControllerTest, OffersTheParametersTheCharacterCodeWrites) {
  struct Param {
    const char* name;
    AnimatorParameterType type;
  };
  using T = AnimatorParameterType;
  // HorizontalInput and InputHorizontal are separate parameters, as are the vertical pair. Both
  // spellings have to stay.
  const Param params[] = {
      {"GrapplingRopeState", T::Int}, {"FlyingState", T::Int},
      {"IdleRandom", T::Int},         {"MoveSet_ID", T::Int},
      {"IsCrouching", T::Bool},       {"IsFreeClimb", T::Bool},
      {"IsGrounded", T::Bool},        {"IsSprinting", T::Bool},
      {"IsSliding", T::Bool},         {"IgnoreFalling", T::Bool},
      {"IsAiming", T::Bool},          {"CanAim", T::Bool},
      {"HorizontalInput", T::Float},  {"VerticalInput", T::Float},
      {"InputHorizontal", T::Float},  {"InputVertical", T::Float},
      {"InputMagnitude", T::Float},   {"GroundDistance", T::Float},
      {"AnimationSpeed", T::Float},   {"HorizontalVelocity", T::Float},
      {"RollingMagnitude", T::Float},
  };
  for (const auto& p : params) {
    const int i = controller->FindParameter(Animator::StringToHash(p.name));
    // Fatal on purpose: -1 cast to size_t below would index far past the end of the list.
    ASSERT_GE(i, 0) << p.name;
    EXPECT_EQ(controller->Parameters()[static_cast<std::size_t>(i)].type, p.type) << p.name;
  }
  // A new character has to start out grounded. The locomotion test relies on it, expecting "Idle"
  // before anything has been written.
  EXPECT_TRUE(
      controller
          ->Parameters()[static_cast<std::size_t>(controller->FindParameter(Animator::StringToHash("IsGrounded")))]
          .defaultBool);
}

TEST_F(PlayerControllerTest, OffersTheStatesAndTagsTheAbilitiesCrossFadeToAndQuery) {
  struct StateTag {
    const char* state;
    const char* tag;  // nullptr: any
  };
  const StateTag states[] = {
      {"Idle", nullptr},
      {"Walk", nullptr},
      {"Run", nullptr},
      {"Sprint", nullptr},
      {"Jump", nullptr},
      {"Fall", nullptr},
      {"Land", nullptr},
      {"CrouchIdle", "Crouch"},
      {"GrapplingRopeMove", nullptr},
      {"GrapplingRopeAim", nullptr},
      {"GrapplingRopeThrow", nullptr},
      {"Free Flying", nullptr},
      {"FlyingIdle_HandsOnWaist", nullptr},
      {"FlyingIdle_CrossArms", nullptr},
      {"FlyingIdle_HasWeapon", nullptr},
      {"FlyingEscape_F", "IsFlyingEscape"},
      {"FlyingEscape_B", "IsFlyingEscape"},
      {"FlyingEscape_R", "IsFlyingEscape"},
      {"FlyingEscape_L", "IsFlyingEscape"},
      {"FlyingSprintRoll_L", "IsFlyingSprintRoll"},
      {"FlyingSprintRoll_R", "IsFlyingSprintRoll"},
      {"FlyingSprintRoll_U", "IsFlyingSprintRoll"},
  };
  for (const auto& s : states) {
    bool found = false;
    // A state may sit on any layer. The search ends at the first layer that has it, and the tag is
    // compared there.
    for (int l = 0; l < static_cast<int>(controller->Layers().size()) && !found; ++l) {
      const int i = controller->FindState(l, Animator::StringToHash(s.state));
      if (i < 0) continue;
      found = true;
      if (s.tag) {
        EXPECT_EQ(controller->Layers()[static_cast<std::size_t>(l)].states[static_cast<std::size_t>(i)].tag, s.tag)
            << s.state;
      }
    }
    EXPECT_TRUE(found) << s.state;
  }
  // Escapes and rolls move by root motion.
  const auto& base = controller->Layers()[0];
  const auto& escape =
      base.states[static_cast<std::size_t>(controller->FindState(0, Animator::StringToHash("FlyingEscape_F")))];
  // Only the sign is checked, so the speed can be tuned in the asset without touching this test.
  EXPECT_GT(escape.rootMotion.velocity.z, 0.0f);
}

TEST_F(PlayerControllerTest, RopeThrowCallsThrowRopeThenReadyToGrappleRope) {
  SceneObject& player = engine.GetScene().CreateSceneObject("Player");
  Animator& a = player.AddComponent<Animator>(controller);
  ASSERT_NE(a.GetBoneTransform(HumanBodyBones::RightHand), nullptr);
  // An empty component that serves as the owner named in the event registrations.
  struct Rope : Component {};
  Rope& rope = player.AddComponent<Rope>();
  std::vector<std::string> calls;
  // The callbacks hold calls and the animator by reference, so no frame may run once this test's
  // locals are gone.
  a.RegisterEvent("ThrowRope", rope, [&] { calls.push_back("ThrowRope"); });
  a.RegisterEvent("ReadyToGrappleRope", rope, [&] {
    calls.push_back("ReadyToGrappleRope");
    // Parameter and cross-fade are changed from inside an event callback, so the animator has to
    // cope with being redirected while it is delivering events.
    a.SetInteger("GrapplingRopeState", 3);  // what the rope does: the pull starts
    a.CrossFadeInFixedTime("GrapplingRopeMove", 0.1f);
  });
  // A few frames let the controller settle in its starting state before the throw is requested.
  engine.RunFrames(5);
  a.SetInteger("GrapplingRopeState", 2);
  engine.RunFor(2.0);
  // Comparing the whole list also proves that neither event fired twice during the two seconds.
  EXPECT_EQ(calls, (std::vector<std::string>{"ThrowRope", "ReadyToGrappleRope"}));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("GrapplingRopeMove"));
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(1).IsName("Empty"));
  // No cross-fade is called this time: the controller's own transitions must lead back to "Idle"
  // within a second.
  a.SetInteger("GrapplingRopeState", 0);  // finished
  engine.RunFor(1.0);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(PlayerControllerTest, LocomotionFollowsInputAndGround) {
  Animator& a = engine.GetScene().CreateSceneObject("Player").AddComponent<Animator>(controller);
  struct Step {
    std::function<void()> set;
    const char* expected;
  };
  // The steps build on each other, since parameters keep their values. "Sprint" is reached with
  // InputMagnitude still at 1 from the step before.
  const Step steps[] = {
      {[] {}, "Idle"},
      {[&] { a.SetFloat("InputMagnitude", 0.3f); }, "Walk"},
      {[&] { a.SetFloat("InputMagnitude", 1.0f); }, "Run"},
      {[&] { a.SetBool("IsSprinting", true); }, "Sprint"},
      {[&] { a.SetBool("IsGrounded", false); }, "Fall"},
      {[&] {
         // All three are undone together. With InputMagnitude left at 1, the character would be
         // expected to run, as in the third step.
         a.SetBool("IsGrounded", true);
         a.SetBool("IsSprinting", false);
         a.SetFloat("InputMagnitude", 0.0f);
       },
       "Idle"},
      {[&] {
         // After 1.5 seconds the jump has already passed into "Fall", so "Jump" itself is not
         // observed here.
         a.SetTrigger("Jump");
         a.SetBool("IsGrounded", false);
       },
       "Fall"},
      {[&] {
         a.SetInteger("FlyingState", 1);
         a.CrossFadeInFixedTime("Free Flying", 0.25f);
       },
       "Free Flying"},
      {[&] { a.CrossFadeInFixedTime("FlyingEscape_L", 0.25f); }, "Free Flying"},  // escape plays out
      {[&] {
         // IsGrounded has been false since the jump step, so it has to be set again for the
         // landing.
         a.SetInteger("FlyingState", 0);
         a.SetBool("IsGrounded", true);
       },
       "Idle"},  // fall, land, idle
  };
  for (const auto& s : steps) {
    s.set();
    // The wait must cover the longest chain of transitions, which is falling, landing and
    // returning to idle in the last step.
    engine.RunFor(1.5);
    EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsName(s.expected))
        << "expected " << s.expected << ", normalised time " << a.GetCurrentAnimatorStateInfo(0).normalizedTime;
  }
}

}  // namespace
}  // namespace vigil
