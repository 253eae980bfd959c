#include "game_flow/game_controller.h"

#include <algorithm>

#include "game_flow/ads_manager.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_listener.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"

namespace vigil {
namespace {

void FieldNotSet(std::string_view field) { ReportFieldNotSet("GameController", field); }

std::int32_t AddCoins(std::int32_t balance, std::int32_t coins) { return math::SaturatingAdd(balance, coins); }

}  // namespace

StoredSettings* GameController::Settings() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) Log::Error("NullReferenceException: GameController: no StoredSettings");
  return settings;
}

SceneObject* GameController::LevelEntry(const std::vector<Handle<SceneObject>>& list, std::string_view field) {
  if (levelno < 0 || static_cast<std::size_t>(levelno) >= list.size()) {
    Log::Error("NullReferenceException: GameController." + std::string(field) + " has no entry for level " +
               std::to_string(levelno));
    return nullptr;
  }
  SceneObject* go = list[static_cast<std::size_t>(levelno)].Get();
  if (!go)
    Log::Error("NullReferenceException: GameController." + std::string(field) + "[" + std::to_string(levelno) +
               "] is not set");
  return go;
}

void GameController::Awake() {
  // No enemy count yet means no win: a set-up that stops on a missing reference must not
  // count as a level won on its first frame (and pay for it). A loss still ends the level.
  deadno = kNoEnemyCount;
  StoredSettings* settings = Settings();
  if (!settings) return;
  levelno = settings->GetInt(kKeyVigilLevel);
  if (!SetShown(Enviroment, true, "Enviroment")) return;
  if (levelno < 0 || static_cast<std::size_t>(levelno) >= Enemy.size()) {
    Log::Error("NullReferenceException: GameController.Enemy has no entry for level " + std::to_string(levelno));
    return;
  }
  deadno = Enemy[static_cast<std::size_t>(levelno)];
  SceneObject* player = Player.Get();
  if (!player) return FieldNotSet("Player");
  SceneObject* spawn = LevelEntry(Spawn, "Spawn");
  if (!spawn) return;
  player->GetTransform().SetEulerAngles(spawn->GetTransform().EulerAngles());
}

void GameController::Start() {
  SceneObject* level = LevelEntry(Levels, "Levels");
  if (!level) return;
  level->SetActive(true);
  if (!SetShown(InstructionPanel, true, "InstructionPanel")) return;
  Text* text = Instruction_Text.Get();
  if (!text) return FieldNotSet("Instruction_Text");
  const bool hasEntry = levelno >= 0 && static_cast<std::size_t>(levelno) < Instruction.size();
  text->SetText(hasEntry ? std::string_view(Instruction[static_cast<std::size_t>(levelno)]) : std::string_view());
  SceneObject* player = Player.Get();
  if (!player) return FieldNotSet("Player");
  SceneObject* spawn = LevelEntry(Spawn, "Spawn");
  if (!spawn) return;
  player->GetTransform().SetPosition(spawn->GetTransform().Position());
  Invoke("delayOff", kDelayOffSeconds, [this] { delayOff(); });
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowBannerAd();
  else Log::Error("NullReferenceException: GameController: no AdsManager");
}

void GameController::delayOff() {
  if (!HideControls()) return;
  LogEvent(kEventGameplay);
}

bool GameController::HideControls() {
  return SetShown(VigilUi, false, "VigilUi") && SetShown(VigilUi2, false, "VigilUi2") && SetShown(Map, false, "Map");
}

void GameController::Update() {
  if (deadno == 0 && !NoRepeat) {
    StartRoutine(DelayEnd());
    LevelEnd = kWon;
    // Marked handled before anything that could stop on a missing reference, so a scene
    // error can never pay the reward a second time.
    NoRepeat = true;
    ProgressStep();
    HideControls();
  } else if (LevelEnd == kLost && !NoRepeat) {
    StartRoutine(DelayEnd());
    NoRepeat = true;
  }
}

void GameController::ProgressStep() {
  StoredSettings* settings = Settings();
  if (!settings) return;
  if (levelno >= kLastLevel) {
    settings->SetInt(kKeyVigilLevel, 0);
    return;
  }
  // One transaction: no crash can pay the coins without advancing, or advance without
  // unlocking.
  const std::int32_t coins = AddCoins(settings->GetInt(kKeyPrice), kLevelReward);
  const std::int32_t next = settings->GetInt(kKeyVigilLevel) + 1;
  const std::int32_t unlocked = settings->GetInt(kKeyUnlockVigilLv);
  if (unlocked == next) {
    settings->SetInts({{kKeyPrice, coins}, {kKeyVigilLevel, next}, {kKeyUnlockVigilLv, unlocked + 1}});
  } else {
    settings->SetInts({{kKeyPrice, coins}, {kKeyVigilLevel, next}});
  }
}

Routine GameController::DelayEnd() {
  co_await WaitForSeconds(kEndDelaySeconds);
  if (LevelEnd == kWon) {
    if (!SetShown(LevelComplete, true, "LevelComplete")) co_return;
    LogEvent(kEventLevelComplete);
  } else {
    if (!SetShown(LevelFail, true, "LevelFail")) co_return;
    LogEvent(kEventLevelFail);
  }
}

void GameController::LogEvent(std::string_view prefix) {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->LogEvent(LevelEventName(prefix, levelno));
  else Log::Error("NullReferenceException: GameController: no AdsManager");
}

void GameController::OnDead_() { --deadno; }

void GameController::PlayerDead_() {
  LevelEnd = kLost;
  HideControls();
}

void GameController::SetPlaying(bool playing) {
  GetEngine().GetTime().SetTimeScale(playing ? 1.0f : 0.0f);
  AudioListener::SetVolume(playing ? 1.0f : 0.0f);
}

void GameController::Pause() {
  SetPlaying(false);
  SetShown(ResumePanel, true, "ResumePanel");
}

void GameController::Resume() {
  SetPlaying(true);
  SetShown(ResumePanel, false, "ResumePanel");
}

void GameController::Restart1() {
  SetPlaying(true);
  if (!SetShown(Loading, true, "Loading")) return;
  Invoke("DelayRestrt", kLoadDelaySeconds, [this] { DelayRestrt(); });
}

std::int32_t GameController::PreviousLevel(std::int32_t stored) {
  if (stored <= 0) return kLastLevel;
  return std::min<std::int32_t>(stored - 1, kLastLevel);
}

void GameController::Restart2() {
  // Every way out of a level runs the game again, also when a reload is already pending (a
  // pause in between would otherwise hold that reload at time scale 0 for good).
  SetPlaying(true);
  // A second press before the reload keeps the load scheduled and does not step back again.
  if (IsInvoking("DelayRestrt")) return;
  if (!SetShown(Loading, true, "Loading")) return;
  if (StoredSettings* settings = Settings())
    settings->SetInt(kKeyVigilLevel, PreviousLevel(settings->GetInt(kKeyVigilLevel)));
  Invoke("DelayRestrt", kLoadDelaySeconds, [this] { DelayRestrt(); });
}

void GameController::Home() {
  SetPlaying(true);
  if (!SetShown(Loading, true, "Loading")) return;
  Invoke("DelayMenu", kLoadDelaySeconds, [this] { DelayMenu(); });
}

void GameController::DelayRestrt() { GetEngine().LoadScene(kSceneGamePlay); }

void GameController::DelayMenu() { GetEngine().LoadScene(kSceneMainMenu); }

}  // namespace vigil
