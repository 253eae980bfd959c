#include "app/monkey.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/input_recorder.h"
#include "app/script_verbs.h"
#include "app/window_devices.h"
#include "game_flow/game_controller.h"
#include "platform/core/core.h"
#include "platform/package/character_camera.h"
#include "platform/package/health_component.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_system.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"

namespace vigil::app {

namespace {

// The keys a player of this game uses, the look-around ones more often by repetition.
constexpr std::array kKeys = {
    KeyCode::W,       KeyCode::W,         KeyCode::A,      KeyCode::S,      KeyCode::D,
    KeyCode::Space,   KeyCode::LeftShift, KeyCode::C,      KeyCode::Q,      KeyCode::Tab,
    KeyCode::E,       KeyCode::T,         KeyCode::Y,      KeyCode::Z,      KeyCode::LeftControl,
    KeyCode::LeftAlt, KeyCode::Alpha1,    KeyCode::R,      KeyCode::Mouse0, KeyCode::Mouse0,
    KeyCode::Mouse1,  KeyCode::UpArrow,   KeyCode::Escape, KeyCode::Return, KeyCode::LeftArrow};
constexpr std::array kAxes = {AxisId::Horizontal,       AxisId::Vertical,    AxisId::MouseX,      AxisId::MouseY,
                              AxisId::MouseScrollWheel, AxisId::LeftStickX,  AxisId::LeftStickY,  AxisId::RightStickX,
                              AxisId::RightStickY,      AxisId::LeftTrigger, AxisId::RightTrigger};
constexpr std::array kPadButtons = {GamepadButton::A,
                                    GamepadButton::B,
                                    GamepadButton::X,
                                    GamepadButton::Y,
                                    GamepadButton::LeftShoulder,
                                    GamepadButton::RightShoulder,
                                    GamepadButton::LeftStickClick,
                                    GamepadButton::RightStickClick,
                                    GamepadButton::Start,
                                    GamepadButton::Back};
// A click there would end the run, not play it.
bool EndsTheRun(const std::string& name) { return name == "Exit"; }

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

bool Shown(const Handle<SceneObject>& o) { return o.Get() && o.Get()->ActiveInHierarchy(); }

}  // namespace

Monkey::Monkey(Engine& engine, std::uint64_t seed) : engine_(engine), random_(seed ^ 0x6d6f6e6b6579ULL) {
  engine.sceneLoaded.AddListener([this](const std::string&) { ++scene_; });
}

void Monkey::Note(const ScriptCommand& c) {
  ++actions_;
  if (recorder_) recorder_->Add(now_, c);
}

bool Monkey::Play(const ScriptCommand& c, InputSink& sink) {
  const bool down = c.action != PressAction::Up;
  switch (c.verb) {
    case ScriptVerb::Down:
    case ScriptVerb::Up:
      sink.Key(c.key, down);
      break;
    case ScriptVerb::Button:
      sink.Gamepad(c.button, down);
      break;
    case ScriptVerb::Axis:
      sink.Axis(c.axis, c.Value());
      break;
    case ScriptVerb::Touch:
      if (!pointer_ || pointer_->Touch(c.name, c.action)) return false;
      break;
    case ScriptVerb::Click:
      if (PressButton(engine_, c.name)) return false;
      break;
    case ScriptVerb::Look:
      SetCameraLook(engine_, c.Yaw(), c.Pitch());
      break;
    case ScriptVerb::Approach:
      if (Approach(engine_, c.name)) return false;
      break;
    default:
      return false;
  }
  Note(c);
  return true;
}

void Monkey::Pump(const InputFrameInfo& frame, InputSink& sink) {
  now_ = frame.unscaledTime;
  // What was held goes up when its time comes, in the order it was scheduled.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->frame <= frame.frame) {
      Play(it->command, sink);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (frame.frame < fightUntil_) return;
  // About four things a second; menus mostly want clicks.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (unit(random_) > 4.0 / 60.0) return;
  const bool playing = FindPlayer(engine_) != nullptr;
  const double pick = unit(random_);
  if (!playing || pick < 0.12) {
    if (ClickSomething(sink)) return;
    if (!playing && TouchSomething(frame.frame, sink)) return;
  }
  if (pick < 0.45) {
    PressKey(frame.frame, sink);
  } else if (pick < 0.65) {
    MoveAxis(frame.frame, sink);
  } else if (pick < 0.75) {
    PressPad(frame.frame, sink);
  } else if (pick < 0.9) {
    TouchSomething(frame.frame, sink);
  } else {
    // Now and then a fight, so that levels end (won or lost) and the end states get played.
    if (playing && pick >= 0.97 && Fight(frame.frame, sink)) return;
    std::uniform_real_distribution<float> yaw(-180.0f, 180.0f), pitch(-60.0f, 60.0f);
    ScriptCommand look;
    look.verb = ScriptVerb::Look;
    look.numbers = {yaw(random_), pitch(random_), 0.0f};
    if (playing) Play(look, sink);
  }
}

bool Monkey::Fight(std::uint64_t frame, InputSink& sink) {
  const auto* level = engine_.GetScene().FindObjectOfType<GameController>();
  if (!level || level->LevelEnd != GameController::kRunning || level->PanelShown() ||
      engine_.GetTime().TimeScale() == 0.0f)
    return false;
  std::vector<SceneObject*> tagged, living;
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", tagged);
  for (SceneObject* e : tagged) {
    const auto* h = e->GetComponent<HealthComponent>();
    // Approach finds an object by its name: the first of that name must be this one.
    if (e->ActiveInHierarchy() && h && !h->IsDead() && engine_.GetScene().Find(e->Name()) == e) living.push_back(e);
  }
  if (living.empty()) return false;
  std::shuffle(living.begin(), living.end(), random_);
  // Each enemy in turn: a step behind him, then a burst of blows a sixth of a second apart.
  // Meanwhile the monkey plays nothing else, as a player who means it; the enemies answer.
  // One fight in three is a stand-off: ten seconds by each of them and no blow, which loses.
  const bool standOff = std::uniform_int_distribution<int>(0, 2)(random_) == 0;
  ScriptCommand approach;
  approach.verb = ScriptVerb::Approach;
  ScriptCommand blow;
  blow.key = KeyCode::Mouse0;
  blow.name = std::string(KeyName(KeyCode::Mouse0));
  std::uint64_t at = frame;
  for (const SceneObject* e : living) {
    approach.name = e->Name();
    pending_.push_back({at, approach});
    const int blows = standOff ? 0 : std::uniform_int_distribution<int>(6, 14)(random_);
    for (int i = 0; i < blows; ++i) {
      blow.verb = ScriptVerb::Down;
      blow.action = PressAction::Down;
      pending_.push_back({at + 2 + static_cast<std::uint64_t>(i) * 10, blow});
      blow.verb = ScriptVerb::Up;
      blow.action = PressAction::Up;
      pending_.push_back({at + 6 + static_cast<std::uint64_t>(i) * 10, blow});
    }
    at += standOff ? 600 : 20 + static_cast<std::uint64_t>(blows) * 10;
  }
  fightUntil_ = at;
  // The first approach plays now.
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->frame <= frame) {
      Play(it->command, sink);
      pending_.erase(it);
      break;
    }
  }
  return true;
}

