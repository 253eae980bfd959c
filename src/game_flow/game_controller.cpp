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
#include "platform/input/input_system.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_system.h"

namespace vigil {
namespace {

void FieldNotSet(std::string_view field) { ReportFieldNotSet("GameController", field); }

// Holds the balance at the integer limit instead of wrapping: 2147483000 plus 1000 gives
// 2147483647.
std::int32_t AddCoins(std::int32_t balance, std::int32_t coins) { return math::SaturatingAdd(balance, coins); }

bool Shown(const Handle<SceneObject>& h) {
  const SceneObject* o = h.Get();
  return o && o->ActiveInHierarchy();
}

}  // namespace

StoredSettings* GameController::Settings() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) Log::Error("NullReferenceException: GameController: no StoredSettings");
  return settings;
}

// Looks up the current level's object in a per-level list. An index outside the list and an unset
// entry are logged differently, and both return null, so callers must check before use.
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
  // The count is a countdown: with 3 here, the third OnDead_ brings it to 0 and the next Update
  // sees a win. An entry of 0 wins on the first Update.
  deadno = Enemy[static_cast<std::size_t>(levelno)];
  SceneObject* player = Player.Get();
  if (!player) return FieldNotSet("Player");
  SceneObject* spawn = LevelEntry(Spawn, "Spawn");
  if (!spawn) return;
  // Only the rotation is applied here; Start sets the position once the level object has been
  // activated.
  player->GetTransform().SetEulerAngles(spawn->GetTransform().EulerAngles());
}

void GameController::Start() {
  SceneObject* level = LevelEntry(Levels, "Levels");
  if (!level) return;
  level->SetActive(true);
  if (!SetShown(InstructionPanel, true, "InstructionPanel")) return;
  Log::Message("Level " + std::to_string(levelno) + ": mission panel shown");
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
  // A mission closed before this (a quick Return, a slow first frame) has brought the HUD back
  // for good; hiding it now would leave the level with no pause button and no bars.
  const bool missionClosed = InstructionPanel.Get() && !InstructionPanel->ActiveSelf();
  if (!missionClosed && !HideControls()) return;
  LogEvent(kEventGameplay);
}

bool GameController::HideControls() {
  // The chain stops at the first unset field, so the objects after it keep their current state.
  return SetShown(VigilUi, false, "VigilUi") && SetShown(VigilUi2, false, "VigilUi2") && SetShown(Map, false, "Map");
}

SceneObject* GameController::OtherPanelShown() const {
  for (const Handle<SceneObject>* h : {&InstructionPanel, &LevelComplete, &LevelFail, &Loading})
    if (Shown(*h)) return h->Get();
  return nullptr;
}

bool GameController::PanelShown() const { return Shown(ResumePanel) || OtherPanelShown(); }

void GameController::ReadPauseKeys() {
  const InputSystem* input = GetEngine().GetSystem<InputSystem>();
  if (!input) return;
  const bool toggle = input->GetKeyDown(KeyCode::Escape) || input->GetKeyDown(KeyCode::P) ||
                      input->GetGamepadButtonDown(GamepadButton::Start);
  if (!toggle) return;
  // Escape that a panel took as its back button this frame is spent.
  if (const UiSystem* ui = GetEngine().GetSystem<UiSystem>(); ui && ui->BackPressedThisFrame()) return;
  if (Shown(ResumePanel)) {
    Resume();
  } else if (!OtherPanelShown()) {
    Pause();
  }
}

void GameController::Update() {
  ReadPauseKeys();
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
  // The result takes the screen alone: a mission panel still unread goes.
  if (SceneObject* mission = InstructionPanel.Get()) mission->SetActive(false);
  if (LevelEnd == kWon) {
    if (!SetShown(LevelComplete, true, "LevelComplete")) co_return;
    Log::Message("Win panel shown");
    LogEvent(kEventLevelComplete);
  } else {
    if (!SetShown(LevelFail, true, "LevelFail")) co_return;
    Log::Message("Loss panel shown");
    LogEvent(kEventLevelFail);
  }
}

