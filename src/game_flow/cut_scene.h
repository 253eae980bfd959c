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
#include "game_flow/scene_reference.h"

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

class CutScene : public Component {
 public:
  static constexpr double kSkipDelaySeconds = 10.0;
  static constexpr double kLoadDelaySeconds = 3.0;
  static constexpr double kLevel0OpeningSeconds = 15.0;
  // `index` when no level could be read: outside 0..4, so no timetable runs.
  static constexpr std::int32_t kNoLevel = -1;

  CutScene() = default;

  Handle<SceneObject> Environment;
  Handle<SceneObject> Intro_Screen;
  Handle<SceneObject> Fadeout;
  Handle<SceneObject> skipbtn;
  Handle<SceneObject> Fade_In;
  Handle<SceneObject> Sea_View;
  Handle<SceneObject> Camera_Cut;
  Handle<SceneObject> Camera_Cut2;
  Handle<SceneObject> Camera_Cut3;
  Handle<SceneObject> Brother;
  Handle<SceneObject> Brother_Intro;
  Handle<SceneObject> Gangster_Outer;
  Handle<SceneObject> Gangster_Enter;
  Handle<SceneObject> Camera_Cut4;
  Handle<SceneObject> Camera_Cut5;
  Handle<SceneObject> Car;
  Handle<SceneObject> Car2;
  Handle<SceneObject> GangsterRechd;
  Handle<SceneObject> GangsterIntro;
  Handle<SceneObject> Gangster3;
  Handle<SceneObject> Gangster4;
  Handle<SceneObject> Loading;
  Handle<SceneObject> CompletePanel;
  Handle<SceneObject> Hero_Run;
  Handle<SceneObject> EndModel;
  Handle<SceneObject> JusticeIntro;
  Handle<SceneObject> Dialogue;
  Handle<SceneObject> VS;
  std::int32_t index = 0;
  std::vector<Handle<SceneObject>> Cutscene;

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
    Handle<SceneObject> CutScene::*field;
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
  bool SetShown(const Handle<SceneObject>& object, bool shown, std::string_view field) {
    return vigil::SetShown(object, shown, kClassName, field);
  }
  static constexpr std::string_view kClassName = "CutScene";
  bool StartAnimator(const Handle<SceneObject>& object, std::string_view field);
  // The level's timetable after the opening: fade at `fadeAt` seconds from the timetable's
  // start (`start`, game time), completion panel 3 s later.
  Routine FinalFade(double start, double fadeAt);
  // Waits until `at` seconds after `start` (game time); no wait when that moment has passed.
  // Counting from the start keeps every shot on its time whatever the frames' lengths, where
  // waits one after the other would each add their frame's overshoot.
  detail::SimpleWait<RoutineWait::Seconds> Until(double start, double at) const;
  bool Due(double start, double at) const;
};

}  // namespace vigil
