#pragma once
// A headless street for flight: ground, a wall, the real player (the add-on's controller and
// shooter input, the player animator, a ragdoll, a stand-in rope) with a flying ability, and a
// wind emitter carrying the four flight effects.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "character/ax_grappling_rope_base.h"
#include "character/ax_shooter_melee_input.h"
#include "character/ax_third_person_controller.h"
#include "character/ax_time.h"
#include "character/test_rope.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/package/package_fixture.h"
#include "platform/package/ragdoll.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/forces/ax_wind_force.h"

namespace vigil::testing_flight {

using testing_package::PackageWorld;

using test::TestRope;

// Counts how often each scene event of the ability fired, and in which order.
struct EventLog {
  std::vector<std::string> order;
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : order) n += e == name ? 1 : 0;
    return n;
  }
};

template <class Flying = axFreeFlyingBasic>
class FlightWorld {
 public:
  struct Options {
    bool withWind = true;
    bool withRope = true;
    bool withRagdoll = true;
    bool subInput = false;
    Vec3 start{0.0f, 0.0f, 0.0f};
  };

  explicit FlightWorld(Options options = {}) {
    axTime::Bind(&w.engine.GetTime());
    w.Ground();
    SceneObject& p = w.Player<axThirdPersonController, axShooterMeleeInput>(options.start);
    p.AddComponent<Animator>(AnimatorController::LoadAsset("player"));
    if (options.withRagdoll) ragdoll = &p.AddComponent<Ragdoll>();
    if (options.withRope) rope = &p.AddComponent<TestRope>();
    fly = &p.AddComponent<Flying>();
    fly->useSubInput = options.subInput;
    if (options.withWind) {
      SceneObject& go = w.scene().CreateSceneObject("Wind");
      go.GetTransform().SetPosition(Vec3(30.0f, 0.0f, 30.0f));
      wind = &go.AddComponent<axWindForce>();
      for (const char* name : {"OnGroundVfx", "OnAirVfx", "LeftVfx", "RightVfx", "Parachute", "Jet"})
        fx.push_back(&w.scene().CreateSceneObject(name, &go));
      wind->onGroundVfx = fx[0];
      wind->onAirVfx = fx[1];
      wind->LeftVfx = fx[2];
      wind->RightVfx = fx[3];
      wind->Parachute = fx[4];
      wind->Jet = fx[5];
      // As a level sets them: trails and jet hidden, parachute shown.
      fx[2]->SetActive(false);
      fx[3]->SetActive(false);
      fx[5]->SetActive(false);
    }
    const auto record = [this](Event<>& e, std::string name) {
      e.AddListener([this, name] { events.order.push_back(name); });
    };
    record(fly->OnStartActionOnGround, "OnStartActionOnGround");
    record(fly->OnStartActionOnAir, "OnStartActionOnAir");
    record(fly->OnFinishAction, "OnFinishAction");
    record(fly->OnStartSprinting, "OnStartSprinting");
    record(fly->OnFinishSprinting, "OnFinishSprinting");
    record(fly->OnStartLanding, "OnStartLanding");
    record(fly->OnFinishLanding, "OnFinishLanding");
    record(fly->OnStartEscape, "OnStartEscape");
    record(fly->OnFinshEscape, "OnFinshEscape");
    record(fly->OnStartSprintRoll, "OnStartSprintRoll");
    record(fly->OnFinshSprintRoll, "OnFinshSprintRoll");
    // Runs before the ability's handler each frame (added first), so a test can pin motor
    // readings such as the ground distance exactly as the ability will read them.
    w.characterInput->onUpdate.AddListener([this] {
      if (beforeFlightFrame) beforeFlightFrame();
    });
    w.Run(0.1);
    cc = dynamic_cast<axThirdPersonController*>(w.motor);
    animator = p.GetComponent<Animator>();
  }
  ~FlightWorld() { axTime::Bind(nullptr); }

  // A wall on the default layer: a box given by its centre and size.
  SceneObject& Wall(Vec3 center, Vec3 size) { return w.Box("Wall", center, size); }

  void Tap(const std::string& key) { w.Play("0 tap " + key); }
  void Hold(const std::string& key) { w.Play("0 down " + key); }
  void Release(const std::string& key) { w.Play("0 up " + key); }
  void Frame(int n = 1) { w.engine.RunFrames(n); }
  // Runs frames until the condition holds (at most `seconds`); true when it did.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const double end = w.engine.GetTime().TimeSinceStart() + seconds;
    while (!done()) {
      if (w.engine.GetTime().TimeSinceStart() > end) return false;
      w.engine.RunFrame();
    }
    return true;
  }
  // Runs frames until at least one more physics step has run.
  void NextPhysicsStep() {
    const auto steps = w.engine.PhysicsStepCount();
    while (w.engine.PhysicsStepCount() == steps) w.engine.RunFrame();
  }
  // Puts the player somewhere and lets one physics step measure the ground there.
  void MoveTo(Vec3 position) {
    w.Teleport(position);
    NextPhysicsStep();
  }
  // Takes off with the single-input press and lets the frame run.
  void TakeOff() {
    Tap("Z");
    Frame();
  }
  // Faces a heading at once: body, transform and the camera behind it.
  void Face(float headingDegrees, float pitchDegrees = 0.0f) {
    const Quat q = math::Euler(0.0f, headingDegrees, 0.0f);
    w.player->GetTransform().SetRotation(q);
    w.player->GetComponent<Rigidbody>()->SetRotation(q);
    w.camera->mouseX = headingDegrees;
    w.camera->mouseY = pitchDegrees;
    w.camera->CameraMovement(0.02f);
  }
  Rigidbody& Body() const { return *w.player->GetComponent<Rigidbody>(); }
  CapsuleCollider& Capsule() const { return *w.player->GetComponent<CapsuleCollider>(); }

  PackageWorld w;
  Flying* fly = nullptr;
  axThirdPersonController* cc = nullptr;
  Animator* animator = nullptr;
  Ragdoll* ragdoll = nullptr;
  TestRope* rope = nullptr;
  axWindForce* wind = nullptr;
  std::vector<SceneObject*> fx;  // ground, air, left, right, parachute, jet
  EventLog events;
  std::function<void()> beforeFlightFrame;
};

}  // namespace vigil::testing_flight
