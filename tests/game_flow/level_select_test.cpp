// The level selection screen: first unlock, lock markers and highlight, stored index, and the
// cutscene load 3 s after a press on an unlocked level.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <string>
#include <vector>

#include "game_flow/game_flow_fixture.h"
#include "game_flow/vigil_level_slec.h"
#include "platform/ui/ui.h"

namespace vigil::test {
namespace {

constexpr double kFrame = 0.125;  // exact in binary, so 3 s is exactly 24 frames

// Records, in its last hook of every frame, whether a scene load was waiting (into the
// test's list, which outlives the scene).
class LoadProbe : public Component {
 public:
  std::vector<bool>* pendingAtLateUpdate = nullptr;
  void LateUpdate() override { pendingAtLateUpdate->push_back(GetEngine().IsSceneLoadPending()); }
};

class LevelSelectTest : public GameFlowTest {
 protected:
  LevelSelectTest() : GameFlowTest(kFrame), ui(engine.AddSystem<UiSystem>(engine, Vec2(1920, 1080))) {
    services.SetUrlOpener("true");
    // The menu scene hosts the level selection, laid out like content does it.
    engine.RegisterScene(std::string(kSceneMainMenu), [this](Scene& scene) {
      SceneObject& canvas = scene.CreateSceneObject("Canvas");
      canvas.AddComponent<Canvas>();
      canvas.AddComponent<CanvasScaler>();
      std::vector<Handle<Button>> buttons;
      std::vector<Handle<SceneObject>> outlines;
      for (int i = 0; i < kLevelCount; ++i) {
        SceneObject& b = scene.CreateSceneObject("LevelButton" + std::to_string(i), &canvas);
        auto& rt = b.AddComponent<RectTransform>();
        rt.sizeDelta = Vec2(200, 200);
        rt.anchoredPosition = Vec2(-600.0f + 300.0f * static_cast<float>(i), 0.0f);
        b.AddComponent<Image>();
        buttons.emplace_back(&b.AddComponent<Button>());
        scene.CreateSceneObject("Label", &b).AddComponent<RectTransform>();
        scene.CreateSceneObject("Lock", &b).AddComponent<RectTransform>();  // child 1: the lock marker
        outlines.emplace_back(&MakeObject(scene, "Outline" + std::to_string(i), false, &b));
      }
      SceneObject& loading = MakeObject(scene, "Loading", false, &canvas);
      SceneObject& host = scene.CreateSceneObject("LevelSelection");
      screen = &AddConfigured<VigilLevel_Slec>(host, [&](VigilLevel_Slec& s) {
        s.LvBtn = buttons;
        s.Outline = outlines;
        s.Loading = Handle<SceneObject>(&loading);
      });
      for (int i = 0; i < kLevelCount; ++i)
        buttons[static_cast<std::size_t>(i)]->onClick.AddListener([s = screen, i] { s->LevelButton(i); });
      host.AddComponent<LoadProbe>().pendingAtLateUpdate = &pendingAtLateUpdate;
    });
    engine.RegisterScene(std::string(kSceneCutscene),
                         [this](Scene&) { levelSeenByCutscene.push_back(settings.GetInt(kKeyVigilLevel)); });
  }

  void Open() {
    StartScene(kSceneMainMenu);
    engine.RunFrame();  // the screen starts
  }
  SceneObject& Find(const std::string& name) {
    SceneObject* o = engine.GetScene().FindIncludingInactive(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  SceneObject& Lock(int i) {
    return Find("LevelButton" + std::to_string(i)).GetTransform().GetChild(1).GetSceneObject();
  }
  // Presses a level button the way a player does: a tap on its screen rectangle.
  void Tap(int level) {
    const Rect r = Find("LevelButton" + std::to_string(level)).GetComponent<RectTransform>()->ScreenRect();
    ASSERT_NE(ui.Tap(r.Center()), nullptr) << "level " << level;
  }

  UiSystem& ui;
  VigilLevel_Slec* screen = nullptr;
  std::vector<bool> pendingAtLateUpdate;
  std::vector<int> levelSeenByCutscene;
};

TEST_F(LevelSelectTest, FreshInstallUnlocksTheFirstLevelOnly) {
  ASSERT_FALSE(settings.HasKey(kKeyUnlockVigilLv));
  Open();
  EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), 1);
  EXPECT_EQ(screen->VigilUnlock, 1);
  EXPECT_FALSE(Lock(0).ActiveSelf());
  EXPECT_TRUE(Find("Outline0").ActiveSelf());
  for (int i = 1; i < kLevelCount; ++i) {
    EXPECT_TRUE(Lock(i).ActiveSelf()) << i;
    EXPECT_FALSE(Find("Outline" + std::to_string(i)).ActiveSelf()) << i;
  }
  EXPECT_TRUE(log.errors().empty());
}

class UnlockCountTest : public LevelSelectTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnlockCountTest, LocksHiddenBelowTheCountAndHighlightOnTheNewest) {
  const int unlocked = GetParam();
  settings.SetInt(kKeyUnlockVigilLv, unlocked);
  Open();
  EXPECT_EQ(screen->VigilUnlock, unlocked);
  EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), unlocked);
  for (int i = 0; i < kLevelCount; ++i) {
    EXPECT_EQ(Lock(i).ActiveSelf(), i >= unlocked) << "lock " << i;
    EXPECT_EQ(Find("Outline" + std::to_string(i)).ActiveSelf(), i == unlocked - 1) << "outline " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, UnlockCountTest, ::testing::Values(1, 2, 3, 4, 5));

