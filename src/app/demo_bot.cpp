#include "app/demo_bot.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/script_verbs.h"
#include "platform/core/core.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/health_component.h"
#include "platform/storage/stored_settings.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::app {
namespace {

// Between two taps the bot waits as a player would for the screen to answer.
constexpr double kTapPause = 0.5;
constexpr float kMeleeReach = 1.6f;

float Yaw(const Vec3& d) { return std::atan2(d.x, d.z) * 57.2957795f; }

float DeltaDegrees(float from, float to) {
  float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
  return d;
}

}  // namespace

DemoBot::DemoBot(Engine& engine, int levels, std::ostream& out) : engine_(engine), levelsToPlay_(levels), out_(out) {}

bool DemoBot::Visible(const std::string& name) const {
  const SceneObject* o = engine_.GetScene().Find(name);
  return o != nullptr;
}

bool DemoBot::Tap(const std::string& button) {
  const double now = engine_.GetTime().FrameTime();
  if (lastTap_ >= 0.0 && now - lastTap_ < kTapPause) return false;
  std::string why;
  if (!FindVisibleButton(engine_, button, why)) return false;
  if (PressButton(engine_, button)) return false;  // covered: try again later
  lastTap_ = now;
  return true;
}

void DemoBot::Pump(const InputFrameInfo& frame, InputSink& sink) {
  if (done_) return;
  const double now = frame.gameTime;
  const std::string& scene = engine_.ActiveSceneName();
  if (scene != scene_) {
    scene_ = scene;
    sceneStart_ = now;
    lastTap_ = now;  // a fresh screen is looked at before anything is pressed
    inLevel_ = false;
    levelOver_ = false;
    pendingTap_.clear();
    Release(sink);
  }
  if (now > kLevelBudgetSeconds * levelsToPlay_ + 300.0) {
    out_ << "demo: out of time in scene '" << scene << "'\n";
    if (inLevel_) FinishLevel(false, now);
    done_ = true;
    return;
  }
  if (!pendingTap_.empty()) {
    if (Tap(pendingTap_)) pendingTap_.clear();
    return;
  }
  if (scene == "Splash") {
    Tap("Acceptbtn");
  } else if (scene == "MainMenu") {
    if (Visible("LoadErrorPanel")) {
      // The level the bot asked for could not be built: the run is lost.
      out_ << "demo: the menu says the level could not be loaded\n";
      FinishLevel(false, now);
      done_ = true;
      return;
    }
    if (Visible("Loading")) return;
    if (results_.empty())
      if (auto* s = engine_.GetSystem<StoredSettings>()) level_ = std::max(0, std::min(4, s->GetInt("VigilLevel")));
    if (Visible("LevelSelection")) {
      Tap("LevelButton" + std::to_string(level_));
    } else {
      Tap("Play");
    }
  } else if (scene == "Cutscene") {
    if (!Tap("skipbtn")) Tap("NextLoading");
  } else if (scene == "GamePlay") {
    PlayLevel(now, sink);
  }
}

void DemoBot::Release(InputSink& sink) {
  sink.Axis(AxisId::Vertical, 0.0f);
  sink.Axis(AxisId::Horizontal, 0.0f);
  sink.Axis(AxisId::MouseX, 0.0f);
  sink.Axis(AxisId::MouseY, 0.0f);
  sink.Key(KeyCode::Mouse0, false);
  sink.Key(KeyCode::LeftShift, false);
  sink.Key(KeyCode::Z, false);
  moving_ = sprinting_ = false;
}

SceneObject* DemoBot::NextEnemy(const Vec3& from) const {
  std::vector<SceneObject*> enemies;
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  SceneObject* best = nullptr;
  float bestDistance = 0.0f;
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (!h || h->IsDead()) continue;
    const Vec3 d = e->GetTransform().Position() - from;
    // Enemies up on the roofs count as farther: the street is cleared first.
    const float dist = std::sqrt(d.x * d.x + d.z * d.z) + std::fabs(d.y) * 3.0f;
    if (!best || dist < bestDistance) {
      best = e;
      bestDistance = dist;
    }
  }
  return best;
}

void DemoBot::Steer(InputSink& sink, const Vec3& target, bool run, float pitch) {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  if (!player || !cam) return;
  const Vec3 d = target - player->GetTransform().Position();
  const float turn = DeltaDegrees(cam->mouseX, Yaw(d));
  // Mouse motion: the camera turns by the axis times its sensitivity each frame (and its
  // pitch the other way round).
  const float sensitivity = cam->currentState.xMouseSensitivity > 0 ? cam->currentState.xMouseSensitivity : 3.0f;
  const float ySensitivity = cam->currentState.yMouseSensitivity > 0 ? cam->currentState.yMouseSensitivity : 3.0f;
  sink.Axis(AxisId::MouseX, std::fmax(-10.0f, std::fmin(10.0f, turn / sensitivity)));
  const float tilt = pitch - cam->mouseY;
  sink.Axis(AxisId::MouseY, std::fmax(-10.0f, std::fmin(10.0f, -tilt / ySensitivity)));
  const bool facing = std::fabs(turn) < 35.0f;
  if (facing != moving_) {
    sink.Axis(AxisId::Vertical, facing ? 1.0f : 0.0f);
    moving_ = facing;
  }
  if (run != sprinting_) {
    sink.Key(KeyCode::LeftShift, run);
    sprinting_ = run;
  }
}

