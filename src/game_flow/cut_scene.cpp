/*
 * Plays the timed cutscene of the stored level by showing and hiding scene objects and starting
 * animators. Awake must run first: it reads the level into index, by which the routine begun in
 * Start picks its timetable. Level 0 walks a table of shots, while levels 1 to 4 have short
 * sequences that end in FinalFade. Times are measured from a single start, so late frames don't
 * add up. The skip button works apart from the routine and leads through NextLoading to the
 * gameplay scene.
 */
#include "game_flow/cut_scene.h"

#include "game_flow/ads_manager.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/animation/animator.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"

namespace vigil {
namespace {

void FieldNotSet(std::string_view field) { ReportFieldNotSet("CutScene", field); }

using Op = CutScene::ShotOp;
// Builds the member pointer and the name used in error messages from the same token, so a message
// can't name a different field than the one acted on.
#define VIGIL_SHOT(op, field) \
  CutScene::ShotAction { Op::op, &CutScene::field, #field }

}  // namespace

// Built on the first call and shared afterwards. It holds member pointers rather than objects, so
// Apply can use it with whichever CutScene is running. The number above each shot is its start in
// seconds, and the number closing it is the wait until the next: the shot at 20 waits 3, so the
// next starts at 23. Changing one wait moves every later shot.
const std::vector<CutScene::Shot>& CutScene::Level0Shots() {
  static const std::vector<Shot> shots = {
      // 15
      {{VIGIL_SHOT(Hide, Intro_Screen), VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Show, Sea_View),
        VIGIL_SHOT(StartAnimator, Camera_Cut)},
       5},
      // 20
      {{VIGIL_SHOT(Hide, Sea_View), VIGIL_SHOT(Show, Fade_In), VIGIL_SHOT(Hide, Fadeout)}, 3},
      // 23
      {{VIGIL_SHOT(Show, Brother), VIGIL_SHOT(Show, Camera_Cut2), VIGIL_SHOT(Hide, Camera_Cut),
        VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In)},
       3},
      // 26
      {{VIGIL_SHOT(StartAnimator, Camera_Cut2)}, 3},
      // 29
      {{VIGIL_SHOT(Show, Brother_Intro)}, 11},
      // 40
      {{VIGIL_SHOT(Show, Fade_In), VIGIL_SHOT(Hide, Fadeout)}, 3},
      // 43
      {{VIGIL_SHOT(Hide, Brother_Intro), VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In),
        VIGIL_SHOT(Show, Camera_Cut3), VIGIL_SHOT(Hide, Camera_Cut2), VIGIL_SHOT(Show, GangsterIntro)},
       13},
      // 56
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In)}, 3},
      // 59
      {{VIGIL_SHOT(Hide, GangsterIntro), VIGIL_SHOT(Show, Camera_Cut4), VIGIL_SHOT(Hide, Camera_Cut3),
        VIGIL_SHOT(Show, Gangster_Enter), VIGIL_SHOT(Hide, Gangster_Outer), VIGIL_SHOT(Show, Fadeout),
        VIGIL_SHOT(Hide, Fade_In), VIGIL_SHOT(StartAnimator, Car)},
       3},
      // 62
      {{VIGIL_SHOT(StartAnimator, Camera_Cut4)}, 13},
      // 75
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In)}, 3},
      // 78
      {{VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In), VIGIL_SHOT(Show, Car2), VIGIL_SHOT(Show, Camera_Cut5),
        VIGIL_SHOT(Hide, Camera_Cut4)},
       2},
      // 80
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In), VIGIL_SHOT(Hide, Gangster_Enter)}, 3},
      // 83
      {{VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In), VIGIL_SHOT(Show, GangsterRechd),
        VIGIL_SHOT(Hide, Brother)},
       2},
      // 85
      {{VIGIL_SHOT(StartAnimator, Camera_Cut5), VIGIL_SHOT(Show, Dialogue)}, 60},
      // 145
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In)}, 3},
      // 148
      {{VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In)}, 2},
      // 150
      {{VIGIL_SHOT(Hide, Gangster3), VIGIL_SHOT(Show, Gangster4), VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In),
        VIGIL_SHOT(Hide, Dialogue)},
       3},
      // 153
      {{VIGIL_SHOT(Show, Hero_Run), VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In),
        VIGIL_SHOT(Hide, Camera_Cut5)},
       2},
      // 155
      {{VIGIL_SHOT(Show, JusticeIntro), VIGIL_SHOT(Hide, Gangster4), VIGIL_SHOT(Hide, GangsterRechd),
        VIGIL_SHOT(Hide, Car2)},
       10},
      // 165
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In)}, 3},
      // 168
      {{VIGIL_SHOT(Show, Fadeout), VIGIL_SHOT(Hide, Fade_In), VIGIL_SHOT(Show, EndModel), VIGIL_SHOT(Hide, Hero_Run),
        VIGIL_SHOT(Hide, JusticeIntro)},
       5},
      // 173
      {{VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Show, Fade_In)}, 3},
      // 176
      {{VIGIL_SHOT(Show, CompletePanel), VIGIL_SHOT(Hide, Fadeout), VIGIL_SHOT(Hide, Fade_In)}, 0},
  };
  return shots;
}