void GameController::LogEvent(std::string_view prefix) {
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->LogEvent(LevelEventName(prefix, levelno));
  else Log::Error("NullReferenceException: GameController: no AdsManager");
}

void GameController::OnDead_() { --deadno; }

void GameController::PlayerDead_() {
  // Once a result is on screen the level is over: a fall or a car behind the win panel must not
  // turn the shown win into a loss.
  if (Shown(LevelComplete) || Shown(LevelFail)) return;
  LevelEnd = kLost;
  HideControls();
}

// Switches game time and the global listener volume together, so a paused game is also silent.
void GameController::SetPlaying(bool playing) {
  GetEngine().GetTime().SetTimeScale(playing ? 1.0f : 0.0f);
  AudioListener::SetVolume(playing ? 1.0f : 0.0f);
}

void GameController::CloseInstruction() {
  if (SetShown(InstructionPanel, false, "InstructionPanel")) Log::Message("Mission panel closed");
  // After the hero's death (or a win) the HUD stays hidden, as the level's end hid it.
  if (LevelEnd != kRunning) return;
  SetShown(VigilUi, true, "VigilUi");
  SetShown(VigilUi2, true, "VigilUi2");
  SetShown(Map, true, "Map");
}

void GameController::Pause() {
  // Never over another panel: the mission, a result or the loading overlay keeps its place.
  if (SceneObject* other = OtherPanelShown()) {
    Log::Message("Pause: not over the panel '" + other->Name() + "'");
    return;
  }
  SetPlaying(false);
  if (SetShown(ResumePanel, true, "ResumePanel")) Log::Message("Level paused");
}

void GameController::LeaveLevel() {
  SetPlaying(true);
  // The loading overlay takes the screen alone.
  if (SceneObject* resume = ResumePanel.Get()) resume->SetActive(false);
}

void GameController::Resume() {
  SetPlaying(true);
  if (SetShown(ResumePanel, false, "ResumePanel")) Log::Message("Level resumed");
}

void GameController::Restart1() {
  LeaveLevel();
  if (!SetShown(Loading, true, "Loading")) return;
  Invoke("DelayRestrt", kLoadDelaySeconds, [this] { DelayRestrt(); });
}

// Steps back with wrap-around and clamps oversized values: 3 gives 2, 0 gives 4, and 9 gives 4.
std::int32_t GameController::PreviousLevel(std::int32_t stored) {
  if (stored <= 0) return kLastLevel;
  return std::min<std::int32_t>(stored - 1, kLastLevel);
}

void GameController::Restart2() {
  // Every way out of a level runs the game again, also when a reload is already pending (a
  // pause in between would otherwise hold that reload at time scale 0 for good).
  LeaveLevel();
  // A second press before the reload keeps the load scheduled and does not step back again.
  if (IsInvoking("DelayRestrt")) return;
  if (!SetShown(Loading, true, "Loading")) return;
  if (StoredSettings* settings = Settings())
    settings->SetInt(kKeyVigilLevel, PreviousLevel(settings->GetInt(kKeyVigilLevel)));
  Invoke("DelayRestrt", kLoadDelaySeconds, [this] { DelayRestrt(); });
}

void GameController::Home() {
  LeaveLevel();
  if (!SetShown(Loading, true, "Loading")) return;
  Invoke("DelayMenu", kLoadDelaySeconds, [this] { DelayMenu(); });
}

void GameController::DelayRestrt() {
  Log::Message("Loading the level again");
  GetEngine().LoadScene(kSceneGamePlay);
}

void GameController::DelayMenu() {
  Log::Message("Leaving the level for the main menu");
  GetEngine().LoadScene(kSceneMainMenu);
}

}  // namespace vigil
