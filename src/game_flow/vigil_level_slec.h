#pragma once
// The level selection screen: one button per level, a lock marker (child 1 of each button)
// on every level not yet unlocked, a highlight on the newest unlocked level, and the start
// of the chosen level's cutscene 3 s after a press on an unlocked level. A press on a locked
// level says, in the scene's screen message, which level to win first.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Button;
class SceneObject;

class VigilLevel_Slec : public Component {
 public:
  VigilLevel_Slec() = default;

  std::vector<Handle<Button>> LvBtn;
  std::vector<Handle<SceneObject>> Outline;
  int VigilUnlock = 0;
  Handle<SceneObject> Loading;

  void Start() override;

  void LevelButton(int Lvnumber);
  void Unlock_Lv(int num);
  void Cutscene();

  // "Level 3 is locked.\nWin level 2 to unlock it." for index 2.
  static std::string LockedMessage(int Lvnumber);

 private:
  int chosenLevel_ = -1;  // the last unlocked level pressed, stored again when the load runs
};

}  // namespace vigil