void DemoBot::PlayLevel(double now, InputSink& sink) {
  if (!inLevel_ && !levelOver_) {
    inLevel_ = true;
    levelStart_ = now;
    if (auto* s = engine_.GetSystem<StoredSettings>()) level_ = s->GetInt("VigilLevel");
    ropePulls_ = hookshots_ = flights_ = 0;
    wasFlying_ = wasHooked_ = wasPulled_ = hookTried_ = false;
    hookAimStart_ = -1.0;
  }
  if (levelOver_) return;  // waiting for the next scene
  if (Visible("LevelComplete")) {
    Release(sink);
    FinishLevel(true, now);
    if (static_cast<int>(results_.size()) >= levelsToPlay_) {
      done_ = true;
      return;
    }
    // Back through the menu, so every level starts with its own cutscene.
    level_ = static_cast<int>(results_.size());
    levelOver_ = true;
    pendingTap_ = "Home";
    return;
  }
  if (Visible("LevelFail")) {
    Release(sink);
    FinishLevel(false, now);
    done_ = true;
    return;
  }
  if (Visible("Loading") || Visible("ResumePanel")) return;
  if (Visible("InstructionPanel")) {
    if (now - sceneStart_ > 1.0) Tap("InstructionOk");
    return;
  }
  if (now - levelStart_ > kLevelBudgetSeconds) {
    out_ << "demo: level " << level_ << " took longer than " << kLevelBudgetSeconds << " s\n";
    Release(sink);
    FinishLevel(false, now);
    done_ = true;
    return;
  }
  SceneObject* player = FindPlayer(engine_);
  if (!player) return;
  CountMoves(*player);
  const Vec3 here = player->GetTransform().Position();
  SceneObject* enemy = NextEnemy(here);
  if (!enemy) {
    Release(sink);
    return;
  }
  const Vec3 there = enemy->GetTransform().Position();
  const Vec3 d = there - here;
  const float flat = std::sqrt(d.x * d.x + d.z * d.z);
  const axFreeFlying* flight = player->GetComponent<axFreeFlying>();
  const bool flying = flight && flight->isOnAction;
  // Up on a roof, or down from one: take off, fly along the view to above it, and drop on it.
  // Walking off a roof towards someone on another one would be a fall.
  const bool acrossRoofs = here.y > 2.5f && flat > 6.0f;
  const Ropebehaviour* hook = player->GetComponent<Ropebehaviour>();
  if (hook && hook->state != Ropebehaviour::State::Normal) {
    Release(sink);  // the hook pulls; hands off until it lets go
    return;
  }
  const MotorControllerCore* ground = player->GetComponent<MotorControllerCore>();
  // The view looks up 40 degrees at most: a steeper roof is out of the hook's sight.
  const bool inSight = d.y + 1.2f < flat * 0.7f;
  if (hook && !hookTried_ && !flying && d.y > 2.5f && inSight && ground && ground->isGrounded) {
    // Once a level: the hookshot up to the gunman's roof, aimed at his chest (lower, the wall
    // below the roof edge would take the hook).
    const float pitch = -std::atan2(d.y + 1.2f, std::fmax(flat, 0.5f)) * 57.2957795f;
    Steer(sink, there, false, std::fmax(-80.0f, std::fmin(80.0f, pitch)));
    sink.Axis(AxisId::Vertical, 0.0f);
    moving_ = false;
    SceneObject* self = FindPlayer(engine_);
    auto* in = self ? self->GetComponent<CharacterInput>() : nullptr;
    CharacterCamera* cam = in ? in->tpCamera.Get() : nullptr;
    if (hookAimStart_ < 0.0) hookAimStart_ = now;
    // A view that will not settle (a wall in the way, the pitch at its limit) fires anyway.
    const bool settled =
        cam && std::fabs(DeltaDegrees(cam->mouseX, Yaw(d))) < 2.0f && std::fabs(cam->mouseY - pitch) < 2.0f;
    if (settled || now - hookAimStart_ > 1.5) {
      sink.Key(KeyCode::E, true);
      sink.Key(KeyCode::E, false);
      hookTried_ = true;
    }
    return;
  }
  if (std::fabs(d.y) > 2.5f || acrossRoofs || flying) {
    if (!flying) {
      // Take off from the ground only: a press in mid-air would be the dive of a hard landing.
      const MotorControllerCore* motor = player->GetComponent<MotorControllerCore>();
      if (now - lastToggle_ > 1.0 && motor && motor->isGrounded) {
        sink.Key(KeyCode::Z, true);
        lastToggle_ = now;
      } else {
        sink.Key(KeyCode::Z, false);
      }
      return;
    }
    sink.Key(KeyCode::Z, false);
    // A couple of metres short of it, on its roof: close enough to strike on landing.
    Vec3 back = Vec3(d.x, 0.0f, d.z);
    const float backLen = std::sqrt(back.x * back.x + back.z * back.z);
    back = backLen > 0.1f ? back * (1.8f / backLen) : Vec3(0.0f, 0.0f, 1.8f);
    // Over the roof's edge there is only the street below: then right above the enemy.
    if (landOnTop_) back = Vec3(0.0f);
    const Vec3 above = there - back + Vec3(0.0f, 3.0f, 0.0f);
    const Vec3 to = above - here;
    const float toFlat = std::sqrt(to.x * to.x + to.z * to.z);
    const float pitch = -std::atan2(to.y, std::fmax(toFlat, 0.5f)) * 57.2957795f;
    const MotorControllerCore* flightMotor = player->GetComponent<MotorControllerCore>();
    const bool roofBelow = flightMotor && flightMotor->groundDistance < flight->minHardLandingGroundDistance - 2.0f;
    if (toFlat < 1.5f && here.y > there.y + 0.5f && !roofBelow) landOnTop_ = true;
    if (toFlat < 1.5f && here.y > there.y + 0.5f && roofBelow && now - lastToggle_ > 1.0) {
      landOnTop_ = false;
      Release(sink);
      sink.Key(KeyCode::Z, true);  // land where it stands
      lastToggle_ = now;
      return;
    }
    Steer(sink, above, toFlat > 15.0f, std::fmax(-38.0f, std::fmin(60.0f, pitch)));
    if (!moving_) {
      sink.Axis(AxisId::Vertical, 1.0f);
      moving_ = true;
    }
    return;
  }
  if (flat > kMeleeReach) {
    Steer(sink, there, flat > 12.0f, 10.0f);
    sink.Key(KeyCode::Mouse0, false);
    return;
  }
  // In reach: face it and strike, a punch every few tenths of a second.
  Steer(sink, there, false, 10.0f);
  if (moving_) {
    sink.Axis(AxisId::Vertical, 0.0f);
    moving_ = false;
  }
  if (now - lastAttack_ > 0.35) {
    sink.Key(KeyCode::Mouse0, true);
    lastAttack_ = now;
  } else {
    sink.Key(KeyCode::Mouse0, false);
  }
}

