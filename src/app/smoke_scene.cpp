#include "app/smoke_scene.h"

#include <string>

#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/ui.h"

namespace vigil::app {
namespace {

// Spins its object, counts physics steps, and reports through a routine and a delayed call.
class Spinner : public Component {
 public:
  float degreesPerSecond = 90.0f;
  int steps = 0;
  void Start() override {
    StartRoutine(Report());
    Invoke("Halfway", 0.5, [] { Log::Message("Smoke: delayed call after 0.5 s"); });
  }
  void FixedUpdate() override { ++steps; }
  void Update() override { GetTransform().Rotate({0.0f, degreesPerSecond * GetTime().DeltaTime(), 0.0f}); }

 private:
  Routine Report() {
    co_await WaitForSeconds(1.0);
    Log::Message("Smoke: routine resumed after 1 s, " + std::to_string(steps) + " physics steps, yaw " +
                 std::to_string(static_cast<int>(GetTransform().EulerAngles().y + 0.5f)));
  }
};

// Counts how often the smoke scene ran, in the stored settings, to show they persist.
class RunCounter : public Component {
 public:
  void Awake() override {
    if (auto* s = GetEngine().GetSystem<StoredSettings>()) {
      int runs = s->GetInt("SmokeRuns") + 1;
      s->SetInt("SmokeRuns", runs);
      Log::Message("Smoke: run " + std::to_string(runs) + " on this data folder");
    }
  }
};

// Says when the window's keyboard reaches the game (the window test presses T).
class KeyProbe : public Component {
 public:
  void Update() override {
    if (auto* input = GetEngine().GetSystem<InputSystem>(); input && input->GetKeyDown(KeyCode::T))
      Log::Message("Smoke: key T pressed");
  }
};

// A "Quit" button in the middle of the screen: a click from the mouse (or a finger) ends the run.
void AddQuitButton(Scene& scene) {
  SceneObject& ui = scene.CreateSceneObject("SmokeUi");
  ui.AddComponent<Canvas>();
  ui.AddComponent<CanvasScaler>().referenceResolution = Vec2(1280.0f, 720.0f);
  SceneObject& quit = scene.CreateSceneObject("Quit", &ui);
  quit.AddComponent<RectTransform>().sizeDelta = Vec2(240.0f, 100.0f);
  quit.AddComponent<Image>().color = Vec4(0.2f, 0.3f, 0.5f, 0.9f);
  Engine* engine = &scene.GetEngine();
  quit.AddComponent<Button>().onClick.AddListener([engine] {
    Log::Message("Smoke: Quit clicked");
    engine->RequestQuit();
  });
  SceneObject& label = scene.CreateSceneObject("Label", &quit);
  label.AddComponent<RectTransform>().StretchToParent();
  auto& text = label.AddComponent<Text>("Quit");
  text.fontSize = 32;
  text.alignment = Text::Alignment::MiddleCenter;
  text.raycastTarget = false;
}

}  // namespace

void RegisterSmokeScene(Engine& engine) {
  engine.RegisterScene(kSmokeScene, [](Scene& scene) {
    SceneObject& ground = scene.CreateSceneObject("Ground");
    ground.AddComponent<BoxCollider>(Vec3(50.0f, 1.0f, 50.0f));
    ground.GetTransform().SetLocalScale({50.0f, 1.0f, 50.0f});
    ground.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.45f, 0.50f, 0.42f, 1.0f));
    // A crate dropped from 5 m comes to rest on the ground (top at y = 0.5) within the run.
    SceneObject& crate = scene.CreateSceneObject("Crate");
    crate.GetTransform().SetPosition({3.0f, 5.0f, 0.0f});
    crate.AddComponent<BoxCollider>(Vec3(1.0f));
    crate.AddComponent<Rigidbody>().mass = 20.0f;
    crate.AddComponent<MeshRenderer>(MeshKind::Box, Vec4(0.72f, 0.52f, 0.30f, 1.0f));
    SceneObject& spinner = scene.CreateSceneObject("Spinner");
    spinner.GetTransform().SetPosition({0.0f, 1.0f, 0.0f});
    spinner.AddComponent<Spinner>();
    spinner.AddComponent<MeshRenderer>(MeshKind::Capsule, Vec4(0.15f, 0.30f, 0.85f, 1.0f));
    SceneObject& sun = scene.CreateSceneObject("Sun");
    sun.GetTransform().SetEulerAngles({50.0f, -30.0f, 0.0f});
    sun.AddComponent<Light>(Light::Type::Directional);
    SceneObject& camera = scene.CreateSceneObject("MainCamera");
    camera.SetTag("MainCamera");
    camera.GetTransform().SetPosition({0.0f, 3.0f, -8.0f});
    camera.GetTransform().LookAt({1.0f, 1.0f, 0.0f});
    camera.AddComponent<Camera>();
    scene.CreateSceneObject("RunCounter").AddComponent<RunCounter>();
    scene.CreateSceneObject("KeyProbe").AddComponent<KeyProbe>();
    AddQuitButton(scene);
  });
}

}  // namespace vigil::app
