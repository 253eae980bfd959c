// The cutscene sequencer on a headless "Cutscene" scene: the per-level timetables, the skip
// button, level 0's 24 shots checked frame by frame against their start times, and the way
// on to "GamePlay".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_flow/cut_scene.h"
#include "game_flow_fixture.h"
#include "platform/animation/animator.h"

namespace vigil::test {
namespace {

// The objects of the scene, by field name, with the state the scene gives them.
const std::vector<std::pair<const char*, bool>> kSceneObjects = {
    {"Environment", false},    {"Intro_Screen", true},   {"Fadeout", false},       {"skipbtn", false},
    {"Fade_In", false},        {"Sea_View", false},      {"Camera_Cut", true},     {"Camera_Cut2", false},
    {"Camera_Cut3", false},    {"Brother", false},       {"Brother_Intro", false}, {"Gangster_Outer", true},
    {"Gangster_Enter", false}, {"Camera_Cut4", false},   {"Camera_Cut5", false},   {"Car", true},
    {"Car2", false},           {"GangsterRechd", false}, {"GangsterIntro", false}, {"Gangster3", true},
    {"Gangster4", false},      {"Loading", false},       {"CompletePanel", false}, {"Hero_Run", false},
    {"EndModel", false},       {"JusticeIntro", false},  {"Dialogue", false},      {"VS", false},
};
// The objects that get an Animator. Each name must also be in kSceneObjects, because Build looks
// it up in the map that list fills and a missing one would give a null pointer.
const std::vector<const char*> kAnimated = {"Camera_Cut", "Camera_Cut2", "Camera_Cut4", "Camera_Cut5", "Car"};

class CutSceneTest : public GameFlowTest {
 protected:
  CutSceneTest() {
    RegisterStubScenes();
    engine.RegisterScene(std::string(kSceneCutscene), [this](Scene& s) { Build(s); });
  }

  void Build(Scene& s) {
    // Tests that loop over levels load the scene several times, so pointers from the previous
    // scene are dropped first.
    objects.clear();
    for (const auto& [name, active] : kSceneObjects) objects[name] = &MakeObject(s, name, active);
    for (const char* name : kAnimated) {
      Animator& clip = objects[name]->AddComponent<Animator>();
      // Animators start switched off, so one that is found enabled later must have been turned on
      // by a shot.
      clip.SetEnabled(false);
    }
    levelContent.clear();
    // Five hidden contents for levels 0 to 4. They are added to the component in this order, so
    // the position in the list is the level number.
    for (int i = 0; i < 5; ++i) levelContent.push_back(&MakeObject(s, "Cutscene" + std::to_string(i), false));
    SceneObject& host = MakeObject(s, "CutScene");
    cut = &AddConfigured<CutScene>(host, [&](CutScene& c) {
      c.Environment = objects["Environment"];
      c.Intro_Screen = objects["Intro_Screen"];
      c.Fadeout = objects["Fadeout"];
      c.skipbtn = objects["skipbtn"];
      c.Fade_In = objects["Fade_In"];
      c.Sea_View = objects["Sea_View"];
      c.Camera_Cut = objects["Camera_Cut"];
      c.Camera_Cut2 = objects["Camera_Cut2"];
      c.Camera_Cut3 = objects["Camera_Cut3"];
      c.Brother = objects["Brother"];
      c.Brother_Intro = objects["Brother_Intro"];
      c.Gangster_Outer = objects["Gangster_Outer"];
      c.Gangster_Enter = objects["Gangster_Enter"];
      c.Camera_Cut4 = objects["Camera_Cut4"];
      c.Camera_Cut5 = objects["Camera_Cut5"];
      c.Car = objects["Car"];
      c.Car2 = objects["Car2"];
      c.GangsterRechd = objects["GangsterRechd"];
      c.GangsterIntro = objects["GangsterIntro"];
      c.Gangster3 = objects["Gangster3"];
      c.Gangster4 = objects["Gangster4"];
      c.Loading = objects["Loading"];
      c.CompletePanel = objects["CompletePanel"];
      c.Hero_Run = objects["Hero_Run"];
      c.EndModel = objects["EndModel"];
      c.JusticeIntro = objects["JusticeIntro"];
      c.Dialogue = objects["Dialogue"];
      c.VS = objects["VS"];
      for (SceneObject* content : levelContent) c.Cutscene.emplace_back(content);
      // Runs after all references are set, so a test can take one away again. It is read while the
      // scene is being built and therefore has to be assigned before StartCutscene.
      if (configure) configure(c);
    });
  }

