#pragma once
// The controller of the "Cutscene" scene: plays the chosen level's introduction on a fixed
// timetable, shows the skip button after 10 s and the completion panel when the introduction
// is over; either button loads "GamePlay" 3 s later. Level 0's 24 shots are driven from here
// by showing and hiding objects and starting their animators; levels 1 to 4 play their own
// cutscene object and only the final fade, the panel and (level 4) the versus display are
// timed here. Every wait counts game time; nothing here changes the time scale.
//
// A reference the timetable needs but the scene left unset logs one error naming the field
// and ends the timetable there; the skip button still leads on.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class GameObject;

class CutScene : public Component {
 public:
  static constexpr double kSkipDelaySeconds = 10.0;
  static constexpr double kLoadDelaySeconds = 3.0;
  static constexpr double kLevel0OpeningSeconds = 15.0;

  CutScene() = default;

  Handle<GameObject> Environment;
  Handle<GameObject> Intro_Screen;
  Handle<GameObject> Fadeout;
  Handle<GameObject> skipbtn;
  Handle<GameObject> Fade_In;
  Handle<GameObject> Sea_View;
  Handle<GameObject> Camera_Cut;
  Handle<GameObject> Camera_Cut2;
  Handle<GameObject> Camera_Cut3;
  Handle<GameObject> Brother;
  Handle<GameObject> Brother_Intro;
  Handle<GameObject> Gangster_Outer;
  Handle<GameObject> Gangster_Enter;
  Handle<GameObject> Camera_Cut4;
  Handle<GameObject> Camera_Cut5;
  Handle<GameObject> Car;
  Handle<GameObject> Car2;
  Handle<GameObject> GangsterRechd;
  Handle<GameObject> GangsterIntro;
  Handle<GameObject> Gangster3;
  Handle<GameObject> Gangster4;
  Handle<GameObject> Loading;
  Handle<GameObject> CompletePanel;
  Handle<GameObject> Hero_Run;
  Handle<GameObject> EndModel;
  Handle<GameObject> JusticeIntro;
  Handle<GameObject> Dialogue;
  Handle<GameObject> VS;
  std::int32_t index = 0;
  std::vector<Handle<GameObject>> Cutscene;

  void Awake() override;
  void Start() override;

  // Buttons.
  void NextLoading();
  void OnclickSkipbtn();
  // Internal steps.
  void DelayLoad();
  void SkipActive();

  // One step of level 0's timetable: what is done at once, then the wait before the next.
  enum class ShotOp : std::uint8_t { Show, Hide, StartAnimator };
  struct ShotAction {
    ShotOp op;
    Handle<GameObject> CutScene::*field;
    std::string_view name;
  };
  struct Shot {
    std::vector<ShotAction> actions;
    double wait;  // 0 for the last shot, which ends the routine
  };
  static const std::vector<Shot>& Level0Shots();

 private:
  Routine LoadCutscene();
  bool Apply(const ShotAction& action);
  bool SetShown(const Handle<GameObject>& object, bool shown, std::string_view field);
  bool StartAnimator(const Handle<GameObject>& object, std::string_view field);
  // The level's timetable after the opening: fade, (versus,) completion panel.
  Routine FinalFade(double wait);
};

}  // namespace vigil