void Monkey::PressKey(std::uint64_t frame, InputSink& sink) {
  const KeyCode key = kKeys[std::uniform_int_distribution<std::size_t>(0, kKeys.size() - 1)(random_)];
  ScriptCommand c;
  c.verb = ScriptVerb::Down;
  c.key = key;
  c.name = std::string(KeyName(key));
  Play(c, sink);
  c.verb = ScriptVerb::Up;
  c.action = PressAction::Up;
  pending_.push_back({frame + std::uniform_int_distribution<std::uint64_t>(1, 150)(random_), c});
}

void Monkey::PressPad(std::uint64_t frame, InputSink& sink) {
  const GamepadButton b = kPadButtons[std::uniform_int_distribution<std::size_t>(0, kPadButtons.size() - 1)(random_)];
  ScriptCommand c;
  c.verb = ScriptVerb::Button;
  c.button = b;
  c.name = std::string(GamepadButtonName(b));
  Play(c, sink);
  c.action = PressAction::Up;
  pending_.push_back({frame + std::uniform_int_distribution<std::uint64_t>(1, 90)(random_), c});
}

void Monkey::MoveAxis(std::uint64_t frame, InputSink& sink) {
  const AxisId axis = kAxes[std::uniform_int_distribution<std::size_t>(0, kAxes.size() - 1)(random_)];
  const bool mouse = axis == AxisId::MouseX || axis == AxisId::MouseY || axis == AxisId::MouseScrollWheel;
  ScriptCommand c;
  c.verb = ScriptVerb::Axis;
  c.axis = axis;
  c.name = std::string(AxisName(axis));
  c.numbers[0] = std::uniform_real_distribution<float>(mouse ? -8.0f : -1.0f, mouse ? 8.0f : 1.0f)(random_);
  Play(c, sink);
  c.numbers[0] = 0.0f;
  pending_.push_back({frame + std::uniform_int_distribution<std::uint64_t>(1, 120)(random_), c});
}

