// The real scenes on a first run and after it: link buttons whose page no browser can show say
// where the page is, a locked level says which level to win first, and the menu applies the
// stored music and quality choices as it starts, the settings screen still closed.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil::test {
namespace {

std::string MessageText(GameWorld& w) {
  SceneObject* t = w.FindAny("MessageText");
  return t && t->GetComponent<Text>() ? t->GetComponent<Text>()->text : "<none>";
}

TEST(FirstRunScenes, LinkButtonsWithNoBrowserShowTheAddress) {
  struct Case {
    const char* scene;
    double wait;  // until the button is on screen
    const char* button;
    const char* address;
  } cases[] = {{"Splash", 3.5, "PolicyLink", "https://vigil-game.example.com/privacy"},
               {"MainMenu", 0.5, "Rate", "https://vigil-game.example.com/rate"},
               {"MainMenu", 0.5, "MoreGames", "https://vigil-game.example.com/games"}};
  for (const Case& c : cases) {
    GameWorld w;
    w.engine.GetSystem<AppServices>()->SetUrlOpener("/nonexistent/vigil-opener");
    w.Start(c.scene);
    w.Run(c.wait);
    SceneObject* b = w.Find(c.button);
    ASSERT_NE(b, nullptr) << c.button;
    ASSERT_FALSE(w.Shown("MessagePanel"));
    ASSERT_TRUE(b->GetComponent<Button>()->Click());
    w.Run(0.1);
    EXPECT_TRUE(w.Shown("MessagePanel")) << c.scene << " " << c.button;
    EXPECT_EQ(MessageText(w), std::string("No web browser could be opened. The page is at:\n") + c.address);
  }
}

TEST(FirstRunScenes, ALockedLevelButtonSaysWhichLevelToWinFirst) {
  GameWorld w;
  w.Start("MainMenu");
  w.Run(0.3);
  ASSERT_TRUE(w.Find("Play")->GetComponent<Button>()->Click());
  w.Run(0.2);
  ASSERT_TRUE(w.Find("LevelButton1")->GetComponent<Button>()->Click());
  w.Run(0.1);
  EXPECT_TRUE(w.Shown("MessagePanel"));
  EXPECT_EQ(MessageText(w), "Level 2 is locked.\nWin level 1 to unlock it.");
  EXPECT_FALSE(w.Shown("Loading"));
}

TEST(FirstRunScenes, TheMenuAppliesStoredChoicesAsItStarts) {
  struct Case {
    int music, quality;
    bool bgMusic, low, high;
    int level;
  } cases[] = {{-1, -1, true, false, true, 2}, {1, 1, false, true, false, 0}, {0, 3, true, false, true, 2}};
  for (const Case& c : cases) {
    GameWorld w;
    if (c.music >= 0) w.settings.SetInt(kKeyMusic, c.music);
    if (c.quality >= 0) w.settings.SetInt(kKeyQuality, c.quality);
    w.Start("MainMenu");
    w.Run(0.2);
    EXPECT_FALSE(w.Shown("SettingsPanel"));
    EXPECT_EQ(w.FindAny("BgMusic")->ActiveSelf(), c.bgMusic) << c.music;
    EXPECT_EQ(w.FindAny("Quality_Low")->ActiveSelf(), c.low) << c.quality;
    EXPECT_EQ(w.FindAny("Quality_High")->ActiveSelf(), c.high) << c.quality;
    EXPECT_EQ(w.engine.GetSystem<AppServices>()->QualityLevel(), c.level);
    for (const std::string& e : w.log.errors()) EXPECT_EQ(e.find("NullReference"), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace vigil::test
