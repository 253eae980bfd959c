// The level controller on a headless "GamePlay" scene: set-up from the stored level, end
// detection (win before loss), the stored progress of a win, the result panel 3 s later and
// its analytics event, pause, and every way out of the level.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game_flow/game_controller.h"
#include "game_flow_fixture.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

// Runs the level controller frame by frame in a scene built by code and checks it through object
// visibility, stored settings, logged events and scene loads. A test first writes its settings,
// enemies, instructions or configure hook, because Build reads these while the scene loads.
// StartLevel then stores the level and loads "GamePlay", and the test drives frames or scene time
// and calls the controller's callbacks directly. Each "GamePlay" load appends a LevelScene to
// scenes, and the last entry is the one being played. Parameterised fixtures reuse this set-up for
// tables of wins, exits and restarts.
constexpr int kLevels = 5;

// What the test's "GamePlay" scene holds; rebuilt on every load.
struct LevelScene {
  GameController* controller = nullptr;
  SceneObject* Enviroment = nullptr;
  SceneObject* Player = nullptr;
  SceneObject* LevelComplete = nullptr;
  SceneObject* LevelFail = nullptr;
  SceneObject* ResumePanel = nullptr;
  SceneObject* InstructionPanel = nullptr;
  SceneObject* Loading = nullptr;
  SceneObject* VigilUi = nullptr;
  SceneObject* VigilUi2 = nullptr;
  SceneObject* Map = nullptr;
  std::array<SceneObject*, kLevels> Levels{};
  std::array<SceneObject*, kLevels> Spawn{};
  Text* Instruction_Text = nullptr;
  // Seen by the controller's Awake, before the test can look: the player's orientation.
  Vec3 playerEulerOnCreation{};
};

// Gives every level its own x, and none of them 0: level 0 is at 1, level 2 at 21. A wrong index
// or an untouched transform therefore fails the position check.
Vec3 SpawnPosition(int level) { return {10.0f * static_cast<float>(level) + 1.0f, 2.0f, -5.0f}; }
// Yaw runs from 15 degrees at level 0 to 135 at level 4, so neither a neighbouring level nor the
// default orientation can match.
Vec3 SpawnEuler(int level) { return {0.0f, 30.0f * static_cast<float>(level) + 15.0f, 0.0f}; }

class GameControllerTest : public GameFlowTest {
 protected:
  GameControllerTest() {
    RegisterStubScenes();
    engine.RegisterScene(std::string(kSceneGamePlay), [this](Scene& s) { Build(s); });
  }

