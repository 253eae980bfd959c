// The player's animator offers everything flight asks of it, and each move's clip carries the
// body the way its name says.
#include <string>

#include <gtest/gtest.h>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"

namespace vigil {
namespace {

// Searches layer by layer and returns the first match, so a name used in two layers resolves to
// the earlier one. The result is null when no layer has the state.
const AnimatorStateDef* FindState(const AnimatorController& c, const std::string& name) {
  for (const AnimatorLayerDef& layer : c.Layers())
    for (const AnimatorStateDef& s : layer.states)
      if (s.name == name) return &s;
  return nullptr;
}

TEST(FlightAnimatorData, StatesTagsParametersAndRootMotion) {
  const auto controller = AnimatorController::LoadAsset("player");
  ASSERT_NE(controller, nullptr);
  // Parameters are looked up by hash, and a negative index means the controller lacks one; the
  // streamed name tells which.
  for (const char* p : {"FlyingState", "IdleRandom", "IsGrounded", "InputHorizontal", "InputVertical",
                        "HorizontalInput", "VerticalInput", "RollingMagnitude"})
    EXPECT_GE(controller->FindParameter(Animator::StringToHash(p)), 0) << p;
  for (const char* s : {"Free Flying", "FlyingIdle_HandsOnWaist", "FlyingIdle_CrossArms", "FlyingIdle_HasWeapon"})
    EXPECT_NE(FindState(*controller, s), nullptr) << s;

  struct Move {
    const char* state;
    const char* tag;
    Vec3 way;  // in the body's frame
  };
  const Move moves[] = {
      {"FlyingEscape_F", "IsFlyingEscape", Vec3(0, 0, 1)},
      {"FlyingEscape_B", "IsFlyingEscape", Vec3(0, 0, -1)},
      {"FlyingEscape_R", "IsFlyingEscape", Vec3(1, 0, 0)},
      {"FlyingEscape_L", "IsFlyingEscape", Vec3(-1, 0, 0)},
      {"FlyingSprintRoll_L", "IsFlyingSprintRoll", Vec3(-1, 0, 0)},
      {"FlyingSprintRoll_R", "IsFlyingSprintRoll", Vec3(1, 0, 0)},
      {"FlyingSprintRoll_U", "IsFlyingSprintRoll", Vec3(0, 1, 0)},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.state);
    const AnimatorStateDef* s = FindState(*controller, m.state);
    // A missing state ends the whole test here, because the checks below dereference s; the moves
    // after it then go unchecked.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag, m.tag);
    EXPECT_FALSE(s->loop);  // a move ends, and with it the tag
    // Normalizing removes the clip's speed, so the dot product is the cosine of the angle to the
    // expected way. Above 0.9 allows roughly 25 degrees of drift: for an upward roll, (0, 4, 1)
    // gives 0.97 and passes, (0, 2, 1) gives 0.89 and fails.
    const Vec3 v = math::Normalize(s->rootMotion.velocity);
    EXPECT_GT(math::Dot(v, m.way), 0.9f);
  }
}

}  // namespace
}  // namespace vigil