std::vector<std::string> Monkey::Clickable() const {
  std::vector<std::string> names;
  auto* ui = engine_.GetSystem<UiSystem>();
  if (!ui || !WindowDevices::WhyCursorIsCaptured(engine_).empty()) return names;
  for (const auto& o : engine_.GetScene().Objects()) {
    if (o->IsBeingDestroyed() || !o->ActiveInHierarchy() || EndsTheRun(o->Name())) continue;
    auto* b = o->GetComponent<Button>();
    const auto* rt = o->GetComponent<RectTransform>();
    if (!b || !rt || !b->IsInteractable() || !IsShownOnScreen(*o)) continue;
    if (ui->HitTest(rt->ScreenRect().Center()) != b) continue;
    // A click names the first object of that name; two of one name would press the other.
    std::string why;
    if (FindVisibleButton(engine_, o->Name(), why) != b) continue;
    names.push_back(o->Name());
  }
  return names;
}

std::vector<std::string> Monkey::Touchable() const {
  std::vector<std::string> names;
  auto* ui = engine_.GetSystem<UiSystem>();
  if (!ui) return names;
  for (const auto& o : engine_.GetScene().Objects()) {
    if (o->IsBeingDestroyed() || !o->ActiveInHierarchy()) continue;
    const auto* rt = o->GetComponent<RectTransform>();
    if (!rt) continue;
    const Vec2 centre = rt->ScreenRect().Center();
    if (const auto* pad = o->GetComponent<TouchButtonControl>()) {
      if (!pad->buttonName.empty() && pad->Contains(centre)) names.push_back(pad->buttonName);
      continue;
    }
    auto* b = o->GetComponent<Button>();
    if (!b || !b->IsInteractable() || !IsShownOnScreen(*o) || ui->HitTest(centre) != b || EndsTheRun(o->Name()))
      continue;
    const auto* onScreen = o->GetComponent<OnScreenButton>();
    const std::string name = onScreen ? onScreen->Name() : o->Name();
    std::string why;
    if (!onScreen && FindVisibleButton(engine_, name, why) != b) continue;
    names.push_back(name);
  }
  return names;
}

bool Monkey::ClickSomething(InputSink& sink) {
  const std::vector<std::string> names = Clickable();
  if (names.empty()) return false;
  ScriptCommand c;
  c.verb = ScriptVerb::Click;
  c.name = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random_)];
  return Play(c, sink);
}