  // Runs during each "GamePlay" load. The scene objects are made before the controller, because
  // its references must be filled in before it is created. Objects made with false start hidden,
  // so a test that later finds one active knows the controller showed it.
  void Build(Scene& s) {
    LevelScene l;
    l.Enviroment = &MakeObject(s, "Enviroment", false);
    l.Player = &MakeObject(s, "Player");
    // Far from every spawn point, whose x ends at 41, so the player can only pass the position
    // check by being moved.
    l.Player->GetTransform().SetPosition({100.0f, 100.0f, 100.0f});
    l.LevelComplete = &MakeObject(s, "LevelComplete", false);
    l.LevelFail = &MakeObject(s, "LevelFail", false);
    l.ResumePanel = &MakeObject(s, "ResumePanel", false);
    l.InstructionPanel = &MakeObject(s, "InstructionPanel", false);
    l.Loading = &MakeObject(s, "Loading", false);
    l.VigilUi = &MakeObject(s, "VigilUi");
    l.VigilUi2 = &MakeObject(s, "VigilUi2");
    l.Map = &MakeObject(s, "Map");
    for (int i = 0; i < kLevels; ++i) {
      l.Levels[i] = &MakeObject(s, "Level" + std::to_string(i), false);
      l.Spawn[i] = &MakeObject(s, "Spawn" + std::to_string(i));
      l.Spawn[i]->GetTransform().SetPosition(SpawnPosition(i));
      l.Spawn[i]->GetTransform().SetEulerAngles(SpawnEuler(i));
    }
    // A non-empty start text, so that a test expecting "" proves the controller wrote it.
    l.Instruction_Text = &MakeObject(s, "Instruction_Text").AddComponent<Text>("placeholder");
    SceneObject& host = MakeObject(s, "GameController");
    l.controller = &AddConfigured<GameController>(host, [&](GameController& c) {
      c.Enviroment = l.Enviroment;
      c.Player = l.Player;
      c.LevelComplete = l.LevelComplete;
      c.LevelFail = l.LevelFail;
      c.ResumePanel = l.ResumePanel;
      c.InstructionPanel = l.InstructionPanel;
      c.Loading = l.Loading;
      c.VigilUi = l.VigilUi;
      c.VigilUi2 = l.VigilUi2;
      c.Map = l.Map;
      for (int i = 0; i < kLevels; ++i) {
        c.Spawn.emplace_back(l.Spawn[i]);
        c.Levels.emplace_back(l.Levels[i]);
      }
      c.Instruction = instructions;
      c.Enemy = enemies;
      c.Instruction_Text = l.Instruction_Text;
      // Runs after all references are assigned, so a test can take single ones away again; an
      // earlier call would be overwritten by the assignments above.
      if (configure) configure(c);
    });
    // The controller has already handled its creation here, while no frame has run yet.
    l.playerEulerOnCreation = l.Player->GetTransform().EulerAngles();
    scenes.push_back(l);
  }

  // Boots the service, stores the level and starts "GamePlay" (not yet run).
  LevelScene& StartLevel(int level) {
    if (!AdsManager::Instance.In(engine)) ads = &StartAdsManager();
    settings.SetInt(kKeyVigilLevel, level);
    StartScene(kSceneGamePlay);
    return scenes.back();
  }
  LevelScene& Current() { return scenes.back(); }
  GameController& Controller() { return *scenes.back().controller; }
  const std::vector<std::string>& Events() { return ads->Events(); }
  void KillEnemies(int n) {
    for (int i = 0; i < n; ++i) Controller().OnDead_();
  }

  std::vector<std::string> instructions = {"Reach the harbour", "Stop the convoy", "Free the hostages",
                                           "Take the tower", "Face the boss"};
  // Different for every level, so that reading the count of the wrong level shows up in deadno.
  std::vector<std::int32_t> enemies = {2, 3, 4, 5, 6};
  // Empty unless a test sets it, and Build then skips it. It has to be set before StartLevel and
  // applies to every later load in the same test.
  std::function<void(GameController&)> configure;
  // One entry per "GamePlay" load, in order, so its size also serves to count reloads.
  std::vector<LevelScene> scenes;
  AdsManager* ads = nullptr;
};

