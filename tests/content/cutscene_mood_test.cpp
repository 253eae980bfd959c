// Each level's cutscene tells the same story as its mission: the caption names the mission,
// and the light and sky are the level's own (level 0 is a morning downtown, not a harbour
// before dawn under daylight).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "game_flow/dialogue_lines.h"
#include "game_flow/game_controller.h"
#include "platform/render/camera.h"
#include "platform/ui/graphic.h"
#include "world/level_mood.h"

namespace vigil::test {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct LevelLook {
  std::string mission;  // the instruction text
  std::string timeOfDay;
  Vec4 skyTop{0.0f};
};

LevelLook LookOfLevel(int n) {
  GameWorld w;
  w.settings.SetInt("VigilLevel", n);
  w.Start("GamePlay");
  w.Run(0.2);
  LevelLook look;
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  if (!gc) return look;
  look.mission = gc->Instruction[static_cast<std::size_t>(n)];
  if (auto* mood = w.engine.GetScene().FindObjectOfType<LevelMood>()) {
    look.timeOfDay = mood->timeOfDay;
    look.skyTop = mood->skyTop;
  }
  return look;
}

class CutsceneMoodTest : public ::testing::TestWithParam<int> {};

TEST_P(CutsceneMoodTest, CaptionAndLightAgreeWithTheMission) {
  const int n = GetParam();
  const LevelLook level = LookOfLevel(n);
  const auto colon = level.mission.find(':');
  ASSERT_NE(colon, std::string::npos) << level.mission;
  const std::string title = Lower(level.mission.substr(0, colon));  // "morning downtown"

  GameWorld w;
  w.settings.SetInt("VigilLevel", n);
  w.Start("Cutscene");
  w.Run(0.2);
  Scene& scene = w.engine.GetScene();
  std::vector<LevelMood*> moods;
  scene.FindObjectsOfType(moods);
  ASSERT_EQ(moods.size(), 1u) << "level " << n;
  EXPECT_EQ(moods.front()->timeOfDay, level.timeOfDay);
  // Every camera the cutscene cuts to sees that level's sky.
  std::vector<Camera*> cameras;
  scene.FindObjectsOfType(cameras, true);
  ASSERT_FALSE(cameras.empty());
  for (Camera* c : cameras) {
    EXPECT_NEAR(c->skyZenithColor.x, level.skyTop.x, 1e-4f) << c->GetSceneObject().Name();
    EXPECT_NEAR(c->skyZenithColor.z, level.skyTop.z, 1e-4f) << c->GetSceneObject().Name();
  }

  const std::string captionName = n == 0 ? "SeaCaption" : "CutsceneCaption" + std::to_string(n);
  SceneObject* caption = w.FindAny(captionName);
  ASSERT_NE(caption, nullptr) << captionName;
  const std::string text = Lower(caption->GetComponent<Text>()->text);
  EXPECT_NE(text.find(title), std::string::npos) << text << " / " << title;
  EXPECT_TRUE(w.log.errors().empty()) << w.log.errors().front();
}

INSTANTIATE_TEST_SUITE_P(Levels, CutsceneMoodTest, ::testing::Range(0, 5));

// Level 0's own shots, captions and dialogue: nothing in them speaks of another time of day.
TEST(CutsceneWordsTest, LevelZeroSaysMorningThroughout) {
  GameWorld w;
  w.settings.SetInt("VigilLevel", 0);
  w.Start("Cutscene");
  w.Run(0.2);
  std::vector<std::string> texts;
  std::vector<Text*> all;
  w.engine.GetScene().FindObjectsOfType(all, true);
  for (Text* t : all) texts.push_back(Lower(t->text));
  if (auto* d = w.engine.GetScene().FindObjectOfType<DialogueLines>(true))
    for (const std::string& line : d->lines) texts.push_back(Lower(line));
  ASSERT_GT(texts.size(), 10u);
  for (const std::string& t : texts) {
    // Captions of levels 1 to 4 live in their own cutscene objects and may say so.
    if (t.find("dusk:") != std::string::npos || t.find("at night:") != std::string::npos ||
        t.find("haze:") != std::string::npos || t.find("finale:") != std::string::npos)
      continue;
    for (const char* word : {"dawn", "dusk", "night", "after dark", "evening"})
      EXPECT_EQ(t.find(word), std::string::npos) << "\"" << t << "\" says " << word;
  }
}

}  // namespace
}  // namespace vigil::test