bool Monkey::TouchSomething(std::uint64_t frame, InputSink& sink) {
  const std::vector<std::string> names = Touchable();
  if (names.empty()) return false;
  ScriptCommand c;
  c.verb = ScriptVerb::Touch;
  c.name = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random_)];
  const bool hold = std::uniform_int_distribution<int>(0, 2)(random_) == 0;
  c.action = hold ? PressAction::Down : PressAction::Tap;
  if (!Play(c, sink)) return false;
  if (hold) {
    c.action = PressAction::Up;
    pending_.push_back({frame + std::uniform_int_distribution<std::uint64_t>(2, 120)(random_), c});
  }
  return true;
}

std::string Monkey::Reached() const {
  return std::to_string(scenes_) + " scenes entered, " + std::to_string(pulls_) + " rope pulls, " +
         std::to_string(flights_) + " flights, " + std::to_string(ends_) + " level ends";
}

std::string Monkey::Check() {
  if (scene_ != sceneChecked_) {
    sceneChecked_ = scene_;
    levelSeen_ = nullptr;
    ropeSeen_ = nullptr;
    flightSeen_ = nullptr;
    sceneSeen_.clear();
  }
  for (auto check : {&Monkey::CheckTransforms, &Monkey::CheckLevel, &Monkey::CheckAbilities, &Monkey::CheckStored,
                     &Monkey::CheckWayOut}) {
    std::string broken = (this->*check)();
    if (!broken.empty()) return broken;
  }
  return {};
}

std::string Monkey::CheckTransforms() {
  for (const auto& o : engine_.GetScene().Objects()) {
    if (o->IsBeingDestroyed()) continue;
    const Transform& t = o->GetTransform();
    if (!Finite(t.Position()) || !Finite(t.Rotation()))
      return "finite transforms: '" + o->Name() + "' has a position or rotation that is not finite";
    if (const auto* rb = o->GetComponent<Rigidbody>();
        rb && (!Finite(rb->Velocity()) || !Finite(rb->AngularVelocity())))
      return "finite velocities: '" + o->Name() + "' has a velocity that is not finite";
  }
  std::vector<CharacterCamera*> cams;
  engine_.GetScene().FindObjectsOfType(cams);
  for (const CharacterCamera* c : cams)
    if (!std::isfinite(c->mouseX) || !std::isfinite(c->mouseY))
      return "finite camera: '" + c->GetSceneObject().Name() + "' looks at a yaw or pitch that is not finite";
  return {};
}

std::string Monkey::CheckLevel() {
  auto* level = engine_.GetScene().FindObjectOfType<GameController>();
  if (!level) {
    levelSeen_ = nullptr;
    return {};
  }
  const std::int32_t end = level->LevelEnd;
  const bool noRepeat = level->NoRepeat;
  if (end < 0 || end > 2) return "level states: LevelEnd is " + std::to_string(end) + " (0, 1 or 2)";
  if (end == GameController::kWon && !noRepeat) return "level states: LevelEnd is 1 while NoRepeat is false";
  if (levelSeen_ == level) {
    if (noRepeat_ && !noRepeat) return "level states: NoRepeat went back to false";
    if (levelEnd_ != 0 && end == 0) return "level states: LevelEnd went back to 0 from " + std::to_string(levelEnd_);
    if (levelEnd_ == GameController::kLost && end == GameController::kWon)
      return "level states: a lost level became won";
    if (levelEnd_ == 0 && end == GameController::kWon && noRepeat_)
      return "level states: LevelEnd became 1 after the end was already handled";
  }
  if (levelSeen_ == level && levelEnd_ == 0 && end != 0) ++ends_;
  levelSeen_ = level;
  levelEnd_ = end;
  noRepeat_ = noRepeat;
  const bool won = Shown(level->LevelComplete), lost = Shown(level->LevelFail), paused = Shown(level->ResumePanel);
  if (won && lost) return "level panels: the win and the loss panel are both up";
  if (paused && (won || lost)) return "level panels: the pause panel is up over the result panel";
  if ((won || lost) && !noRepeat) return "level panels: a result panel is up before the end was handled";
  if (won && end != GameController::kWon) return "level panels: the win panel is up for a level that is not won";
  return {};
}