TEST_F(GameControllerTest, CreationSetsUpTheStoredLevel) {
  // The first, a middle and the last level; each pass loads a new scene, so l and c are fetched
  // again.
  for (int level : {0, 2, 4}) {
    SCOPED_TRACE(level);
    LevelScene& l = StartLevel(level);
    GameController& c = *l.controller;
    // On creation: before any frame.
    EXPECT_EQ(c.levelno, level);
    EXPECT_TRUE(l.Enviroment->ActiveSelf());
    EXPECT_EQ(c.deadno, enemies[level]);
    EXPECT_TRUE(math::Equal(l.playerEulerOnCreation, SpawnEuler(level)));
    EXPECT_FALSE(l.Levels[level]->ActiveSelf()) << "shown when first active, not on creation";

    engine.RunFrame();
    for (int i = 0; i < kLevels; ++i) EXPECT_EQ(l.Levels[i]->ActiveSelf(), i == level) << i;
    EXPECT_TRUE(l.InstructionPanel->ActiveSelf());
    EXPECT_EQ(l.Instruction_Text->GetText(), instructions[level]);
    EXPECT_TRUE(math::Equal(l.Player->GetTransform().Position(), SpawnPosition(level)));
    EXPECT_TRUE(ads->BannerVisible());
    EXPECT_EQ(c.LevelEnd, 0);
    EXPECT_FALSE(c.NoRepeat);
  }
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(GameControllerTest, ControlsHideAndGameplayEventAfterPointThreeSeconds) {
  LevelScene& l = StartLevel(0);
  // One frame short of the delay: the controls still show and the event is not logged, which pins
  // the moment to a single frame.
  RunUntilSceneTime(0.3 - FrameInterval());
  EXPECT_TRUE(l.VigilUi->ActiveSelf());
  EXPECT_TRUE(Events().empty());
  RunUntilSceneTime(0.3);
  EXPECT_FALSE(l.VigilUi->ActiveSelf());
  EXPECT_FALSE(l.VigilUi2->ActiveSelf());
  EXPECT_FALSE(l.Map->ActiveSelf());
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay0"}));
}

TEST_F(GameControllerTest, AMissionClosedBeforeTheStartUpHidingKeepsTheHud) {
  LevelScene& l = StartLevel(0);
  engine.RunFrame();
  Controller().CloseInstruction();  // before 0.3 s of game time
  RunUntilSceneTime(1.0);
  EXPECT_FALSE(l.InstructionPanel->ActiveSelf());
  EXPECT_TRUE(l.VigilUi->ActiveSelf());
  EXPECT_TRUE(l.VigilUi2->ActiveSelf());
  EXPECT_TRUE(l.Map->ActiveSelf());
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay0"}));
}

TEST_F(GameControllerTest, AbsentInstructionShowsEmptyText) {
  // Leaves entries 0 and 1 only, so level 3 has no text. Unlike a missing Enemy entry, this is not
  // an error and the log stays empty.
  instructions.resize(2);
  LevelScene& l = StartLevel(3);
  engine.RunFrame();
  EXPECT_EQ(l.Instruction_Text->GetText(), "");
  EXPECT_TRUE(log.errors().empty());
}

// A level whose Enemy entry is 0 is won on its first frame; the stored progress of a win.
struct WinCase {
  // Levels count from 0 but the unlocked value counts from 1, so a level is the highest unlocked
  // one when unlockedBefore equals level + 1. Level 3 with 4 unlocked is such a case, and winning
  // it raises the value to 5.
  int level;
  int unlockedBefore;
  int priceBefore;
  int levelAfter;
  int unlockedAfter;
  int priceAfter;
  friend void PrintTo(const WinCase& w, std::ostream* os) {
    *os << "level " << w.level << ", unlocked " << w.unlockedBefore;
  }
};

class GameControllerWinTest : public GameControllerTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(GameControllerWinTest, WinOnFirstFrameStoresProgressAndShowsPanelThreeSecondsLater) {
  const WinCase& w = GetParam();
  // With every count at 0, deadno is 0 at the first check, so the level is won without a reported
  // death.
  enemies = {0, 0, 0, 0, 0};
  settings.SetInt(kKeyUnlockVigilLv, w.unlockedBefore);
  settings.SetInt(kKeyPrice, w.priceBefore);
  LevelScene& l = StartLevel(w.level);
  engine.RunFrame();
  GameController& c = *l.controller;
  EXPECT_EQ(c.LevelEnd, 1);
  EXPECT_TRUE(c.NoRepeat);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), w.levelAfter);
  EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), w.unlockedAfter);
  EXPECT_EQ(settings.GetInt(kKeyPrice), w.priceAfter);
  // The win itself hides the controls; the hide at 0.3 s is not due yet on the first frame.
  EXPECT_FALSE(l.VigilUi->ActiveSelf());
  EXPECT_FALSE(l.VigilUi2->ActiveSelf());
  EXPECT_FALSE(l.Map->ActiveSelf());

  // The win fell on the first frame, so the 3 s end at scene time 3.0. The level's "gameplay"
  // event at 0.3 s still comes after the win, which is why it stands before "cmp_lv" in the list.
  RunUntilSceneTime(3.0 - FrameInterval());
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  RunUntilSceneTime(3.0);
  EXPECT_TRUE(l.LevelComplete->ActiveSelf());
  EXPECT_FALSE(l.LevelFail->ActiveSelf());
  const std::string level = std::to_string(w.level);
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay" + level, "cmp_lv" + level}));

  // Handled once: nothing more is paid or advanced however long the panel stays.
  RunUntilSceneTime(10.0);
  EXPECT_EQ(settings.GetInt(kKeyPrice), w.priceAfter);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), w.levelAfter);
  EXPECT_EQ(Events().size(), 2u);
}

