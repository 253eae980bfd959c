// The demo bot, its screens: what the player reads off the screen (the panels and buttons
// that show, what the middle of the view is on) and the taps that take it from the splash
// through the menus into each level, and the line it prints when a level ends.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/demo_bot.h"
#include "app/demo_bot_world.h"
#include "app/script_verbs.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/core/core.h"
#include "platform/package/character_camera.h"
#include "platform/package/character_input.h"
#include "platform/physics/physics_world.h"
#include "platform/storage/stored_settings.h"

namespace vigil::app {

using namespace bot;

DemoBot::DemoBot(Engine& engine, int levels, std::ostream& out) : engine_(engine), levelsToPlay_(levels), out_(out) {
  // Plans given up in a level and the levels' results, so neither allocates in play.
  failed_.reserve(32);
  results_.reserve(static_cast<std::size_t>(std::max(levels, 1)));
}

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
  Fight(now, *player, sink);
}

bool DemoBot::ViewPoint(Vec3& point) const {
  SceneObject* player = FindPlayer(engine_);
  auto* input = player ? player->GetComponent<CharacterInput>() : nullptr;
  CharacterCamera* cam = input ? input->tpCamera.Get() : nullptr;
  PhysicsWorld* world = PhysicsWorld::Of(engine_);
  if (!cam || !world) return false;
  RaycastHit hit;
  if (!world->Raycast(cam->Position(), cam->Forward(), hit, kInfiniteDistance, kDefaultRaycastLayers,
                      QueryTriggerInteraction::Ignore, QueryIgnore::Hierarchy(*player)))
    return false;
  point = hit.point;
  return true;
}

bool DemoBot::InView(const Vec3& point) const {
  Vec3 seen;
  return ViewPoint(seen) && math::SqrMagnitude(seen - point) < 4.0f;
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
