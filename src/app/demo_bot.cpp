#include "app/demo_bot.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/script_verbs.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/core/core.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/free_climb.h"
#include "platform/package/health_component.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/storage/stored_settings.h"
#include "traversal/flying/ax_free_flying.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ropebehaviour.h"

namespace vigil::app {
namespace {

// Between two taps the bot waits as a player would for the screen to answer.
constexpr double kTapPause = 0.5;
constexpr float kMeleeReach = 1.6f;
// An enemy on his level this near is fought before any plan goes on.
constexpr float kThreatDistance = 3.0f;

constexpr float kDegrees = 57.2957795f;
// The view stops 40 degrees above the horizon; the bot keeps a little short of it.
constexpr float kUpLimit = 34.0f;
// The rope's reach from the camera is 20 m.
constexpr float kRopeReach = 18.5f;
// The camera sits about this high above the hero's feet while aiming.
constexpr float kEyeHeight = 2.0f;

float Yaw(const Vec3& d) { return std::atan2(d.x, d.z) * kDegrees; }
float Flat(const Vec3& d) { return std::sqrt(d.x * d.x + d.z * d.z); }

// The building whose roof is right under `at` (within 3 m), as the player sees it: its box and
// whether it is one of the climbable ones.
bool BuildingAt(Engine& engine, const Vec3& at, const SceneObject* ignore, Bounds& box, bool& climbable) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  if (!world) return false;
  RaycastHit hit;
  // The city is on the default layer: people standing about are not roofs.
  if (!world->Raycast(at + Vec3(0.0f, 0.5f, 0.0f), Vec3(0.0f, -1.0f, 0.0f), hit, 3.0f, LayerMask{1u},
                      QueryTriggerInteraction::Ignore, ignore ? QueryIgnore::Hierarchy(*ignore) : QueryIgnore{}))
    return false;
  const Collider* c = hit.collider.Get();
  if (!c) return false;
  box = c->GetBounds();
  climbable = c->GetSceneObject().CompareTag("FreeClimb");
  return box.Max().y > 2.5f;
}

bool BuildingUnder(Engine& engine, const SceneObject& who, Bounds& box, bool& climbable) {
  return BuildingAt(engine, who.GetTransform().Position(), &who, box, climbable);
}

// A building's box with a margin: where a hook on it may land, give or take.
bool NearBuilding(const Bounds& box, const Vec3& p) {
  Bounds grown = box;
  grown.extents += Vec3(box.extents.x * 0.03f + 0.3f, box.extents.y * 0.04f + 0.3f, box.extents.z * 0.03f + 0.3f);
  return grown.Contains(p);
}

// Nothing between the two points (trigger volumes too: the rope meets them) but the building
// the far one is on.
bool ClearLine(Engine& engine, const SceneObject& player, const Vec3& from, const Vec3& to, const Bounds* target,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  if (!world) return false;
  const Vec3 d = to - from;
  const float len = std::sqrt(math::SqrMagnitude(d));
  RaycastHit hit;
  if (!world->Raycast(from, d, hit, len + 1.0f, kDefaultRaycastLayers, triggers, QueryIgnore::Hierarchy(player)))
    return true;
  return hit.distance > len - 1.0f || (target && NearBuilding(*target, hit.point));
}

// Street, not a building, under this point.
bool OpenGround(Engine& engine, const Vec3& p) {
  PhysicsWorld* world = PhysicsWorld::Of(engine);
  RaycastHit hit;
  if (!world || !world->Raycast(Vec3(p.x, 300.0f, p.z), Vec3(0.0f, -1.0f, 0.0f), hit, 400.0f, kDefaultRaycastLayers,
                                QueryTriggerInteraction::Ignore))
    return false;
  return hit.point.y < 0.5f;
}

// The side of a box's footprint that faces `from`: the point on it nearest to `from` (kept
// `margin` away from the corners) and its outward normal.
void NearestSide(const Bounds& box, const Vec3& from, float margin, Vec3& foot, Vec3& normal) {
  const Vec3 lo = box.Min(), hi = box.Max();
  const float gx = from.x < lo.x ? lo.x - from.x : (from.x > hi.x ? from.x - hi.x : 0.0f);
  const float gz = from.z < lo.z ? lo.z - from.z : (from.z > hi.z ? from.z - hi.z : 0.0f);
  auto inside = [margin](float v, float a, float b) {
    return a + margin < b - margin ? std::clamp(v, a + margin, b - margin) : (a + b) * 0.5f;
  };
  if (gx >= gz) {
    normal = Vec3(from.x < box.center.x ? -1.0f : 1.0f, 0.0f, 0.0f);
    foot = Vec3(normal.x < 0.0f ? lo.x : hi.x, 0.0f, inside(from.z, lo.z, hi.z));
  } else {
    normal = Vec3(0.0f, 0.0f, from.z < box.center.z ? -1.0f : 1.0f);
    foot = Vec3(inside(from.x, lo.x, hi.x), 0.0f, normal.z < 0.0f ? lo.z : hi.z);
  }
}

// A point on the roof a little short of the enemy, seen from `from`.
Vec3 RoofPointBefore(const Bounds& box, const Vec3& enemy, const Vec3& from) {
  Vec3 back = Vec3(enemy.x - from.x, 0.0f, enemy.z - from.z);
  const float len = Flat(back);
  back = len > 0.1f ? back * (1.5f / len) : Vec3(0.0f);
  const Vec3 lo = box.Min(), hi = box.Max();
  return Vec3(std::clamp(enemy.x - back.x, lo.x + 0.5f, hi.x - 0.5f), hi.y,
              std::clamp(enemy.z - back.z, lo.z + 0.5f, hi.z - 0.5f));
}

// A hook high on the wall that faces the bot, from where it stands (on a roof) or from a
// free spot on the street `distances` away: within `reach` and at most `maxClimb` below the
// top, so the climb over the edge is short.
bool WallHook(Engine& engine, const SceneObject& player, const Bounds& box, const Vec3& here, float reach,
              float maxClimb, const std::vector<float>& distances, Vec3& aim, Vec3& stand, bool& walk) {
  Vec3 foot, n;
  NearestSide(box, here, 1.5f, foot, n);
  const float top = box.Max().y;
  const bool street = here.y < 1.0f;
  std::vector<float> tries = distances;
  if (!street) tries = {(here.x - foot.x) * n.x + (here.z - foot.z) * n.z};
  for (float d : tries) {
    if (d < 2.5f) continue;
    const Vec3 spot = street ? foot + n * d : here;
    // A free spot on the street, with nothing in the way of the walk there.
    if (street && (!OpenGround(engine, spot) ||
                   !ClearLine(engine, player, here + Vec3(0.0f, 0.5f, 0.0f), spot + Vec3(0.0f, 0.5f, 0.0f), nullptr,
                              QueryTriggerInteraction::Ignore)))
      continue;
    const float eye = spot.y + kEyeHeight;
    const float h = std::min(top - 0.6f, eye + d * std::tan(kUpLimit / kDegrees));
    if (h < eye - 1.0f || top - h > maxClimb || std::hypot(d, h - eye) > reach) continue;
    aim = Vec3(foot.x, h, foot.z) + n * 0.02f;
    stand = spot;
    walk = street;
    return true;
  }
  return false;
}

float UpDistance(float top, const Vec3& here) {
  return (top - 0.6f - here.y - kEyeHeight) / std::tan(kUpLimit / kDegrees);
}

float DeltaDegrees(float from, float to) {
  float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
  return d;
}

void Press(InputSink& sink, KeyCode key) {
  sink.Key(key, true);
  sink.Key(key, false);
}

}  // namespace