// The values follow the order of the fields. WinCase{3, 4, 500, 4, 5, 1500} plays level 3 with 4
// unlocked and 500 coins and must end with level 4 stored, 5 unlocked and 1500 coins. In the
// INT32_MAX - 10 row only 10 of the 1000 coins fit.
INSTANTIATE_TEST_SUITE_P(Levels, GameControllerWinTest,
                         ::testing::Values(
                             // the highest unlocked level: pays, advances and unlocks the next
                             WinCase{0, 1, 0, 1, 2, 1000}, WinCase{3, 4, 500, 4, 5, 1500},
                             // below the highest unlocked level: pays and advances, unlocks nothing
                             WinCase{1, 5, 2000, 2, 5, 3000}, WinCase{2, 4, 0, 3, 4, 1000},
                             // the last level: back to level 0, no coins, no unlock
                             WinCase{4, 5, 7000, 0, 5, 7000},
                             // coins stop at the largest count the store holds
                             WinCase{1, 5, INT32_MAX - 10, 2, 5, INT32_MAX},
                             WinCase{2, 5, INT32_MAX, 3, 5, INT32_MAX}));

TEST_F(GameControllerTest, LastEnemyAndPlayerDyingBeforeTheSameCheckCountsAsWon) {
  LevelScene& l = StartLevel(1);
  engine.RunFrame();
  // Level 1 has 3 enemies, so two deaths leave deadno at 1 and the level still running.
  KillEnemies(enemies[1] - 1);
  engine.RunFrame();
  EXPECT_EQ(Controller().LevelEnd, 0);
  KillEnemies(1);
  // The last death and the player's death now both wait for one check. The order of the two calls
  // does not decide the result; the check looks at the win first.
  Controller().PlayerDead_();
  engine.RunFrame();
  EXPECT_EQ(Controller().LevelEnd, 1);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  RunUntilSceneTime(10.0);
  EXPECT_TRUE(l.LevelComplete->ActiveSelf());
  EXPECT_FALSE(l.LevelFail->ActiveSelf());
  EXPECT_EQ(Events().back(), "cmp_lv1");
}

TEST_F(GameControllerTest, DeathAfterWinShowsLossButKeepsTheWinsProgress) {
  settings.SetInt(kKeyUnlockVigilLv, 1);
  LevelScene& l = StartLevel(0);
  engine.RunFrame();
  KillEnemies(enemies[0]);
  engine.RunFrame();
  ASSERT_EQ(Controller().LevelEnd, 1);
  // The panel is due about 3 s after the win, so the player dies while the end routine is still
  // waiting. The panel and event that follow are those of the loss, and "cmp_lv0" is never logged.
  RunUntilSceneTime(2.0);
  Controller().PlayerDead_();
  RunUntilSceneTime(6.0);
  EXPECT_TRUE(l.LevelFail->ActiveSelf());
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  // The event names the level that was played, although the stored level has already moved on to
  // 1.
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay0", "fail_lv0"}));
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 1);
  EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), 2);
}

