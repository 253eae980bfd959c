#include "app/script_verbs.h"

#include <algorithm>
#include <vector>

#include "app/state_dump.h"
#include "app/window_devices.h"
#include "platform/core/core.h"
#include "platform/input/device_input_source.h"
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
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {

SceneObject* FindPlayer(Engine& engine) { return engine.GetScene().FindWithTag("Player"); }

namespace {

// Prefers the camera the player's input component refers to. If that reference is empty or the
// component is missing, it takes the first camera whose main target is the player. Null means no
// player or no such camera.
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

DeviceInputSource* Device(Engine& engine) {
  auto* input = engine.GetSystem<InputSystem>();
  if (!input) return nullptr;
  if (auto* device = input->GetSource<DeviceInputSource>()) return device;
  return &input->AddSource<DeviceInputSource>();
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// What is on top of a point, for the message of a press that does not reach its control.
std::string Covering(const UiSystem& ui, Vec2 point) {
  const Button* top = ui.HitTest(point);
  return top ? Quoted(top->GetSceneObject().Name()) : std::string("a panel or picture that takes no clicks");
}

// A control a finger can press: an on-screen button by the name its control declares, else an
// interface button by its object's name.
struct TouchTarget {
  SceneObject* object = nullptr;
  Button* button = nullptr;
  TouchButtonControl* pad = nullptr;
};

TouchTarget FindTouchTarget(Engine& engine, const std::string& name, std::string& why) {
  TouchTarget byName;
  bool hidden = false;
  for (const auto& o : engine.GetScene().Objects()) {
    if (o->IsBeingDestroyed()) continue;
    const auto* onScreen = o->GetComponent<OnScreenButton>();
    auto* pad = o->GetComponent<TouchButtonControl>();
    auto* button = o->GetComponent<Button>();
    const bool declares = (onScreen && onScreen->Name() == name) || (pad && pad->buttonName == name);
    if (!declares && !(button && o->Name() == name)) continue;
    if (!o->ActiveInHierarchy()) {
      hidden = true;
      continue;
    }
    TouchTarget t{o.get(), button, pad};
    if (declares) return t;
    if (!byName.object) byName = t;
  }
  if (!byName.object)
    why = hidden ? "the control " + Quoted(name) + " is not visible" : "there is no control named " + Quoted(name);
  return byName;
}

}  // namespace

Button* FindVisibleButton(Engine& engine, const std::string& name, std::string& why) {
  bool found = false;
  for (const auto& o : engine.GetScene().Objects()) {
    if (o->IsBeingDestroyed() || o->Name() != name) continue;
    Button* b = o->GetComponent<Button>();
    if (!b) continue;
    found = true;
    if (o->ActiveInHierarchy() && b->IsInteractable() && IsShownOnScreen(*o)) return b;
    if (o->ActiveInHierarchy() && !IsShownOnScreen(*o)) {
      why = "the control " + Quoted(name) + " is hidden: the touch controls show only after a touch";
      return nullptr;
    }
  }
  why = found ? "the control " + Quoted(name) + " is not visible" : "there is no control named " + Quoted(name);
  return nullptr;
}

std::optional<std::string> PressButton(Engine& engine, const std::string& name) {
  std::string why;
  Button* button = FindVisibleButton(engine, name, why);
  if (!button) return why;
  auto* ui = engine.GetSystem<UiSystem>();
  const RectTransform* rt = button->GetSceneObject().GetComponent<RectTransform>();
  if (!ui || !rt) return "the control " + Quoted(name) + " has no place on screen to click";
  if (std::string captured = WindowDevices::WhyCursorIsCaptured(engine); !captured.empty())
    return "the control " + Quoted(name) + " cannot be clicked: " + captured;
  const Vec2 centre = rt->ScreenRect().Center();
  if (ui->HitTest(centre) != button) return "the control " + Quoted(name) + " is covered by " + Covering(*ui, centre);
  // The pointer goes there, then the left button goes down and up.
  if (DeviceInputSource* device = Device(engine)) device->Push(MouseEvent::Motion(centre, Vec2(0.0f)));
  ui->DevicePointerDown(UiSystem::kMousePointer, centre);
  if (!ui->DevicePointerUp(UiSystem::kMousePointer, centre))
    return "the control " + Quoted(name) + " took the press but not the click";
  return std::nullopt;
}

ScriptPointer::ScriptPointer(Engine& engine) : engine_(engine) {}

std::optional<std::string> ScriptPointer::Touch(const std::string& name, PressAction action) {
  auto* ui = engine_.GetSystem<UiSystem>();
  if (!ui) return std::string("no interface in this run to touch");
  auto held = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.name == name; });
  if (action == PressAction::Up) {
    // Letting go is always possible; a finger that is not down lifts nothing.
    if (held != fingers_.end()) Lift(held);
    return std::nullopt;
  }
  if (held != fingers_.end()) {
    if (held->liftFrame == 0) return std::nullopt;  // already down
    Lift(held);                                     // a tap still down goes up first
  }
  std::string why;
  const TouchTarget target = FindTouchTarget(engine_, name, why);
  if (!target.object) return why;
  // A finger on the glass: the touch controls show before it lands.
  ui->NoteInput(UiSystem::InputKind::Touch);
  if (!IsShownOnScreen(*target.object)) return "the control " + Quoted(name) + " is not visible";
  const RectTransform* rt = target.object->GetComponent<RectTransform>();
  if (!rt) return "the control " + Quoted(name) + " has no place on screen to touch";
  const Vec2 centre = rt->ScreenRect().Center();
  if (target.button) {
    if (!target.button->IsInteractable()) return "the control " + Quoted(name) + " is not visible";
    if (ui->HitTest(centre) != target.button)
      return "the control " + Quoted(name) + " is covered by " + Covering(*ui, centre);
  } else if (!target.pad || !target.pad->Contains(centre)) {
    return "the control " + Quoted(name) + " cannot be touched";
  }
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; })) ++id;
  const std::uint64_t now = engine_.GetTime().FrameCount();
  fingers_.push_back({name, id, centre, action == PressAction::Tap ? now + 1 : 0});
  ui->DevicePointerDown(id, centre);
  return std::nullopt;
}