DemoBot::DemoBot(Engine& engine, int levels, std::ostream& out) : engine_(engine), levelsToPlay_(levels), out_(out) {}

bool DemoBot::Visible(std::string_view name) const {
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
      if (auto* s = engine_.GetSystem<StoredSettings>()) level_ = std::max(0, std::min(4, s->GetInt(kKeyVigilLevel)));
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

SceneObject* DemoBot::CloseThreat(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  SceneObject* best = nullptr;
  float bestDistance = kThreatDistance;
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (!h || h->IsDead()) continue;
    const Vec3 d = e->GetTransform().Position() - from;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (std::fabs(d.y) < 1.0f && flat < bestDistance) {
      best = e;
      bestDistance = flat;
    }
  }
  return best;
}

SceneObject* DemoBot::NextEnemy(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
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
    if (auto* s = engine_.GetSystem<StoredSettings>()) level_ = s->GetInt(kKeyVigilLevel);
    ropePulls_ = hookshots_ = flights_ = 0;
    wasFlying_ = wasHooked_ = wasPulled_ = false;
    plan_ = Plan{};
    failed_.clear();
    goal_ = 0;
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
  // A thug who came for him on foot is dealt with before the next goal, as a player would:
  // the enemies hunt the hero down, so heading for a roof with one at his back is a beating.
  SceneObject* threat = nullptr;
  if (const auto* m = player->GetComponent<MotorControllerCore>(); m && m->isGrounded && !m->customAction)
    threat = CloseThreat(here);
  if (plan_.move != Move::None && FollowPlan(now, *player, sink)) return;
  SceneObject* enemy = threat ? threat : Goal();
  if (!enemy) enemy = NextEnemy(here);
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
  bool acrossRoofs = here.y > 2.5f && flat > 6.0f;
  if (here.y > 2.5f) {
    // On his roof it is a walk, however far; a gap between the roofs is a fall, however narrow.
    Bounds box;
    bool climbable = false;
    if (BuildingUnder(engine_, *enemy, box, climbable)) {
      const Vec3 lo = box.Min(), hi = box.Max();
      acrossRoofs = here.x < lo.x || here.x > hi.x || here.z < lo.z || here.z > hi.z || std::fabs(here.y - hi.y) > 1.0f;
    }
  }
  const Ropebehaviour* hook = player->GetComponent<Ropebehaviour>();
  if (hook && hook->state != Ropebehaviour::State::Normal) {
    Release(sink);  // the hook pulls; hands off until it lets go
    return;
  }
  const MotorControllerCore* ground = player->GetComponent<MotorControllerCore>();
  const axGrapplingRope* rope = player->GetComponent<axGrapplingRope>();
  const bool ropeIdle = !rope || rope->grapplingRopeState == axGrapplingRope::GrapplingRopeStateType::None;
  const bool farDownTheStreet = here.y < 1.0f && there.y < 1.0f && flat > 9.0f;
  if (!flying && ropeIdle && ground && ground->isGrounded &&
      (std::fabs(d.y) > 2.5f || acrossRoofs || farDownTheStreet)) {
    const std::vector<SceneObject*>& roofs = RoofEnemies(here);
    Plan plan = ChooseMove(here, *enemy, roofs);
    if (plan.move != Move::None) {
      Release(sink);
      plan_ = plan;
      plan_.since = now;
      goal_ = plan.target;
      FollowPlan(now, *player, sink);
      return;
    }
    if (there.y > 2.5f && (std::fabs(d.y) > 2.5f || acrossRoofs) && !Goal()) {
      // Flying: to the roof that leads on best.
      if (SceneObject* next = FlightGoal(here, roofs)) {
        goal_ = next->InstanceId();
        if (next != enemy) return;  // headed there from the next frame
      }
    }
  }
  // A thug far down the street, with fewer roofs ahead than ways across still to show: the
  // flight takes the bot to him.
  const int unused = (ropePulls_ == 0) + (hookshots_ == 0) + (flights_ == 0);
  const bool flyToHim = farDownTheStreet && flights_ == 0 && static_cast<int>(RoofEnemies(here).size()) < unused;
  if (std::fabs(d.y) > 2.5f || acrossRoofs || flying || flyToHim) {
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
    Vec3 above = there - back + Vec3(0.0f, 3.0f, 0.0f);
    Bounds roof;
    bool climbable = false;
    if (!landOnTop_ && BuildingUnder(engine_, *enemy, roof, climbable)) {
      // A gunman at his roof's edge: the landing stays on the roof, not in the gap before it,
      // on whichever side of him leaves more roof round the hero (a knock-back at the very
      // edge is a fall).
      const Vec3 lo = roof.Min(), hi = roof.Max();
      const auto room = [&](const Vec3& p) {
        return std::min(std::min(p.x - lo.x, hi.x - p.x), std::min(p.z - lo.z, hi.z - p.z));
      };
      const Vec3 beyond = there + back + Vec3(0.0f, 3.0f, 0.0f);
      if (room(beyond) > room(above)) above = beyond;
      above.x = std::clamp(above.x, lo.x + 1.0f, std::max(lo.x + 1.0f, hi.x - 1.0f));
      above.z = std::clamp(above.z, lo.z + 1.0f, std::max(lo.z + 1.0f, hi.z - 1.0f));
    }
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
  // Right beside him the body may still face the way it came, and it only turns while it
  // moves: a step towards him first when he is well off to the side; within the blow's
  // lock-on cone the punch turns to him by itself.
  const Vec3 ahead = player->GetTransform().Forward();
  if (flat > 0.1f && (d.x * ahead.x + d.z * ahead.z) / flat < 0.4f) {
    sink.Key(KeyCode::Mouse0, false);
    return;
  }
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

const std::vector<SceneObject*>& DemoBot::RoofEnemies(const Vec3& from) const {
  std::vector<SceneObject*>& enemies = enemyScratch_;
  std::vector<SceneObject*>& roofs = roofScratch_;
  enemies.clear();
  roofs.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (h && !h->IsDead() && e->GetTransform().Position().y > 2.5f) roofs.push_back(e);
  }
  auto measure = [&from](const SceneObject* e) {
    const Vec3 d = e->GetTransform().Position() - from;
    return Flat(d) + std::fabs(d.y) * 3.0f;
  };
  std::sort(roofs.begin(), roofs.end(),
            [&](const SceneObject* a, const SceneObject* b) { return measure(a) < measure(b); });
  return roofs;
}

SceneObject* DemoBot::Goal() const {
  if (goal_ == 0) return nullptr;
  std::vector<SceneObject*>& enemies = enemyScratch_;
  enemies.clear();
  engine_.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  for (SceneObject* e : enemies) {
    const HealthComponent* h = e->GetComponent<HealthComponent>();
    if (e->InstanceId() == goal_ && h && !h->IsDead()) return e;
  }
  return nullptr;
}

bool DemoBot::Tried(std::uint64_t target, Move move) const {
  return std::find(failed_.begin(), failed_.end(), std::make_pair(target, move)) != failed_.end();
}

DemoBot::Plan DemoBot::ChooseMove(const Vec3& here, SceneObject& enemy, const std::vector<SceneObject*>& roofs) const {
  Plan plan;
  // Each way across once a level, where the layout allows it; flight does the rest.
  if (enemy.GetTransform().Position().y < 1.0f) return plan;
  // Any gunman the rope, or else the hookshot, reaches from here.
  for (Move move : {Move::Rope, Move::Hook}) {
    if ((move == Move::Rope ? ropePulls_ : hookshots_) > 0) continue;
    for (SceneObject* e : roofs) {
      Plan p;
      p.target = e->InstanceId();
      if (Tried(p.target, move)) continue;
      if (move == Move::Rope ? RopePlan(here, *e, p) : HookPlan(here, *e, p)) {
        p.move = move;
        return p;
      }
    }
  }
  return plan;
}

SceneObject* DemoBot::FlightGoal(const Vec3& here, const std::vector<SceneObject*>& roofs) const {
  // Of the nearest few, the roof from which the rope or the hookshot, still to be shown,
  // reaches another gunman.
  SceneObject* best = roofs.empty() ? nullptr : roofs.front();
  int bestScore = 0;
  for (std::size_t i = 0; i < roofs.size() && i < 4; ++i) {
    Bounds box;
    bool climbable = false;
    if (!BuildingUnder(engine_, *roofs[i], box, climbable)) continue;
    const Vec3 spot = RoofPointBefore(box, roofs[i]->GetTransform().Position(), here);
    int score = 0;
    for (Move move : {Move::Rope, Move::Hook}) {
      if ((move == Move::Rope ? ropePulls_ : hookshots_) > 0) continue;
      for (SceneObject* other : roofs) {
        Plan p;
        if (other == roofs[i]) continue;
        if (move == Move::Rope ? RopePlan(spot, *other, p) : HookPlan(spot, *other, p)) {
          // A rope up a wall is the surer throw: a roof below may be hidden by the near edge.
          score += move == Move::Rope && p.wall ? 2 : 1;
          break;
        }
      }
    }
    if (score > bestScore) {
      best = roofs[i];
      bestScore = score;
    }
  }
  return best;
}

bool DemoBot::RopePlan(const Vec3& here, SceneObject& enemy, Plan& plan) const {
  Bounds box;
  bool climbable = false;
  if (!BuildingUnder(engine_, enemy, box, climbable)) return false;
  plan.box = box;
  const float top = box.Max().y;
  const Vec3 eye = here + Vec3(0.0f, kEyeHeight, 0.0f);
  if (here.y > 2.5f && eye.y > top + 0.8f) return RoofBelow(here, enemy, box, kRopeReach, plan);
  // Up a wall: only a climbable one holds the hero after the pull.
  if (!climbable || eye.y > top) return false;
  plan.wall = true;
  const SceneObject* self = FindPlayer(engine_);
  if (!self) return false;
  return WallHook(engine_, *self, box, here, kRopeReach, here.y < 1.0f ? 16.0f : 20.0f, {12.0f, 10.0f, 8.0f, 6.0f},
                  plan.aim, plan.stand, plan.walk);
}

bool DemoBot::HookPlan(const Vec3& here, SceneObject& enemy, Plan& plan) const {
  const Vec3 there = enemy.GetTransform().Position();
  plan.walk = plan.wall = false;
  Bounds box;
  bool climbable = false;
  if (!BuildingUnder(engine_, enemy, box, climbable)) return false;
  plan.box = box;
  const float top = box.Max().y;
  const float eye = here.y + kEyeHeight;
  const Vec3 chest = there + Vec3(0.0f, 1.2f, 0.0f);
  // Level with him or above: straight at him. A hook that ends climbing still carries its
  // speed upwards, so from below only a wall the hero can catch hold of will do.
  SceneObject* player = FindPlayer(engine_);
  if (!player) return false;
  if (eye > chest.y - 0.5f) {
    // From a roof, from its edge nearest to him: nothing of this roof (nor anyone on it) in
    // the way.
    Vec3 from = here;
    Bounds own;
    bool ownClimbable = false;
    if (here.y > 2.5f && BuildingAt(engine_, here, player, own, ownClimbable)) {
      const Vec3 lo = own.Min(), hi = own.Max();
      from = Vec3(std::clamp(there.x, lo.x + 0.8f, std::max(lo.x + 0.8f, hi.x - 0.8f)), here.y,
                  std::clamp(there.z, lo.z + 0.8f, std::max(lo.z + 0.8f, hi.z - 0.8f)));
    }
    if (ClearLine(engine_, *player, from + Vec3(0.0f, kEyeHeight, 0.0f), chest, &box)) {
      plan.aim = chest;
      plan.stand = from;
      plan.walk = Flat(from - here) > 0.5f;
      return true;
    }
  }
  if (here.y > 2.5f && eye > top + 0.8f && RoofBelow(here, enemy, box, 1e6f, plan)) return true;
  if (!climbable) return false;
  plan.wall = true;
  // On the street, as far back as the climb wants but within a short walk.
  const float up = std::min(16.0f, UpDistance(top, here));
  return WallHook(engine_, *player, box, here, 1e6f, 20.0f, {up, 12.0f, 9.0f}, plan.aim, plan.stand, plan.walk);
}

bool DemoBot::InView(const Vec3& point) const {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  PhysicsWorld* world = PhysicsWorld::Of(engine_);
  if (!cam || !world) return false;
  RaycastHit hit;
  if (!world->Raycast(cam->Position(), cam->Forward(), hit, kInfiniteDistance, kDefaultRaycastLayers,
                      QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(*player)))
    return false;
  return math::SqrMagnitude(hit.point - point) < 4.0f;
}

bool DemoBot::RoofBelow(const Vec3& here, SceneObject& enemy, const Bounds& box, float reach, Plan& plan) const {
  SceneObject* player = FindPlayer(engine_);
  if (!player) return false;
  const Vec3 there = enemy.GetTransform().Position();
  const Vec3 up(0.0f, kEyeHeight, 0.0f);
  // Short of him, at his feet or beyond him: a gunman at the near edge is seen only at a
  // steep angle, the roof behind him at a flatter one.
  Vec3 points[4];
  Vec3 on = Vec3(there.x - here.x, 0.0f, there.z - here.z);
  const float len = Flat(on);
  on = len > 0.1f ? on / len : Vec3(0.0f);
  const float steps[4] = {-1.5f, 0.0f, 3.0f, 6.0f};
  for (int i = 0; i < 4; ++i) points[i] = RoofPointBefore(box, there + on * (steps[i] + 1.5f), here);
  // The bot's own roof, if it stands on one: it may step to its edge for a better view.
  Bounds own;
  bool climbable = false;
  const bool onRoof = BuildingAt(engine_, here, player, own, climbable);
  for (const Vec3& p : points) {
    auto seen = [&](const Vec3& from) {
      // The aiming view looks from a little behind the hero's head.
      Vec3 eye = from + up;
      const Vec3 ahead = Vec3(p.x - from.x, 0.0f, p.z - from.z);
      if (Flat(ahead) > 0.1f) eye -= ahead * (1.2f / Flat(ahead));
      return std::sqrt(math::SqrMagnitude(p - eye)) <= reach && ClearLine(engine_, *player, eye, p, &box);
    };
    plan.aim = p;
    plan.wall = false;
    plan.walk = false;
    if (seen(here)) return true;
    if (!onRoof) continue;
    const Vec3 lo = own.Min(), hi = own.Max();
    plan.stand = Vec3(std::clamp(p.x, lo.x + 0.8f, std::max(lo.x + 0.8f, hi.x - 0.8f)), here.y,
                      std::clamp(p.z, lo.z + 0.8f, std::max(lo.z + 0.8f, hi.z - 0.8f)));
    plan.walk = true;
    if (seen(plan.stand)) return true;
  }
  return false;
}

void DemoBot::GiveUp() {
  failed_.emplace_back(plan_.target, plan_.move);
  plan_ = Plan{};
  goal_ = 0;
}

bool DemoBot::AimAt(InputSink& sink, const Vec3& point, float tolerance) {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  if (!cam) return false;
  const Vec3 to = point - cam->Position();
  const float len = std::sqrt(math::SqrMagnitude(to));
  const Vec3 f = cam->Forward();
  if (len < 0.01f) return true;
  // The view's own direction, not the mouse totals: the aim counts where the screen's
  // centre is.
  const float turn = DeltaDegrees(Yaw(f), Yaw(to));
  const float tilt =
      -std::asin(std::clamp(to.y / len, -1.0f, 1.0f)) * kDegrees + std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kDegrees;
  const float xs = cam->currentState.xMouseSensitivity > 0 ? cam->currentState.xMouseSensitivity : 3.0f;
  const float ys = cam->currentState.yMouseSensitivity > 0 ? cam->currentState.yMouseSensitivity : 3.0f;
  // Half the error each frame: the view settles without swinging past.
  sink.Axis(AxisId::MouseX, std::clamp(0.5f * turn / xs, -10.0f, 10.0f));
  sink.Axis(AxisId::MouseY, std::clamp(-0.5f * tilt / ys, -10.0f, 10.0f));
  return std::fabs(turn) < tolerance && std::fabs(tilt) < tolerance;
}

bool DemoBot::FollowPlan(double now, SceneObject& player, InputSink& sink) {
  axGrapplingRope* rope = player.GetComponent<axGrapplingRope>();
  const Ropebehaviour* hook = player.GetComponent<Ropebehaviour>();
  const FreeClimb* climb = player.GetComponent<FreeClimb>();
  const MotorControllerCore* motor = player.GetComponent<MotorControllerCore>();
  const Vec3 here = player.GetTransform().Position();
  auto phase = [&](Phase p) {
    plan_.phase = p;
    plan_.since = now;
    plan_.pressed = false;
  };
  switch (plan_.phase) {
    case Phase::Walk: {
      const float left = Flat(plan_.stand - here);
      // Up on a roof the spot is near its edge: closer, and at a walk.
      if (!plan_.walk || left < (here.y > 2.5f ? 0.4f : 0.8f)) {
        Release(sink);
        phase(Phase::Aim);
        return true;
      }
      if (now - plan_.since > 20.0) {
        Release(sink);
        GiveUp();
        return false;
      }
      Steer(sink, plan_.stand, left > 6.0f && here.y < 2.5f, 10.0f);
      return true;
    }
    case Phase::Aim: {
      if (plan_.move == Move::Rope) {
        if (!rope) {
          GiveUp();
          return false;
        }
        if (!rope->isAiming) {
          // One press of the aim key; the view settles while the crosshair comes up.
          if (!plan_.pressed) Press(sink, KeyCode::T);
          plan_.pressed = true;
          AimAt(sink, plan_.aim, 1.0f);
          if (now - plan_.since > 1.5) {
            Release(sink);
            GiveUp();
            return false;
          }
          return true;
        }
        const bool onIt = AimAt(sink, plan_.aim, 1.0f);
        // The crosshair says the rope would hook there.
        const bool hooks = rope->isValidTarget && NearBuilding(plan_.box, rope->aimPosition) &&
                           math::SqrMagnitude(rope->aimPosition - plan_.aim) < 16.0f;
        if (onIt && hooks) {
          Release(sink);
          Press(sink, KeyCode::Mouse0);
          phase(Phase::Travel);
        } else if (now - plan_.since > 4.0) {
          Release(sink);
          Press(sink, KeyCode::T);  // put the rope away
          GiveUp();
          return false;
        }
        return true;
      }
      // Fired only when what the view's centre is on is the point planned.
      const bool onIt = AimAt(sink, plan_.aim, 0.8f) && InView(plan_.aim);
      if (onIt) {
        Release(sink);
        Press(sink, KeyCode::E);
        phase(Phase::Travel);
      } else if (now - plan_.since > 3.0) {
        Release(sink);
        GiveUp();
        return false;
      }
      return true;
    }
    case Phase::Travel: {
      const bool busy = plan_.move == Move::Rope
                            ? rope && rope->grapplingRopeState != axGrapplingRope::GrapplingRopeStateType::None
                            : hook && hook->state != Ropebehaviour::State::Normal;
      if (busy) {
        plan_.started = true;
        if (now - plan_.since > 12.0 && plan_.move == Move::Hook && !plan_.pressed) {
          Press(sink, KeyCode::E);  // stuck on the way: let go
          plan_.pressed = true;
        }
        return true;
      }
      if (!plan_.started) {
        if (now - plan_.since < 1.0) return true;
        GiveUp();  // the press took nothing
        return false;
      }
      phase(Phase::Climb);
      return true;
    }
    case Phase::Climb: {
      const bool climbing = climb && (climb->dragInfo.inDrag || climb->isClimbingUp);
      const bool grounded = motor && motor->isGrounded;
      plan_.climbed = plan_.climbed || climbing;
      // The pull's end counts as standing until the fall begins: over only once the climb
      // is done, or when none came.
      const bool over = !climbing && grounded && (plan_.climbed || now - plan_.since > 2.0);
      if (over || now - plan_.since > 45.0 || (!plan_.wall && now - plan_.since > 3.0)) {
        Release(sink);
        plan_ = Plan{};
        return false;
      }
      if (!plan_.wall) return true;
      // Into the wall: the climb takes hold and goes up while forward is held.
      sink.Axis(AxisId::Vertical, 1.0f);
      moving_ = true;
      return true;
    }
  }
  return false;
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
  if (auto* s = engine_.GetSystem<StoredSettings>()) r.coins = s->GetInt(kKeyPrice);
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
