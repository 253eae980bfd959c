#pragma once
// A headless street for the rope: ground, the real player (the add-on's controller and
// shooter input, the player's animator, free climb, head tracking), a rope of the chosen
// variant with its renderer, and the heads-up crosshair and amount display.
#include <memory>

#include <gtest/gtest.h>

#include "character/ax_draw_hide_shooter_weapons.h"
#include "character/ax_free_climb.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/package/package_fixture.h"
#include "platform/ui/canvas.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_grappling_rope_ui.h"
#include "traversal/rope/ax_screen_crosshair.h"
#include "traversal/rope/ax_spring_rope.h"
#include "traversal/rope/rope_setup.h"

namespace vigil::testing_rope {

using testing_package::PackageWorld;
using State = axGrapplingRope::GrapplingRopeStateType;

struct Counter {
  int count = 0;
  void Bind(Event<>& e) {
    e.AddListener([this] { ++count; });
  }
};

struct RopeOptions {
  bool hud = true;
  bool crosshair = true;
  bool display = true;
  bool drawHideWeapons = false;  // the shooter draw/hide component on the player
};

class RopeWorld {
 public:
  template <class Rope = axGrapplingRope>
  void Build(RopeOptions options = {}) {
    w.Ground();
    SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>();
    animator = &p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
    climb = &p.AddComponent<axFreeClimb>();
    if (options.drawHideWeapons) p.AddComponent<axDrawHideShooterWeapons>();
    rig = AddGrapplingRope<Rope>(p);
    rope = rig.rope;
    if (options.hud) {
      SceneObject& canvasObject = w.scene().CreateSceneObject("HUD");
      canvasObject.AddComponent<Canvas>();
      canvasObject.AddComponent<RectTransform>();
      hud = AddGrapplingRopeHud(canvasObject);
      if (!options.crosshair) w.scene().Destroy(hud.crosshair->GetSceneObject());
      if (!options.display) w.scene().Destroy(hud.display->GetSceneObject());
    }
    cc = dynamic_cast<axThirdPersonController*>(w.motor);
    input = dynamic_cast<axShooterMeleeInput*>(w.characterInput);
    w.engine.RunFrames(2);  // the set-up finishes at the end of the first frame
  }

  // Runs frames until the predicate holds or the time is up; true when it held.
  template <class F>
  bool RunUntil(F done, double seconds) {
    const double end = w.engine.GetTime().TimeSinceStart() + seconds;
    while (w.engine.GetTime().TimeSinceStart() < end) {
      if (done()) return true;
      w.engine.RunFrame();
    }
    return done();
  }

  // The camera's current ray, as the aim sees it.
  Vec3 CameraPosition() const { return w.camera->Position(); }
  Vec3 CameraForward() const { return w.camera->Forward(); }

  PackageWorld w;
  Animator* animator = nullptr;
  axFreeClimb* climb = nullptr;
  GrapplingRopeRig rig;
  GrapplingRopeHud hud;
  axGrapplingRope* rope = nullptr;
  axThirdPersonController* cc = nullptr;
  axShooterMeleeInput* input = nullptr;
};

}  // namespace vigil::testing_rope