void ScriptPointer::Lift(std::vector<Finger>::iterator finger) {
  const Finger f = *finger;
  fingers_.erase(finger);
  if (auto* ui = engine_.GetSystem<UiSystem>()) ui->DevicePointerUp(f.id, f.at);
}

void ScriptPointer::Pump(const InputFrameInfo& frame, InputSink& /*sink*/) {
  // A tap's finger goes up at the next frame begin.
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->liftFrame != 0 && frame.frame >= it->liftFrame) {
      Lift(it);
      it = fingers_.begin();
    } else {
      ++it;
    }
  }
}

// Does nothing when there is no player camera, and reports nothing either; callers that need to
// know must check first.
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

// The words "player" and "enemies" are matched before object names, so an object with exactly one
// of those names cannot be picked by name.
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
    // Enemies already dead are passed over so they take no second lethal hit. An empty list still
    // counts as success.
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

// In reach of someone who moves: a step behind him (a gunman at a roof's edge faces the
// street, so behind him is his roof), the view on his chest.
std::optional<std::string> Approach(Engine& engine, const std::string& name) {
  SceneObject* p = FindPlayer(engine);
  if (!p) return std::string("there is no player in this scene");
  SceneObject* o = engine.GetScene().Find(name);
  if (!o) return "there is no active object named '" + name + "'";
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
}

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
  // A touch is a finger on the control's place on screen, through the same path as the
  // window's fingers: a control that is gone, hidden or covered is a mistake in the script.
  if (auto* input = engine.GetSystem<InputSystem>()) {
    ScriptPointer& pointer = input->AddSource<ScriptPointer>(engine);
    script.SetCarrier(ScriptVerb::Touch,
                      [&pointer](const ScriptCommand& c) { return pointer.Touch(c.name, c.action); });
  }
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
  script.SetHandler(ScriptVerb::Approach, [&engine](const ScriptCommand& c) { return Approach(engine, c.name); });
}

}  // namespace vigil::app
