#pragma once
// The controller of the "GamePlay" scene: sets up the stored level, counts enemy deaths,
// decides win (checked first) or loss each frame, pays and advances the stored progress on a
// win, shows the result panel 3 s later and serves the pause, restart and home buttons.
//
// Panels never stack: the pause panel opens only while no other panel (mission, result,
// loading) is up, and the HUD comes back with the mission panel's OK only while the level is
// still being played. Escape, P or a gamepad's Start pause and resume.
//
// The scene calls OnDead_ once per enemy death and PlayerDead_ once for the player's death.
// A reference the scene left unset is a configuration error: the call that needs it logs one
// error naming the field and stops there; the controller carries on with its next callback.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "game_flow/scene_reference.h"

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;
class StoredSettings;
class Text;

class GameController : public Component {
 public:
  static constexpr int kLastLevel = 4;
  static constexpr std::int32_t kLevelReward = 1000;
  static constexpr double kDelayOffSeconds = 0.3;
  static constexpr double kEndDelaySeconds = 3.0;
  static constexpr double kLoadDelaySeconds = 3.0;
  // `deadno` before the level's enemy count is read: below zero, so it can never win.
  static constexpr std::int32_t kNoEnemyCount = -1;

  enum LevelEndState : std::int32_t { kRunning = 0, kWon = 1, kLost = 2 };

  GameController() = default;

  Handle<SceneObject> Enviroment;
  Handle<SceneObject> Player;
  Handle<SceneObject> LevelComplete;
  Handle<SceneObject> LevelFail;
  Handle<SceneObject> ResumePanel;
  Handle<SceneObject> InstructionPanel;
  Handle<SceneObject> Loading;
  Handle<SceneObject> VigilUi;
  Handle<SceneObject> VigilUi2;
  Handle<SceneObject> Map;
  std::vector<Handle<SceneObject>> Spawn;
  std::vector<Handle<SceneObject>> Levels;
  std::vector<std::string> Instruction;
  std::vector<std::int32_t> Enemy;
  std::int32_t levelno = 0;
  std::int32_t LevelEnd = 0;
  bool NoRepeat = false;
  std::int32_t deadno = 0;
  Handle<Text> Instruction_Text;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Scene events.
  void OnDead_();
  void PlayerDead_();
  // Buttons.
  // The mission panel's OK: the panel goes, the HUD comes back unless the level is over.
  void CloseInstruction();
  void Pause();
  void Resume();
  void Restart1();
  void Restart2();
  void Home();

  // Internal steps, public for the scene's timing to be observable.
  void delayOff();
  void DelayRestrt();
  void DelayMenu();

  // What Restart2 stores for a stored "VigilLevel": one level back, the last level from 0,
  // always within 0..kLastLevel.
  static std::int32_t PreviousLevel(std::int32_t stored);

  // A panel is up (mission, pause, win, loss or loading): the cursor is free for it.
  bool PanelShown() const;
  // The panel other than the pause panel that is up, or null.
  SceneObject* OtherPanelShown() const;

 private:
  Routine DelayEnd();
  void ProgressStep();
  bool HideControls();
  void ReadPauseKeys();
  void LeaveLevel();
  bool SetShown(const Handle<SceneObject>& object, bool shown, std::string_view field) {
    return vigil::SetShown(object, shown, kClassName, field);
  }
  static constexpr std::string_view kClassName = "GameController";
  SceneObject* LevelEntry(const std::vector<Handle<SceneObject>>& list, std::string_view field);
  StoredSettings* Settings();
  void SetPlaying(bool playing);
  void LogEvent(std::string_view prefix);
};

}  // namespace vigil
