#pragma once
// A headless world for the character package: engine on a simulated clock, physics, the
// input model fed by a scripted source, static boxes for ground and walls, and a player
// built from any motor and input chain.
#include <memory>
#include <string>
#include <string_view>

#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/input/input_script.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace vigil::testing_package {

inline constexpr int kPlayerLayer = 8;
inline constexpr std::uint32_t kWorldLayers = 1u;  // ground and buildings on layer 0

class PackageWorld {
 public:
  PackageWorld() {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 60.0));
    physics = &engine.AddSystem<PhysicsWorld>();
    input = &engine.AddSystem<InputSystem>(engine);
    InputBinding::SetInputSystem(input);
  }
  ~PackageWorld() { InputBinding::SetInputSystem(nullptr); }

  Scene& scene() { return engine.GetScene(); }

  // A static box given by its centre and size.
  SceneObject& Box(std::string name, Vec3 center, Vec3 size, std::string tag = "Untagged") {
    SceneObject& go = scene().CreateSceneObject(std::move(name));
    go.SetTag(std::move(tag));
    go.GetTransform().SetPosition(center);
    go.AddComponent<BoxCollider>(size);
    return go;
  }
  SceneObject& Ground() { return Box("Ground", {0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f}); }

  template <class Motor = CharacterMotor, class Input = CharacterInput>
  SceneObject& Player(Vec3 position = Vec3(0.0f)) {
    SceneObject& go = scene().CreateSceneObject("Player");
    go.SetTag("Player");
    go.SetLayer(kPlayerLayer);
    go.GetTransform().SetPosition(position);
    Rigidbody& rb = go.AddComponent<Rigidbody>();
    rb.mass = 70.0f;
    go.AddComponent<CapsuleCollider>(0.3f, 1.8f, Vec3(0.0f, 0.9f, 0.0f));
    motor = &go.AddComponent<Motor>();
    characterInput = &go.AddComponent<Input>();
    SceneObject& camObject = scene().CreateSceneObject("Camera");
    camera = &camObject.AddComponent<CharacterCamera>();
    camera->cullingLayer = kWorldLayers;
    camera->SetMainTarget(&go);
    characterInput->tpCamera = camera;
    player = &go;
    return go;
  }

  // Input script lines with times relative to now ("0 down W\n1.5 up W").
  void Play(std::string_view text) {
    auto parsed = ParseInputScript(text, "test");
    // A typo in a test's script is the test's fault: fail it loudly.
    if (!parsed.ok()) throw std::runtime_error(parsed.error->ToString());
    const double now = engine.GetTime().TimeSinceStart();
    for (auto& cmd : parsed.script.commands) cmd.time += now;
    input->AddSource<ScriptedInputSource>(std::move(parsed.script));
  }

  void Run(double seconds) { engine.RunFor(seconds); }
  // Puts the player somewhere at once: body and transform together.
  void Teleport(Vec3 position) {
    player->GetComponent<Rigidbody>()->SetPosition(position);
    player->GetTransform().SetPosition(position);
  }
  Vec3 PlayerPosition() const { return player->GetTransform().Position(); }
  float HorizontalSpeed() const {
    const Vec3 v = player->GetComponent<Rigidbody>()->Velocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
  }

  Engine engine;
  PhysicsWorld* physics = nullptr;
  InputSystem* input = nullptr;
  SceneObject* player = nullptr;
  MotorControllerCore* motor = nullptr;
  CharacterInput* characterInput = nullptr;
  CharacterCamera* camera = nullptr;
};

}  // namespace vigil::testing_package