std::string Monkey::CheckAbilities() {
  SceneObject* player = FindPlayer(engine_);
  const auto* rope = player ? player->GetComponent<axGrapplingRope>() : nullptr;
  if (rope != ropeSeen_) ropeState_ = 0;
  ropeSeen_ = rope;
  if (rope) {
    using S = axGrapplingRope::GrapplingRopeStateType;
    const int now = static_cast<int>(rope->GrapplingRopeState());
    // None -> Aiming -> Throw -> GrapplingMove, and any state back to None.
    const bool allowed = now == ropeState_ || now == static_cast<int>(S::None) || now == ropeState_ + 1;
    if (now < 0 || now > 3 || !allowed)
      return "rope states: " + std::to_string(ropeState_) + " -> " + std::to_string(now) + " is not a rope transition";
    if (now == static_cast<int>(S::GrapplingMove) && ropeState_ != now) ++pulls_;
    ropeState_ = now;
  }
  const auto* flight = player ? player->GetComponent<axFreeFlying>() : nullptr;
  if (flight != flightSeen_) flyingState_ = 0;
  flightSeen_ = flight;
  if (flight) {
    using F = axFreeFlying::FreeFlyingAnimatorState;
    const int now = flight->FlyingState();
    const int flying = static_cast<int>(F::Flying), hard = static_cast<int>(F::HardLanding);
    if ((now != 0) != flight->IsOnAction())
      return "flight states: FlyingState " + std::to_string(now) + " with isOnAction " +
             (flight->IsOnAction() ? "true" : "false");
    const bool allowed = now == flyingState_ || (flyingState_ == 0 && now == flying) ||
                         (flyingState_ == flying && (now == 0 || now == hard)) || (flyingState_ == hard && now == 0);
    if (now < 0 || now > 2 || !allowed)
      return "flight states: " + std::to_string(flyingState_) + " -> " + std::to_string(now) +
             " is not a flight transition";
    if (now == flying && flyingState_ == 0) ++flights_;
    flyingState_ = now;
  }
  return {};
}

std::string Monkey::CheckStored() {
  const auto* s = engine_.GetSystem<StoredSettings>();
  if (!s) return {};
  const std::int32_t level = s->GetInt("VigilLevel"), unlock = s->GetInt("UnlockVigil_Lv", 1),
                     price = s->GetInt("Price");
  if (level < 0 || level > 4) return "stored values: VigilLevel is " + std::to_string(level) + " (0 to 4)";
  if (unlock < 1 || unlock > 5) return "stored values: UnlockVigil_Lv is " + std::to_string(unlock) + " (1 to 5)";
  if (price < 0) return "stored values: Price is " + std::to_string(price) + " (0 or more)";
  return {};
}

std::string Monkey::CheckWayOut() {
  const std::string scene = engine_.ActiveSceneName();
  const double now = engine_.GetTime().UnscaledTime();
  bool way = scene != sceneSeen_;
  if (way) ++scenes_;
  sceneSeen_ = scene;
  if (!way) {
    // A level still being played is a way on; otherwise a control that can be pressed.
    const auto* level = engine_.GetScene().FindObjectOfType<GameController>();
    const bool playable = level && level->LevelEnd == 0 && engine_.GetTime().TimeScale() > 0.0f;
    way = playable || !Clickable().empty() || !Touchable().empty();
  }
  if (way) {
    noWayOutSince_ = -1.0;
    return {};
  }
  if (noWayOutSince_ < 0.0) noWayOutSince_ = now;
  if (now - noWayOutSince_ > 60.0)
    return "way out: scene '" + scene + "' has had no control to press and no level to play for 60 s";
  return {};
}

}  // namespace vigil::app