  void StartCutscene(int level) {
    if (!AdsManager::Instance.In(engine)) ads = &StartAdsManager();
    settings.SetInt(kKeyVigilLevel, level);
    StartScene(kSceneCutscene);
  }
  bool Shown(const char* name) { return objects.at(name)->ActiveSelf(); }
  bool AnimatorOn(const char* name) { return objects.at(name)->GetComponent<Animator>()->Enabled(); }
  // Level 0's objects frame by frame against the shots' start times.
  void CheckLevelZeroShots();

  std::map<std::string, SceneObject*> objects;
  std::vector<SceneObject*> levelContent;
  std::function<void(CutScene&)> configure;
  CutScene* cut = nullptr;
  AdsManager* ads = nullptr;
};

TEST_F(CutSceneTest, CreationShowsSceneryAndTheLevelsContent) {
  // Starts from a dim value, so that the full brightness found later can only have been set by the
  // cutscene.
  services.SetBrightness(0.2f);
  StartCutscene(2);
  EXPECT_EQ(cut->index, 2);
  EXPECT_TRUE(Shown("Environment"));
  EXPECT_TRUE(services.ScreenNeverSleeps());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(levelContent[i]->ActiveSelf(), i == 2) << i;
  // The checks above hold as soon as the scene is created. The brightness, the banner and the
  // hidden intro screen are looked at only after the first frame.
  engine.RunFrame();
  EXPECT_FLOAT_EQ(services.Brightness(), 1.0f);
  EXPECT_TRUE(ads->BannerVisible());
  EXPECT_FALSE(Shown("Intro_Screen"));
  EXPECT_TRUE(log.errors().empty());
}

// One level and the scene time in seconds at which its completion panel appears. That time must be
// later than 10 s, because the test first runs to the skip button's moment and cannot go back.
struct TimetableCase {
  int level;
  double panelAt;
  friend void PrintTo(const TimetableCase& c, std::ostream* os) {
    *os << "level " << c.level << ", panel at " << c.panelAt;
  }
};

class CutSceneTimetableTest : public CutSceneTest, public ::testing::WithParamInterface<TimetableCase> {};

TEST_P(CutSceneTimetableTest, SkipAtTenSecondsPanelAtTheLevelsTime) {
  const TimetableCase& t = GetParam();
  StartCutscene(t.level);
  const double dt = FrameInterval();
  // Stops one frame early and then on the exact time; the pair of checks pins the change to a
  // single frame. The panel below is tested in the same way.
  RunUntilSceneTime(10.0 - dt);
  EXPECT_FALSE(Shown("skipbtn"));
  RunUntilSceneTime(10.0);
  EXPECT_TRUE(Shown("skipbtn"));
  RunUntilSceneTime(t.panelAt - dt);
  EXPECT_FALSE(Shown("CompletePanel"));
  RunUntilSceneTime(t.panelAt);
  EXPECT_TRUE(Shown("CompletePanel"));
  // The sequencer never leaves by itself and never touches the time scale.
  RunUntilSceneTime(t.panelAt + 30.0);
  EXPECT_EQ(loads, (std::vector<std::string>{"Cutscene"}));
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  EXPECT_TRUE(log.errors().empty());
}

// The generated name is made of letters and digits only, as googletest requires for parameterized
// tests.
INSTANTIATE_TEST_SUITE_P(Levels, CutSceneTimetableTest,
                         ::testing::Values(TimetableCase{0, 176.0}, TimetableCase{1, 39.0}, TimetableCase{2, 16.0},
                                           TimetableCase{3, 38.0}, TimetableCase{4, 11.0}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

TEST_F(CutSceneTest, LevelsOneToFourFadeBeforeThePanelAndLevelFourShowsVersus) {
  struct Case {
    int level;
    double fadeAt;
    double versusAt;  // < 0: never
  };
  // The panel follows the fade by three seconds, so level 1 fades at 36 and shows its panel at 39,
  // while level 4 fades at 8 and ends at 11. A negative versus time means that the object must
  // still be hidden once the panel is up.
  for (Case c : {Case{1, 36, -1}, Case{2, 13, -1}, Case{3, 35, -1}, Case{4, 8, 2}}) {
    SCOPED_TRACE(c.level);
    StartCutscene(c.level);
    engine.RunFrame();
    EXPECT_FALSE(Shown("Intro_Screen"));
    const double dt = FrameInterval();
    if (c.versusAt > 0) {
      RunUntilSceneTime(c.versusAt - dt);
      EXPECT_FALSE(Shown("VS"));
      RunUntilSceneTime(c.versusAt);
      EXPECT_TRUE(Shown("VS"));
    }
    RunUntilSceneTime(c.fadeAt - dt);
    EXPECT_FALSE(Shown("Fade_In"));
    RunUntilSceneTime(c.fadeAt);
    EXPECT_TRUE(Shown("Fade_In"));
    RunUntilSceneTime(c.fadeAt + 3.0);
    EXPECT_TRUE(Shown("CompletePanel"));
    if (c.versusAt < 0) {
      EXPECT_FALSE(Shown("VS"));
    }
  }
}

// Level 0's shots as the timetable gives them, with absolute start times.
enum Op { Show, Hide, Animate };
struct Action {
  Op op;
  const char* name;
};
struct ShotRow {
  double start;
  std::vector<Action> actions;
};
// Rows must stay in ascending order of start time, because the check stops at the first row that
// is still in the future. Actions within a row belong to the same frame.
const std::vector<ShotRow> kShots = {
    {15, {{Hide, "Intro_Screen"}, {Show, "Fadeout"}, {Show, "Sea_View"}, {Animate, "Camera_Cut"}}},
    {20, {{Hide, "Sea_View"}, {Show, "Fade_In"}, {Hide, "Fadeout"}}},
    {23, {{Show, "Brother"}, {Show, "Camera_Cut2"}, {Hide, "Camera_Cut"}, {Show, "Fadeout"}, {Hide, "Fade_In"}}},
    {26, {{Animate, "Camera_Cut2"}}},
    {29, {{Show, "Brother_Intro"}}},
    {40, {{Show, "Fade_In"}, {Hide, "Fadeout"}}},
    {43,
     {{Hide, "Brother_Intro"},
      {Show, "Fadeout"},
      {Hide, "Fade_In"},
      {Show, "Camera_Cut3"},
      {Hide, "Camera_Cut2"},
      {Show, "GangsterIntro"}}},
    {56, {{Hide, "Fadeout"}, {Show, "Fade_In"}}},
    {59,
     {{Hide, "GangsterIntro"},
      {Show, "Camera_Cut4"},
      {Hide, "Camera_Cut3"},
      {Show, "Gangster_Enter"},
      {Hide, "Gangster_Outer"},
      {Show, "Fadeout"},
      {Hide, "Fade_In"},
      {Animate, "Car"}}},
    {62, {{Animate, "Camera_Cut4"}}},
    {75, {{Hide, "Fadeout"}, {Show, "Fade_In"}}},
    {78, {{Show, "Fadeout"}, {Hide, "Fade_In"}, {Show, "Car2"}, {Show, "Camera_Cut5"}, {Hide, "Camera_Cut4"}}},
    {80, {{Hide, "Fadeout"}, {Show, "Fade_In"}, {Hide, "Gangster_Enter"}}},
    {83, {{Show, "Fadeout"}, {Hide, "Fade_In"}, {Show, "GangsterRechd"}, {Hide, "Brother"}}},
    {85, {{Animate, "Camera_Cut5"}, {Show, "Dialogue"}}},
    {145, {{Hide, "Fadeout"}, {Show, "Fade_In"}}},
    {148, {{Show, "Fadeout"}, {Hide, "Fade_In"}}},
    {150, {{Hide, "Gangster3"}, {Show, "Gangster4"}, {Hide, "Fadeout"}, {Show, "Fade_In"}, {Hide, "Dialogue"}}},
    {153, {{Show, "Hero_Run"}, {Show, "Fadeout"}, {Hide, "Fade_In"}, {Hide, "Camera_Cut5"}}},
    {155, {{Show, "JusticeIntro"}, {Hide, "Gangster4"}, {Hide, "GangsterRechd"}, {Hide, "Car2"}}},
    {165, {{Hide, "Fadeout"}, {Show, "Fade_In"}}},
    {168, {{Show, "Fadeout"}, {Hide, "Fade_In"}, {Show, "EndModel"}, {Hide, "Hero_Run"}, {Hide, "JusticeIntro"}}},
    {173, {{Hide, "Fadeout"}, {Show, "Fade_In"}}},
    {176, {{Show, "CompletePanel"}, {Hide, "Fadeout"}, {Hide, "Fade_In"}}},
};

// Frames of changing lengths, one after the other, round and round.
class VaryingClock final : public Clock {
 public:
  explicit VaryingClock(std::vector<double> intervals) : intervals_(std::move(intervals)) {}
  // The counter runs on and the remainder wraps it, so with six intervals the seventh frame uses
  // the first one again. The list must not be empty, or the remainder would divide by zero.
  double NextFrameInterval() override { return intervals_[next_++ % intervals_.size()]; }

 private:
  std::vector<double> intervals_;
  std::size_t next_ = 0;
};

struct FrameCase {
  const char* name;
  std::vector<double> intervals;
};

// None of these frame lengths fits the timetable evenly. With 45 ms frames counted from 0, the
// shot at 15 s falls in frame 334, at 15.03 s. The shot at 20 s belongs to frame 445, at 20.025 s;
// a five-second wait counted from 15.03 would miss that frame and come at 20.07 s.
const std::vector<FrameCase> kFrameCases = {
    {"Steady45ms", {0.045}},
    {"Varying", {0.045, 0.013, 0.030, 0.071, 0.022, 0.0167}},
    {"Stutters", {0.0167, 0.0167, 0.0167, 0.25, 0.0167, 0.1}},
};

TEST_F(CutSceneTest, LevelZeroShotsHappenAtTheirStartTimes) { CheckLevelZeroShots(); }

class CutSceneFrameRateTest : public CutSceneTest, public ::testing::WithParamInterface<FrameCase> {
 protected:
  // The clock is replaced before any scene starts, so the whole timetable runs on these frame
  // lengths.
  void SetUp() override { engine.SetClock(std::make_unique<VaryingClock>(GetParam().intervals)); }
};

// Every shot in the first frame at or after its time from the scene's start, however long
// the frames: a frame's overshoot past one shot must not push back the shots after it.
TEST_P(CutSceneFrameRateTest, LevelZeroShotsKeepTheirTimes) { CheckLevelZeroShots(); }

TEST_P(CutSceneFrameRateTest, EveryLevelsPanelComesInTheFirstFrameAtItsTime) {
  // The first frame at or after a given time can overshoot it by less than one frame, so the
  // longest interval bounds how late the panel may be.
  const double longest = *std::max_element(GetParam().intervals.begin(), GetParam().intervals.end());
  for (const auto& [level, panelAt] :
       std::vector<std::pair<int, double>>{{0, 176}, {1, 39}, {2, 16}, {3, 38}, {4, 11}}) {
    SCOPED_TRACE("level " + std::to_string(level));
    StartCutscene(level);
    engine.RunFrame();
    // Gives up five seconds after the due time, so a panel that never comes ends in a failed
    // assertion instead of an endless loop.
    while (!Shown("CompletePanel") && SceneTime() < panelAt + 5.0) {
      // Together with the check after the loop this brackets the due time: the frame before the
      // panel lies before it and the panel's own frame at or after it. The 1e-9 absorbs rounding
      // in the summed frame times.
      const double before = SceneTime();
      engine.RunFrame();
      if (Shown("CompletePanel")) {
        EXPECT_LT(before + 1e-9, panelAt) << "the panel was due a frame earlier";
      }
    }
    ASSERT_TRUE(Shown("CompletePanel"));
    EXPECT_GE(SceneTime() + 1e-9, panelAt);
    EXPECT_LT(SceneTime(), panelAt + longest);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, CutSceneFrameRateTest, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After every frame, compares all objects and Animators with a state worked out afresh from the
// table. This catches a shot that comes early, late or not at all, and also a change to an object
// that no shot should have touched.
void CutSceneTest::CheckLevelZeroShots() {
  ASSERT_EQ(kShots.size(), 24u);
  // The expected state of every object at a moment: the scene's own, then every shot begun.
  auto expected = [&](double t) {
    std::map<std::string, bool> shown, animated;
    for (const auto& [name, active] : kSceneObjects) shown[name] = active;
    for (const char* name : kAnimated) animated[name] = false;
    // The scene places Environment hidden, but the cutscene shows it on creation. The skip button
    // is likewise no part of the shots and follows its own time of 10 s.
    shown["Environment"] = true;
    shown["skipbtn"] = t + 1e-9 >= 10.0;
    for (const ShotRow& row : kShots) {
      if (row.start > t + 1e-9) break;
      for (const Action& a : row.actions) {
        if (a.op == Animate) animated[a.name] = true;
        else shown[a.name] = a.op == Show;
      }
    }
    return std::make_pair(shown, animated);
  };
  StartCutscene(0);
  int mismatches = 0;
  // Runs on to 185 s, nine seconds past the last shot, to catch late changes. One wrong object
  // would fail again in every frame, so the loop ends once five mismatches have been counted.
  for (engine.RunFrame(); SceneTime() < 185.0 && mismatches < 5; engine.RunFrame()) {
    const double t = SceneTime();
    const auto [shown, animated] = expected(t);
    for (const auto& [name, want] : shown)
      if (Shown(name.c_str()) != want) {
        ++mismatches;
        ADD_FAILURE() << name << " at " << t << " s: shown " << !want << ", expected " << want;
      }
    for (const auto& [name, want] : animated)
      if (AnimatorOn(name.c_str()) != want) {
        ++mismatches;
        ADD_FAILURE() << name << " animator at " << t << " s: " << !want << ", expected " << want;
      }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(CutSceneTest, IndexOutsideTheLevelsNeverShowsThePanelButSkipLeadsOn) {
  // Valid levels are 0 to 4, so these are one below, one above and one far above the range.
  for (int level : {-1, 5, 12}) {
    SCOPED_TRACE(level);
    log.Clear();
    // Each pass starts with an empty record, so the expected pair of loads at the end belongs to
    // this level alone.
    loads.clear();
    StartCutscene(level);
    RunUntilSceneTime(200.0);
    EXPECT_FALSE(Shown("CompletePanel"));
    EXPECT_TRUE(Shown("Intro_Screen"));
    EXPECT_TRUE(Shown("skipbtn"));
    for (SceneObject* content : levelContent) EXPECT_FALSE(content->ActiveSelf());
    EXPECT_EQ(log.Count("NullReferenceException: CutScene.Cutscene has no entry for level " + std::to_string(level)),
              1u);
    // Pressed at 200 s, and the load follows three seconds later, hence the check at 203.
    cut->OnclickSkipbtn();
    RunUntilSceneTime(203.0);
    EXPECT_EQ(loads, (std::vector<std::string>{"Cutscene", "GamePlay"}));
  }
}

TEST_F(CutSceneTest, SkipDuringTheDialogueLoadsGamePlayThreeSecondsLaterWhileShotsRunOn) {
  StartCutscene(0);
  const double dt = FrameInterval();
  RunUntilSceneTime(143.5);
  ASSERT_TRUE(Shown("Dialogue"));
  // Pressing at 143.5 s makes the load due at 146.5 s, which leaves the shot at 145 s inside the
  // waiting time.
  cut->OnclickSkipbtn();
  EXPECT_TRUE(Shown("Loading"));
  // A second press schedules a second load; the first one replaces the scene.
  RunUntilSceneTime(144.0);
  cut->OnclickSkipbtn();
  RunUntilSceneTime(146.5 - dt);
  EXPECT_EQ(loads, (std::vector<std::string>{"Cutscene"}));
  // The shot due at 145 s still happened.
  EXPECT_TRUE(Shown("Fade_In"));
  EXPECT_FALSE(Shown("Fadeout"));
  RunUntilSceneTime(146.5);
  EXPECT_EQ(loads, (std::vector<std::string>{"Cutscene", "GamePlay"}));
  // The press at 144 s would have loaded at 147 s. These frames give such a second load the chance
  // to show up in the record.
  engine.RunFrames(600);
  EXPECT_EQ(loads, (std::vector<std::string>{"Cutscene", "GamePlay"}));
  EXPECT_EQ(engine.ActiveSceneName(), "GamePlay");
}

TEST_F(CutSceneTest, CompletionPanelButtonLoadsGamePlay) {
  StartCutscene(4);
  RunUntilSceneTime(11.0);
  ASSERT_TRUE(Shown("CompletePanel"));
  cut->NextLoading();
  EXPECT_TRUE(Shown("Loading"));
  RunUntilSceneTime(14.0 - FrameInterval());
  EXPECT_EQ(loads.back(), "Cutscene");
  RunUntilSceneTime(14.0);
  EXPECT_EQ(loads.back(), "GamePlay");
}

TEST_F(CutSceneTest, TimetableStandsStillWhileTimeScaleIsZero) {
  StartCutscene(2);
  RunUntilSceneTime(5.0);
  engine.GetTime().SetTimeScale(0.0f);
  // Frames go on but scene time stays at 5 s, so neither the skip button due at 10 s nor the fade
  // due at 13 s may appear. Once the scale is back, the panel still comes at scene time 16.
  engine.RunFrames(1200);
  EXPECT_FALSE(Shown("skipbtn"));
  EXPECT_FALSE(Shown("Fade_In"));
  engine.GetTime().SetTimeScale(1.0f);
  RunUntilSceneTime(16.0);
  EXPECT_TRUE(Shown("CompletePanel"));
}

TEST_F(CutSceneTest, MissingShotReferenceEndsTheTimetableWithOneError) {
  // Brother_Intro is first used by the shot at 29 s, so the shots before it run normally and the
  // error ends the timetable there.
  configure = [](CutScene& c) { c.Brother_Intro = nullptr; };
  StartCutscene(0);
  RunUntilSceneTime(41.0);
  EXPECT_FALSE(Shown("Fade_In")) << "the shot at 40 s must not run";
  RunUntilSceneTime(200.0);
  // Exactly one error: the shot at 43 s also uses Brother_Intro and would have logged a second if
  // the timetable had gone on.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"NullReferenceException: CutScene.Brother_Intro is not set"}));
  EXPECT_FALSE(Shown("CompletePanel"));
  // The way on still works.
  cut->OnclickSkipbtn();
  RunUntilSceneTime(203.0);
  EXPECT_EQ(loads.back(), "GamePlay");
}

// A missing scenery reference stops the set-up, but the stored level's own timetable runs.
TEST_F(CutSceneTest, MissingEnvironmentStillRunsTheStoredLevelsTimetable) {
  configure = [](CutScene& c) { c.Environment = nullptr; };
  StartCutscene(2);
  RunUntilSceneTime(16.0);
  EXPECT_EQ(cut->index, 2);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"NullReferenceException: CutScene.Environment is not set"}));
  // The level's content is shown after Environment in the set-up, so it stays hidden when the
  // set-up stops there, although the index has already been read.
  EXPECT_FALSE(levelContent[2]->ActiveSelf());
  EXPECT_TRUE(Shown("CompletePanel")) << "level 2's panel comes at 16 s, level 0's at 176 s";
}

}  // namespace
}  // namespace vigil::test