#undef VIGIL_SHOT

void CutScene::Awake() {
  // The level is read first, so a set-up that stops on a missing reference still runs this
  // level's timetable (or none), never level 0's.
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) {
    index = kNoLevel;
    Log::Error("NullReferenceException: CutScene: no StoredSettings");
    return;
  }
  index = settings->GetInt(kKeyVigilLevel);
  if (!SetShown(Environment, true, "Environment")) return;
  if (AppServices* services = GetEngine().GetSystem<AppServices>())
    services->SetScreenSleepTimeout(AppServices::kNeverSleep);
  else Log::Error("NullReferenceException: CutScene: no AppServices");
  // The stored number is checked at both ends before it is used as a subscript; with five entries,
  // 5 is refused. index keeps its value, so Start still runs that level's timetable without the
  // content.
  if (index < 0 || static_cast<std::size_t>(index) >= Cutscene.size()) {
    Log::Error("NullReferenceException: CutScene.Cutscene has no entry for level " + std::to_string(index));
    return;
  }
  if (SceneObject* content = Cutscene[static_cast<std::size_t>(index)].Get()) content->SetActive(true);
  else Log::Error("NullReferenceException: CutScene.Cutscene[" + std::to_string(index) + "] is not set");
}

void CutScene::Start() {
  StartRoutine(LoadCutscene());
  if (AppServices* services = GetEngine().GetSystem<AppServices>()) services->SetBrightness(1.0f);
  else Log::Error("NullReferenceException: CutScene: no AppServices");
  // Runs on its own timer, so the skip button comes up even when the level has no timetable or its
  // timetable stopped early.
  Invoke("SkipActive", kSkipDelaySeconds, [this] { SkipActive(); });
  if (AdsManager* ads = AdsManager::Instance.Get()) ads->ShowBannerAd();
  else Log::Error("NullReferenceException: CutScene: no AdsManager");
}

// False means the object or its animator is missing; passed back through Apply, it ends the level
// 0 timetable.
bool CutScene::StartAnimator(const Handle<SceneObject>& object, std::string_view field) {
  SceneObject* go = object.Get();
  if (!go) {
    FieldNotSet(field);
    return false;
  }
  // The scene keeps the object's animator disabled until its shot.
  Animator* animator = go->GetComponent<Animator>();
  if (!animator) {
    Log::Error("NullReferenceException: CutScene." + std::string(field) + " has no animator");
    return false;
  }
  animator->SetEnabled(true);
  return true;
}

