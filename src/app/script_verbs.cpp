#include "app/script_verbs.h"

#include <vector>

#include "app/state_dump.h"
#include "platform/core/core.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"
#include "platform/physics/rigidbody.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {

SceneObject* FindPlayer(Engine& engine) { return engine.GetScene().FindWithTag("Player"); }

namespace {

CharacterCamera* PlayerCamera(Engine& engine) {
  SceneObject* player = FindPlayer(engine);
  if (!player) return nullptr;
  if (auto* input = player->GetComponent<CharacterInput>())
    if (CharacterCamera* cam = input->tpCamera.Get()) return cam;
  std::vector<CharacterCamera*> cams;
  engine.GetScene().FindObjectsOfType(cams);
  for (CharacterCamera* c : cams)
    if (c->mainTarget.Get() == player) return c;
  return nullptr;
}

}  // namespace

Button* FindVisibleButton(Engine& engine, const std::string& name, std::string& why) {
  bool found = false;
  for (const auto& o : engine.GetScene().Objects()) {
    if (o->IsBeingDestroyed() || o->Name() != name) continue;
    Button* b = o->GetComponent<Button>();
    if (!b) continue;
    found = true;
    if (o->ActiveInHierarchy() && b->IsInteractable()) return b;
  }
  why = found ? "the control '" + name + "' is not visible" : "there is no control named '" + name + "'";
  return nullptr;
}

std::optional<std::string> PressButton(Engine& engine, const std::string& name) {
  std::string why;
  Button* button = FindVisibleButton(engine, name, why);
  if (!button) return why;
  auto* ui = engine.GetSystem<UiSystem>();
  const RectTransform* rt = button->GetSceneObject().GetComponent<RectTransform>();
  if (!ui || !rt) {
    // A button outside any interface tree has no place on screen: pressed directly.
    button->Click();
    return std::nullopt;
  }
  const Rect r = rt->ScreenRect();
  Button* top = ui->HitTest(r.Center());
  if (top != button) {
    return "the control '" + name + "' is covered by " +
           (top ? "'" + top->GetSceneObject().Name() + "'" : std::string("something that takes no taps"));
  }
  ui->Tap(r.Center());
  return std::nullopt;
}

void SetCameraLook(Engine& engine, float yaw, float pitch) {
  if (CharacterCamera* cam = PlayerCamera(engine)) {
    cam->mouseX = yaw;
    cam->mouseY = pitch;
  }
}

bool AimCameraAt(Engine& engine, float x, float y, float z) {
  CharacterCamera* cam = PlayerCamera(engine);
  if (!cam || !FindPlayer(engine)) return false;
  cam->AimAt(Vec3(x, y, z));
  return true;
}

std::optional<std::string> Kill(Engine& engine, const std::string& target) {
  auto lethal = [](HealthComponent& h) {
    DamageInfo d(1000000, true);
    d.ignoreDefense = true;
    h.TakeDamage(d);
    // An intake that refuses the hit (a pull in progress) still has to end this life.
    if (!h.IsDead()) h.ChangeHealth(-1000000);
  };
  if (target == "player") {
    SceneObject* p = FindPlayer(engine);
    HealthComponent* h = p ? p->GetComponent<HealthComponent>() : nullptr;
    if (!h) return std::string("there is no player to kill in this scene");
    lethal(*h);
    return std::nullopt;
  }
  if (target == "enemies") {
    std::vector<SceneObject*> enemies;
    engine.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
    for (SceneObject* e : enemies)
      if (HealthComponent* h = e->GetComponent<HealthComponent>(); h && !h->IsDead()) lethal(*h);
    return std::nullopt;
  }
  SceneObject* o = engine.GetScene().Find(target);
  if (!o) return "there is no active object named '" + target + "'";
  HealthComponent* h = o->GetComponent<HealthComponent>();
  if (!h) return "'" + target + "' has no health to take";
  lethal(*h);
  return std::nullopt;
}

constexpr float kApproachDistance = 1.3f;

void InstallScriptVerbs(Engine& engine, ScriptedInputSource& script) {
  script.SetHandler(ScriptVerb::Set, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    auto* settings = engine.GetSystem<StoredSettings>();
    if (!settings) return std::string("no stored settings in this run");
    settings->SetInt(c.name, c.settingValue);
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Dump, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    if (!WriteStateDump(engine, c.name)) return "cannot write the state dump to '" + c.name + "'";
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Click, [&engine](const ScriptCommand& c) { return PressButton(engine, c.name); });
  // Checked before the input applies: a touch on a control that is gone or hidden is a
  // mistake in the script, not a press of nothing.
  script.SetHandler(ScriptVerb::Touch, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    if (c.action == PressAction::Up) return std::nullopt;  // letting go is always possible
    std::string why;
    if (!FindVisibleButton(engine, c.name, why)) return why;
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Look, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    if (!PlayerCamera(engine)) return std::string("there is no player camera in this scene");
    SetCameraLook(engine, c.Yaw(), c.Pitch());
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Aim, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    const Vec3 p = c.Point();
    if (!AimCameraAt(engine, p.x, p.y, p.z)) return std::string("there is no player camera in this scene");
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Teleport, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    SceneObject* p = FindPlayer(engine);
    if (!p) return std::string("there is no player in this scene");
    if (auto* rb = p->GetComponent<Rigidbody>()) {
      rb->SetPosition(c.Point());
      rb->SetVelocity(Vec3(0.0f));
    }
    p->GetTransform().SetPosition(c.Point());
    return std::nullopt;
  });
  script.SetHandler(ScriptVerb::Kill, [&engine](const ScriptCommand& c) { return Kill(engine, c.name); });
  // In reach of someone who moves: a step behind him (a gunman at a roof's edge faces the
  // street, so behind him is his roof), the view on his chest.
  script.SetHandler(ScriptVerb::Approach, [&engine](const ScriptCommand& c) -> std::optional<std::string> {
    SceneObject* p = FindPlayer(engine);
    if (!p) return std::string("there is no player in this scene");
    SceneObject* o = engine.GetScene().Find(c.name);
    if (!o) return "there is no active object named '" + c.name + "'";
    const Vec3 there = o->GetTransform().Position();
    Vec3 back = -o->GetTransform().Forward();
    back.y = 0.0f;
    const float len = math::Magnitude(back);
    back = len > 0.1f ? back / len : Vec3(0.0f, 0.0f, -1.0f);
    const Vec3 at = there + back * kApproachDistance;
    const Quat facing = math::LookRotation(-back, kVec3Up);
    if (auto* rb = p->GetComponent<Rigidbody>()) {
      rb->SetPosition(at);
      rb->SetRotation(facing);
      rb->SetVelocity(Vec3(0.0f));
    }
    p->GetTransform().SetPositionAndRotation(at, facing);
    if (!AimCameraAt(engine, there.x, there.y + 1.0f, there.z))
      return std::string("there is no player camera in this scene");
    return std::nullopt;
  });
}

}  // namespace vigil::app