TEST_F(LevelSelectTest, LockedPressStoresTheIndexAndLoadsNothing) {
  Open();
  Tap(3);  // locked buttons stay pressable
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 3);
  EXPECT_FALSE(Find("Loading").ActiveSelf());
  engine.RunFor(5.0);
  EXPECT_TRUE(levelSeenByCutscene.empty());
  EXPECT_EQ(engine.ActiveSceneName(), kSceneMainMenu);

  Tap(0);  // an unlocked press afterwards overwrites the index
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 0);
  EXPECT_TRUE(Find("Loading").ActiveSelf());
  engine.RunFor(3.0);
  EXPECT_EQ(levelSeenByCutscene, std::vector<int>{0});
  EXPECT_TRUE(log.errors().empty());
}

// A locked press stores its index, but the load an unlocked press scheduled still plays the
// unlocked level.
TEST_F(LevelSelectTest, LockedPressAfterAnUnlockedOnePlaysTheUnlockedLevel) {
  Open();
  Tap(0);
  Tap(4);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 4);
  engine.RunFor(3.0);
  EXPECT_EQ(levelSeenByCutscene, std::vector<int>{0});
}

TEST_F(LevelSelectTest, DamagedUnlockCountStillUnlocksTheFirstLevel) {
  for (int stored : {-3, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(stored);
    settings.SetInt(kKeyUnlockVigilLv, stored);
    Open();
    EXPECT_EQ(settings.GetInt(kKeyUnlockVigilLv), 1);
    EXPECT_EQ(screen->VigilUnlock, 1);
    EXPECT_FALSE(Lock(0).ActiveSelf());
    EXPECT_TRUE(Lock(1).ActiveSelf());
  }
}

TEST_F(LevelSelectTest, CutsceneLoadsThreeSecondsLaterAtTheEndOfTheFrame) {
  Open();
  Tap(0);
  pendingAtLateUpdate.clear();
  engine.RunFrames(23);  // 2.875 s
  EXPECT_TRUE(levelSeenByCutscene.empty());
  EXPECT_EQ(engine.ActiveSceneName(), kSceneMainMenu);
  engine.RunFrame();  // 3 s: the call fires in this frame, the load waits for its end
  EXPECT_EQ(levelSeenByCutscene, std::vector<int>{0});
  EXPECT_EQ(engine.ActiveSceneName(), kSceneCutscene);
  EXPECT_EQ(loads.back(), kSceneCutscene);
  // The menu's own last hook in that frame still ran, with the load pending.
  std::vector<bool> expected(24, false);
  expected.back() = true;
  EXPECT_EQ(pendingAtLateUpdate, expected);
}

TEST_F(LevelSelectTest, TwoUnlockedPressesWithinThreeSecondsPlayTheLastStored) {
  settings.SetInt(kKeyUnlockVigilLv, 3);
  Open();
  Tap(2);
  engine.RunFor(1.0);
  Tap(1);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 1);
  EXPECT_TRUE(screen->IsInvoking("Cutscene"));
  engine.RunFor(2.0);  // 3 s after the first press
  EXPECT_EQ(levelSeenByCutscene, std::vector<int>{1});
  // The second scheduled load went with the menu scene.
  engine.RunFor(3.0);
  EXPECT_EQ(levelSeenByCutscene.size(), 1u);
  EXPECT_EQ(std::count(loads.begin(), loads.end(), std::string(kSceneCutscene)), 1);
}

TEST_F(LevelSelectTest, UnlockCountIsReadOnceWhenTheScreenStarts) {
  Open();
  settings.SetInt(kKeyUnlockVigilLv, 3);  // a change while the screen is open
  Tap(2);
  EXPECT_EQ(settings.GetInt(kKeyVigilLevel), 2);
  EXPECT_FALSE(Find("Loading").ActiveSelf());  // still locked for this screen
  EXPECT_TRUE(Lock(2).ActiveSelf());
}

TEST_F(LevelSelectTest, CountBeyondTheButtonsIsReportedNotOverrun) {
  settings.SetInt(kKeyUnlockVigilLv, 7);  // a hand-edited store
  Open();
  for (int i = 0; i < kLevelCount; ++i) EXPECT_FALSE(Lock(i).ActiveSelf()) << i;
  EXPECT_FALSE(log.errors().empty());
}

}  // namespace
}  // namespace vigil::test
