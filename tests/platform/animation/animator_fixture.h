/*
 * Gives animation tests an engine stepped by a simulated clock, so a run of frames covers the same
 * time on any machine. Controller() parses the text and flags a failed load, and Make() puts an
 * Animator using it on a new object in the engine's scene.
 */
#pragma once
// A headless engine at 60 frames per second and animators built from JSON text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/animation/animator.h"
#include "platform/core/core.h"

namespace vigil::test {

class AnimatorFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;

  AnimatorFixture() { engine.SetClock(std::make_unique<SimulatedClock>(kFrame)); }

  static std::shared_ptr<const AnimatorController> Controller(std::string_view json) {
    auto c = AnimatorController::LoadFromJson(json, "test");
    EXPECT_NE(c, nullptr) << "test controller failed to load";
    return c;
  }
  Animator& Make(std::string_view json, const std::string& name = "Hero") {
    SceneObject& go = engine.GetScene().CreateSceneObject(name);
    return go.AddComponent<Animator>(Controller(json));
  }
  // Returns the first of the given names that matches the layer's current state, or "?" when none
  // does.
  std::string CurrentName(const Animator& a, int layer, std::initializer_list<const char*> names) const {
    for (const char* n : names)
      if (a.GetCurrentAnimatorStateInfo(layer).IsName(n)) return n;
    return "?";
  }

  Engine engine;
};

}  // namespace vigil::test