void DemoBot::CountMoves(SceneObject& player) {
  const axFreeFlying* flight = player.GetComponent<axFreeFlying>();
  const bool flying = flight && flight->isOnAction;
  if (flying && !wasFlying_) ++flights_;
  wasFlying_ = flying;
  const Ropebehaviour* hook = player.GetComponent<Ropebehaviour>();
  const bool hooked = hook && hook->state == Ropebehaviour::State::HookshotFlyingPlayer;
  if (hooked && !wasHooked_) ++hookshots_;
  wasHooked_ = hooked;
  const axGrapplingRope* rope = player.GetComponent<axGrapplingRope>();
  const bool pulled = rope && rope->grapplingRopeState == axGrapplingRope::GrapplingRopeStateType::GrapplingMove;
  if (pulled && !wasPulled_) ++ropePulls_;
  wasPulled_ = pulled;
}

void DemoBot::FinishLevel(bool won, double now) {
  Result r;
  r.level = level_;
  r.ropePulls = ropePulls_;
  r.hookshots = hookshots_;
  r.flights = flights_;
  r.won = won;
  r.seconds = now - levelStart_;
  if (auto* s = engine_.GetSystem<StoredSettings>()) r.coins = s->GetInt("Price");
  results_.push_back(r);
  inLevel_ = false;
  levelOver_ = true;
  out_ << "demo: level " << r.level << (won ? " won" : " lost") << " in " << r.seconds << " s of game time, coins "
       << r.coins << ", rope pulls " << r.ropePulls << ", hookshots " << r.hookshots << ", flights " << r.flights
       << '\n'
       << std::flush;
}

bool DemoBot::PrintSummary() {
  int won = 0;
  for (const Result& r : results_) won += r.won ? 1 : 0;
  const bool all = !results_.empty() && won == static_cast<int>(results_.size()) &&
                   static_cast<int>(results_.size()) == levelsToPlay_;
  out_ << "demo: " << won << " of " << levelsToPlay_ << " levels won, " << engine_.GetTime().FrameTime()
       << " s of game time in all\n";
  return all;
}

}  // namespace vigil::app