TEST_F(GameControllerTest, DeathBehindTheWinPanelLeavesTheWinShown) {
  LevelScene& l = StartLevel(0);
  engine.RunFrame();
  KillEnemies(enemies[0]);
  RunUntilSceneTime(6.0);
  ASSERT_TRUE(l.LevelComplete->ActiveSelf());
  Controller().PlayerDead_();
  RunUntilSceneTime(12.0);
  EXPECT_EQ(Controller().LevelEnd, 1);
  EXPECT_TRUE(l.LevelComplete->ActiveSelf());
  EXPECT_FALSE(l.LevelFail->ActiveSelf());
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay0", "cmp_lv0"}));
}

TEST_F(GameControllerTest, LossStoresNothingAndLogsFailEvent) {
  settings.SetInt(kKeyPrice, 300);
  LevelScene& l = StartLevel(3);
  engine.RunFrame();
  Controller().PlayerDead_();
  // Only one frame has run, so the hide at 0.3 s cannot be the cause: PlayerDead_ hides the
  // controls at once, before the next check.
  EXPECT_FALSE(l.VigilUi->ActiveSelf());
  EXPECT_FALSE(l.Map->ActiveSelf());
  engine.RunFrame();
  EXPECT_EQ(Controller().LevelEnd, 2);
  EXPECT_TRUE(Controller().NoRepeat);
  // Enemy deaths after a loss change nothing, even the count that would have won.
  KillEnemies(enemies[3]);
  RunUntilSceneTime(10.0);
  EXPECT_EQ(Controller().LevelEnd, 2);
  EXPECT_TRUE(l.LevelFail->ActiveSelf());
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay3", "fail_lv3"}));
  EXPECT_EQ(settings.GetInt(kKeyPrice), 300);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 3);
}

TEST_F(GameControllerTest, MoreDeathsThanNeededCanNoLongerWin) {
  LevelScene& l = StartLevel(2);
  engine.RunFrame();
  // Two deaths reported between the same frames skip past 0.
  KillEnemies(enemies[2] - 1);
  engine.RunFrame();
  // Level 2 has 4 enemies. Three deaths left deadno at 1, and two more take it to -1 with no check
  // at 0 in between. A win needs exactly 0, so it can no longer happen.
  KillEnemies(2);
  RunUntilSceneTime(10.0);
  EXPECT_EQ(Controller().deadno, -1);
  EXPECT_EQ(Controller().LevelEnd, 0);
  EXPECT_FALSE(Controller().NoRepeat);
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  EXPECT_EQ(settings.GetInt(kKeyPrice), 0);
  // The player can still lose.
  Controller().PlayerDead_();
  // The player dies at 10 s and the panel is due about 3 s later, so 14 s leaves room for the
  // frame on which the loss is found.
  RunUntilSceneTime(14.0);
  EXPECT_TRUE(l.LevelFail->ActiveSelf());
}

TEST_F(GameControllerTest, PauseHoldsTheEndRoutineUntilResume) {
  LevelScene& l = StartLevel(0);
  engine.RunFrame();
  KillEnemies(enemies[0]);
  engine.RunFrame();
  RunUntilSceneTime(1.0);
  Controller().CloseInstruction();  // the pause panel opens only once the mission is read
  Controller().Pause();
  EXPECT_EQ(engine.GetTime().TimeScale(), 0.0f);
  EXPECT_EQ(AudioListener::Volume(), 0.0f);
  EXPECT_TRUE(l.ResumePanel->ActiveSelf());
  engine.RunFrames(600);  // ten seconds of real time
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  EXPECT_EQ(Events(), (std::vector<std::string>{"gameplay0"}));

  Controller().Resume();
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  EXPECT_FALSE(l.ResumePanel->ActiveSelf());
  // The 3 s count on from where they stood: 2 s of them were left.
  const double resumed = SceneTime();
  RunUntilSceneTime(resumed + 2.0 - 2 * FrameInterval());
  EXPECT_FALSE(l.LevelComplete->ActiveSelf());
  RunUntilSceneTime(resumed + 2.0 + FrameInterval());
  EXPECT_TRUE(l.LevelComplete->ActiveSelf());
  EXPECT_EQ(Events().back(), "cmp_lv0");
}