// Resolves the table's member pointer on this instance, then carries out the operation. The
// actions of one shot run in listed order with no wait between them.
bool CutScene::Apply(const ShotAction& action) {
  const Handle<SceneObject>& object = this->*action.field;
  switch (action.op) {
    case ShotOp::Show:
      return SetShown(object, true, action.name);
    case ShotOp::Hide:
      return SetShown(object, false, action.name);
    case ShotOp::StartAnimator:
      return StartAnimator(object, action.name);
  }
  // Reached only if op holds none of the three values; the timetable then stops.
  return false;
}

// The tiny slack lets a wait that ends a rounding error early still count as finished.
bool CutScene::Due(double start, double at) const { return GetTime().TimeSinceStart() + 1e-9 >= start + at; }

// Gives the time left from now, not the planned gap. With start 100, a shot due at 20 and the
// clock at 115.02, it waits 4.98 s, which makes up for the late frame. Callers check Due first, so
// the wait is positive.
detail::SimpleWait<RoutineWait::Seconds> CutScene::Until(double start, double at) const {
  return WaitForSeconds(start + at - GetTime().TimeSinceStart());
}

// Shared ending of levels 1 to 4: the fade at fadeAt, the completion panel 3 s later. For level 1
// that is 36 and 39 s after the start. A missing Fade_In ends it before the panel.
Routine CutScene::FinalFade(double start, double fadeAt) {
  if (!Due(start, fadeAt)) co_await Until(start, fadeAt);
  if (!SetShown(Fade_In, true, "Fade_In")) co_return;
  if (!Due(start, fadeAt + 3.0)) co_await Until(start, fadeAt + 3.0);
  SetShown(CompletePanel, true, "CompletePanel");
}

Routine CutScene::LoadCutscene() {
  // Taken once, before any wait; every time below is an offset from it.
  const double start = GetTime().TimeSinceStart();
  switch (index) {
    case 0: {
      double at = kLevel0OpeningSeconds;
      if (!Due(start, at)) co_await Until(start, at);
      for (const Shot& shot : Level0Shots()) {
        for (const ShotAction& action : shot.actions)
          if (!Apply(action)) co_return;
        // Adds to the planned time, not to the current clock, so lateness isn't carried into later
        // shots.
        at += shot.wait;
        // When a slow frame has already passed this time, the next shot is applied at once.
        // Several overdue shots run in order this way, leaving the scene as if each had been on
        // time.
        if (!Due(start, at)) co_await Until(start, at);
      }
      co_return;
    }
    case 1:
      if (!SetShown(Intro_Screen, false, "Intro_Screen")) co_return;
      co_await FinalFade(start, 36.0);
      co_return;
    case 2:
      if (!SetShown(Intro_Screen, false, "Intro_Screen")) co_return;
      co_await FinalFade(start, 13.0);
      co_return;
    case 3:
      if (!SetShown(Intro_Screen, false, "Intro_Screen")) co_return;
      co_await FinalFade(start, 35.0);
      co_return;
    case 4:
      if (!SetShown(Intro_Screen, false, "Intro_Screen")) co_return;
      if (!Due(start, 2.0)) co_await Until(start, 2.0);
      if (!SetShown(VS, true, "VS")) co_return;
      // Counted from the start of the scene, not from the moment VS appears: VS at 2 s, the fade
      // at 8 s and the panel at 11 s.
      co_await FinalFade(start, 8.0);
      co_return;
    default:
      // No timetable for this index: only the skip button leads on.
      co_return;
  }
}

// Puts the loading screen up first and changes scene after a delay, so there is time for it to be
// seen. The timetable isn't stopped and may go on until the scene changes.
void CutScene::NextLoading() {
  if (!SetShown(Loading, true, "Loading")) return;
  Invoke("DelayLoad", kLoadDelaySeconds, [this] { DelayLoad(); });
}

void CutScene::OnclickSkipbtn() { NextLoading(); }

void CutScene::DelayLoad() { GetEngine().LoadScene(kSceneGamePlay); }

void CutScene::SkipActive() { SetShown(skipbtn, true, "skipbtn"); }

}  // namespace vigil