// Every way out of a paused level plays on at time scale 1 and full listener volume.
struct ExitCase {
  const char* name;
  // A member pointer, so that one test body can press any of the buttons.
  void (GameController::*button)();
  const char* scene;  // loaded 3 s later, or "" when the button stays in the level
  friend void PrintTo(const ExitCase& e, std::ostream* os) { *os << e.name; }
};

class GameControllerExitTest : public GameControllerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(GameControllerExitTest, ButtonAfterPauseRestoresTimeScaleAndVolume) {
  const ExitCase& e = GetParam();
  LevelScene& l = StartLevel(1);
  RunUntilSceneTime(1.0);
  Controller().Pause();
  engine.RunFrames(10);
  (Controller().*e.button)();
  // Checked with no frame in between: the button itself must restore both. At time scale 0 scene
  // time would stand still and the 3 s before the load would never pass.
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  // Resume stays in the level, so there is no loading screen or load to wait for.
  if (std::string(e.scene).empty()) return;
  EXPECT_TRUE(l.Loading->ActiveSelf());
  const double pressed = SceneTime();
  const std::size_t loadsBefore = loads.size();
  RunUntilSceneTime(pressed + 3.0 - FrameInterval());
  EXPECT_EQ(loads.size(), loadsBefore);
  RunUntilSceneTime(pressed + 3.0);
  ASSERT_EQ(loads.size(), loadsBefore + 1);
  EXPECT_EQ(loads.back(), e.scene);
  // The values must also hold in the newly loaded scene, not just up to the load.
  engine.RunFrames(3);
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Buttons, GameControllerExitTest,
                         ::testing::Values(ExitCase{"Resume", &GameController::Resume, ""},
                                           ExitCase{"Restart1", &GameController::Restart1, "GamePlay"},
                                           ExitCase{"Restart2", &GameController::Restart2, "GamePlay"},
                                           ExitCase{"Home", &GameController::Home, "MainMenu"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Restart1, then Pause while its reload waits, then another way out: the game runs and is
// heard again, and the reload already scheduled comes, once, at its time.
class GameControllerPendingReloadTest : public GameControllerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(GameControllerPendingReloadTest, RestartWhilePausedRestoresTimeScaleAndVolumeAndLoadsOnce) {
  const ExitCase& e = GetParam();
  StartLevel(1);
  RunUntilSceneTime(1.0);
  Controller().Restart1();
  const double pressed = SceneTime();
  const std::size_t loadsBefore = loads.size();
  // Lets a small part of the 3 s pass before the pause, so that a wait started anew by the second
  // button would end at a different time from the first.
  engine.RunFrames(6);
  Controller().Pause();
  engine.RunFrames(10);
  (Controller().*e.button)();
  EXPECT_EQ(engine.GetTime().TimeScale(), 1.0f);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  // The paused frames did not count: the reload is due 3 s of running time after Restart1.
  RunUntilSceneTime(pressed + 3.0 + 1.0);
  ASSERT_EQ(loads.size(), loadsBefore + 1) << "the scheduled reload never came";
  EXPECT_EQ(loads.back(), "GamePlay");
  // Level 1 was never finished, so the stored level is still the one being played. Stepping it
  // back would leave 0.
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 1) << "the pending reload was not stepped back a level";
}

INSTANTIATE_TEST_SUITE_P(Restarts, GameControllerPendingReloadTest,
                         ::testing::Values(ExitCase{"Restart1", &GameController::Restart1, "GamePlay"},
                                           ExitCase{"Restart2", &GameController::Restart2, "GamePlay"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Which level the next "GamePlay" plays after leaving a finished level.
struct ReplayCase {
  const char* name;
  int level;
  bool win;
  void (GameController::*button)();
  // Expected both as the new controller's levelno and as the stored level.
  int nextLevel;
  bool pressedTwice = false;  // a second press before the reload changes nothing
  friend void PrintTo(const ReplayCase& r, std::ostream* os) { *os << r.name; }
};

class GameControllerReplayTest : public GameControllerTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(GameControllerReplayTest, NextSceneReadsTheStoredLevel) {
  const ReplayCase& r = GetParam();
  // All five levels are already unlocked, so a win here changes the stored level but not the
  // unlocked value.
  settings.SetInt(kKeyUnlockVigilLv, 5);
  StartLevel(r.level);
  engine.RunFrame();
  if (r.win) KillEnemies(enemies[r.level]);
  else Controller().PlayerDead_();
  // Past the 3 s wait, so the button is pressed with the result already shown.
  RunUntilSceneTime(3.5);
  ASSERT_EQ(Controller().LevelEnd, r.win ? 1 : 2);
  const std::size_t built = scenes.size();
  (Controller().*r.button)();
  if (r.pressedTwice) (Controller().*r.button)();
  RunUntilSceneTime(SceneTime() + 3.0);
  ASSERT_EQ(scenes.size(), built + 1) << "GamePlay was not loaded again";
  // Controller() now returns the controller of the reloaded scene, not the one whose button was
  // pressed.
  EXPECT_EQ(Controller().levelno, r.nextLevel);
  engine.RunFrame();
  EXPECT_TRUE(Current().Levels[r.nextLevel]->ActiveSelf());
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), r.nextLevel);
}

// A win has already stored the next level, so Restart1 simply reloads, while Restart2 first steps
// back. Winning level 2 stores 3 and Restart2 returns it to 2; winning level 4 stores 0, which
// steps back to 4. Pressed twice after level 3, Restart2 must step back from 4 to 3 only once, not
// on to 2.
INSTANTIATE_TEST_SUITE_P(
    Restarts, GameControllerReplayTest,
    ::testing::Values(ReplayCase{"Restart1AfterWinPlaysNext", 1, true, &GameController::Restart1, 2},
                      ReplayCase{"Restart1AfterLossPlaysSame", 1, false, &GameController::Restart1, 1},
                      ReplayCase{"Restart1AfterLastLevelPlaysFirst", 4, true, &GameController::Restart1, 0},
                      ReplayCase{"Restart2AfterWinPlaysSame", 2, true, &GameController::Restart2, 2},
                      ReplayCase{"Restart2AfterLastLevelPlaysLast", 4, true, &GameController::Restart2, 4},
                      ReplayCase{"Restart1PressedTwicePlaysNext", 1, true, &GameController::Restart1, 2, true},
                      ReplayCase{"Restart2PressedTwicePlaysSame", 3, true, &GameController::Restart2, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameControllerPreviousLevel, StaysWithinTheLevels) {
  struct Case {
    int stored, expected;
  };
  // Stored 0 gives 4, which undoes the wrap made by winning the last level. Values outside 0 to 4,
  // such as -7, 5 or 1000, give 4 as well, so a bad stored value still leads to an existing level.
  for (Case c : {Case{1, 0}, Case{3, 2}, Case{4, 3}, Case{0, 4}, Case{-7, 4}, Case{5, 4}, Case{1000, 4}}) {
    EXPECT_EQ(GameController::PreviousLevel(c.stored), c.expected) << c.stored;
  }
}

TEST_F(GameControllerTest, HomeLoadsTheMenuAndLeavesProgressAlone) {
  settings.SetInt(kKeyVigilLevel, 2);
  StartLevel(2);
  RunUntilSceneTime(1.0);
  Controller().Home();
  // Home was pressed at 1 s and loads 3 s later, so the menu is due at 4 s.
  RunUntilSceneTime(4.0);
  EXPECT_EQ(loads.back(), "MainMenu");
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 2);
}

TEST_F(GameControllerTest, MissingReferenceLogsItsNameAndTheControllerCarriesOn) {
  configure = [](GameController& c) {
    c.LevelComplete = nullptr;
    c.VigilUi = nullptr;
  };
  StartLevel(0);
  engine.RunFrame();
  KillEnemies(enemies[0]);
  RunUntilSceneTime(10.0);
  // The win was handled exactly once although hiding the controls stopped at VigilUi.
  EXPECT_TRUE(Controller().NoRepeat);
  EXPECT_EQ(settings.GetInt(kKeyPrice), 1000);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 1);
  EXPECT_EQ(log.Count("NullReferenceException: GameController.LevelComplete is not set"), 1u);
  // delayOff and the win each needed VigilUi.
  EXPECT_EQ(log.Count("NullReferenceException: GameController.VigilUi is not set"), 2u);
  // The call stopped at the missing panel: no result event, and the other controls stay.
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Current().VigilUi2->ActiveSelf());
  // Later callbacks still work.
  Controller().CloseInstruction();
  Controller().Pause();
  EXPECT_TRUE(Current().ResumePanel->ActiveSelf());
  Controller().Resume();
}

TEST_F(GameControllerTest, StoredLevelOutsideTheArraysIsReportedNotACrash) {
  LevelScene& l = StartLevel(7);
  engine.RunFrame();
  EXPECT_EQ(Controller().levelno, 7);
  // The two errors come from separate steps: the enemy count is read on creation, the level object
  // is shown when the controller is first active. The second step runs even though the first one
  // failed.
  EXPECT_TRUE(log.Contains("NullReferenceException: GameController.Enemy has no entry for level 7"));
  EXPECT_TRUE(log.Contains("NullReferenceException: GameController.Levels has no entry for level 7"));
  for (SceneObject* level : l.Levels) EXPECT_FALSE(level->ActiveSelf());
}

// A set-up that stopped before the enemy count was read must not count as a win on the
// first frame: no coins, no progress, no "cmp_lv" event. Dying still ends the level.
TEST_F(GameControllerTest, SetUpThatStopsEarlyCanBeLostButNeverWon) {
  struct Case {
    const char* name;
    int level;
    // Stops the set-up with a valid level, so the case does not depend on an index outside the
    // arrays.
    bool dropEnviroment;
  };
  for (Case c :
       {Case{"level past the arrays", 7, false}, Case{"negative level", -1, false}, Case{"no Enviroment", 1, true}}) {
    SCOPED_TRACE(c.name);
    // Captures the loop variable by reference, so the hook is valid only within this pass. It is
    // replaced before each StartLevel, and nothing later in the pass loads "GamePlay" again.
    configure = [&](GameController& g) {
      if (c.dropEnviroment) g.Enviroment = nullptr;
    };
    // Settings last from one case to the next, so both values are put back before each level
    // starts.
    settings.SetInt(kKeyPrice, 0);
    settings.SetInt(kKeyUnlockVigilLv, 2);
    LevelScene& l = StartLevel(c.level);
    // Longer than the 3 s wait, so a win wrongly found on the first frame would have shown its
    // panel and logged its event by now.
    RunUntilSceneTime(5.0);
    EXPECT_EQ(Controller().LevelEnd, GameController::kRunning);
    EXPECT_FALSE(l.LevelComplete->ActiveSelf());
    EXPECT_EQ(settings.GetInt(kKeyPrice), 0);
    EXPECT_EQ(settings.GetInt(kKeyVigilLevel), c.level);
    EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), 2);
    // Tests the start of the name, because the list also holds events of the earlier cases and the
    // level number varies.
    for (const std::string& e : Events()) EXPECT_NE(e.rfind("cmp_lv", 0), 0u) << e;

    Controller().PlayerDead_();
    // Death at 5 s puts the panel at about 8 s.
    RunUntilSceneTime(9.0);
    EXPECT_EQ(Controller().LevelEnd, GameController::kLost);
    EXPECT_TRUE(l.LevelFail->ActiveSelf());
  }
}

}  // namespace
}  // namespace vigil::test
