// The real scene and level files, loaded headless the way the game loads them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "game_fixture.h"
#include "game_flow/cut_scene.h"
#include "game_flow/game_controller.h"
#include "platform/animation/animator.h"
#include "platform/package/health_component.h"
#include "platform/render/line_renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "traversal/forces/ax_wind_force.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_spring_rope.h"
#include "world/level_mood.h"

namespace vigil::test {
namespace {

int LivingEnemies(Scene& scene) {
  std::vector<SceneObject*> enemies;
  scene.FindSceneObjectsWithTag("Enemy", enemies);
  int n = 0;
  for (SceneObject* e : enemies)
    if (auto* h = e->GetComponent<HealthComponent>(); h && !h->IsDead()) ++n;
  return n;
}

class LevelTest : public ::testing::TestWithParam<int> {};

TEST_P(LevelTest, LoadsWithItsSpawnEnemyCountAndInstruction) {
  const int n = GetParam();
  GameWorld w;
  w.settings.SetInt("VigilLevel", n);
  w.Start("GamePlay");
  w.Run(0.5);
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->levelno, n);
  ASSERT_EQ(gc->Levels.size(), 5u);
  // The played level is on; the others are left out of the build, so nothing of them exists.
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Level" + std::to_string(i);
    if (i == n) {
      ASSERT_NE(gc->Levels[i].Get(), nullptr);
      EXPECT_TRUE(gc->Levels[i]->ActiveSelf());
      EXPECT_EQ(w.engine.GetScene().FindIncludingInactive(name), gc->Levels[i].Get());
    } else {
      EXPECT_EQ(gc->Levels[i].Get(), nullptr) << name;
      EXPECT_EQ(gc->Spawn[i].Get(), nullptr) << name;
      EXPECT_EQ(w.engine.GetScene().FindIncludingInactive(name), nullptr) << name;
      EXPECT_EQ(w.engine.GetScene().FindIncludingInactive("Spawn" + std::to_string(i)), nullptr) << name;
    }
  }
  // Every enemy placed in the level counts towards the win, and only those.
  EXPECT_GT(gc->Enemy[n], 0);
  EXPECT_EQ(gc->deadno, gc->Enemy[n]);
  EXPECT_EQ(LivingEnemies(w.engine.GetScene()), gc->Enemy[n]);
  // On the spawn point, facing its way.
  const Vec3 spawn = gc->Spawn[n]->GetTransform().Position();
  const Vec3 at = gc->Player->GetTransform().Position();
  EXPECT_NEAR(at.x, spawn.x, 0.2f);
  EXPECT_NEAR(at.z, spawn.z, 0.2f);
  EXPECT_NEAR(at.y, spawn.y, 0.3f);
  // The instruction panel shows this level's text.
  ASSERT_TRUE(w.Shown("InstructionPanel"));
  EXPECT_FALSE(gc->Instruction[n].empty());
  EXPECT_EQ(w.Find("InstructionText")->GetComponent<Text>()->text, gc->Instruction[n]);
  // Buildings the hookshot may take are tagged for it.
  std::vector<SceneObject*> climbable;
  w.engine.GetScene().FindSceneObjectsWithTag("FreeClimb", climbable);
  EXPECT_GT(climbable.size(), 4u);
  // An enemy's death reaches the controller through the scene's binding.
  std::vector<SceneObject*> enemies;
  w.engine.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  ASSERT_FALSE(enemies.empty());
  DamageInfo lethal(100000, true);
  enemies.front()->GetComponent<HealthComponent>()->TakeDamage(lethal);
  w.engine.RunFrame();
  EXPECT_EQ(gc->deadno, gc->Enemy[n] - 1);
  EXPECT_TRUE(w.log.errors().empty()) << w.log.errors().front();
}

// The hero, every enemy and the walkers are drawn as a figure on their animator's bones (parts named
// "<Bone>Part"), with no stand-in capsule left over, and the rope line can be followed.
TEST_P(LevelTest, HeroAndEnemiesWearFiguresAndTheRopeStandsOut) {
  const int n = GetParam();
  GameWorld w;
  w.settings.SetInt("VigilLevel", n);
  w.Start("GamePlay");
  w.Run(0.5);
  const auto expectFigure = [](const SceneObject& o) {
    EXPECT_NE(o.GetComponent<Animator>(), nullptr) << o.Name();
    std::vector<MeshRenderer*> meshes;
    o.GetComponentsInChildren(meshes, true);
    int parts = 0;
    for (MeshRenderer* m : meshes) {
      const std::string& name = m->GetSceneObject().Name();
      const bool part = name.size() > 4 && name.compare(name.size() - 4, 4, "Part") == 0;
      if (part) ++parts;
      else EXPECT_NE(m->mesh, MeshKind::Capsule) << o.Name() << " still draws a capsule on " << name;
    }
    EXPECT_GE(parts, 10) << o.Name();
  };
  auto* gc = w.engine.GetScene().FindObjectOfType<GameController>();
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(gc->Player, nullptr);
  expectFigure(*gc->Player);
  std::vector<SceneObject*> enemies;
  w.engine.GetScene().FindSceneObjectsWithTag("Enemy", enemies);
  ASSERT_FALSE(enemies.empty());
  for (SceneObject* e : enemies) expectFigure(*e);
  // The walkers on the pavement too.
  for (int k = 0; k < 3; ++k) {
    SceneObject* walker = w.FindAny("L" + std::to_string(n) + "_Walker_" + std::to_string(k));
    ASSERT_NE(walker, nullptr) << k;
    expectFigure(*walker);
  }
  // A warm, bright rope a few centimetres thick.
  auto* spring = gc->Player->GetComponentInChildren<axSpringRope>(true);
  ASSERT_NE(spring, nullptr);
  auto* line = spring->GetSceneObject().GetComponent<LineRenderer>();
  ASSERT_NE(line, nullptr);
  EXPECT_GT(line->startColor.x, 0.8f);
  EXPECT_GT(line->startColor.y, 0.6f);
  EXPECT_LT(line->startColor.z, 0.3f);
  EXPECT_EQ(line->endColor, line->startColor);
  EXPECT_GE(spring->ropeWidth, 0.05f);
  EXPECT_LE(spring->ropeWidth, 0.08f);
  EXPECT_TRUE(w.log.errors().empty()) << w.log.errors().front();
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelTest, ::testing::Range(0, 5));

TEST(LevelsTest, EachLevelHasItsOwnMoodAndTheirRulesDiffer) {
  std::set<std::string> moods;
  int limitedRopes = 0, windyLevels = 0;
  for (int n = 0; n < 5; ++n) {
    GameWorld w;
    w.settings.SetInt("VigilLevel", n);
    w.Start("GamePlay");
    w.Run(0.5);
    std::vector<LevelMood*> active;
    w.engine.GetScene().FindObjectsOfType(active);
    ASSERT_EQ(active.size(), 1u) << "level " << n;
    moods.insert(active.front()->timeOfDay);
    auto* rope = w.engine.GetScene().FindObjectOfType<axGrapplingRope>();
    ASSERT_NE(rope, nullptr);
    if (!rope->useUnlimitedRope) {
      ++limitedRopes;
      EXPECT_GT(rope->ropeAmount, 0);
    }
    axWindForce* wind = axWindForce::Instance();
    ASSERT_NE(wind, nullptr) << "flight needs an active wind emitter";
    EXPECT_TRUE(wind->onGroundVfx && wind->onAirVfx && wind->RightVfx && wind->LeftVfx);
    if (wind->usePhysicalForce && wind->force > 0) ++windyLevels;
  }
  EXPECT_EQ(moods.size(), 5u);
  EXPECT_GE(limitedRopes, 1);
  EXPECT_GE(windyLevels, 1);
}

TEST(ScenesTest, EveryGameSceneLoadsWithoutAnError) {
  for (const char* scene : {"Splash", "MainMenu", "Cutscene", "GamePlay"}) {
    GameWorld w;
    w.Start(scene);
    w.Run(1.0);
    EXPECT_EQ(w.engine.ActiveSceneName(), scene);
    for (const std::string& e : w.log.errors()) {
      // Offline, the cross-promotion list cannot be fetched: one line, nothing else.
      if (e.find("CrossPromotion") != std::string::npos || e.find("vigil-game.example.com") != std::string::npos)
        continue;
      ADD_FAILURE() << scene << ": " << e;
    }
  }
}

TEST(ScenesTest, CutsceneHasAnObjectPerLevelAndLevelZeroStagesItsShots) {
  GameWorld w;
  w.Start("Cutscene");
  w.Run(0.1);
  auto* cut = w.engine.GetScene().FindObjectOfType<CutScene>();
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->Cutscene.size(), 5u);
  std::set<SceneObject*> distinct;
  for (auto& h : cut->Cutscene) distinct.insert(h.Get());
  EXPECT_EQ(distinct.size(), 5u);
  // The dialogue of the long shot changes its line over the minute it is on screen.
  w.Run(86.0);
  ASSERT_TRUE(w.Shown("Dialogue"));
  const std::string first = w.Find("DialogueText")->GetComponent<Text>()->text;
  w.Run(20.0);
  EXPECT_NE(w.Find("DialogueText")->GetComponent<Text>()->text, first);
  EXPECT_FALSE(first.empty());
}

// A damaged copy of the assets: the level that cannot load sends the game back to the menu,
// which says which file, which field and why.
TEST(ScenesTest, BrokenLevelFileReturnsToTheMenuWithTheReason) {
  TempDir copy;
  std::filesystem::copy(content::AssetsDir(), copy.path(), std::filesystem::copy_options::recursive);
  const auto levelFile = copy / "levels" / "level2.json";
  nlohmann::json j = nlohmann::json::parse(std::ifstream(levelFile));
  // The first enemy's health turns negative.
  bool damaged = false;
  std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& o) {
    if (damaged) return;
    if (o.value("tag", "") == "Enemy") {
      for (auto& c : o["components"])
        if (c["type"] == "EnemyMelee") {
          c["maxHealth"] = -5;
          damaged = true;
        }
    }
    if (o.contains("children"))
      for (auto& k : o["children"]) walk(k);
  };
  for (auto& o : j["objects"]) walk(o);
  ASSERT_TRUE(damaged);
  std::ofstream(levelFile) << j.dump(1);

  GameWorld w(copy.path());
  w.Start("MainMenu");
  w.Run(0.5);
  w.settings.SetInt("VigilLevel", 2);
  w.engine.LoadScene("GamePlay");
  w.Run(1.0);
  EXPECT_EQ(w.engine.ActiveSceneName(), "MainMenu");
  ASSERT_TRUE(w.Shown("LoadErrorPanel"));
  const std::string shown = w.Find("LoadErrorText")->GetComponent<Text>()->text;
  EXPECT_NE(shown.find("levels/level2.json: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("EnemyMelee.maxHealth: -5 is out of range (1 to 100000)"), std::string::npos) << shown;
  bool logged = false;
  for (const std::string& e : w.log.errors())
    logged = logged || e.find("Scene 'GamePlay' could not be loaded: levels/level2.json") == 0;
  EXPECT_TRUE(logged);
}

// Playing one level reads every level file: one that is not even JSON stops the load, though
// its level is not the one played; what a left-out level's objects hold is checked when it is
// played (the case above).
TEST(ScenesTest, ALevelFileThatIsNotJsonStopsTheLoadOfAnotherLevel) {
  TempDir copy;
  std::filesystem::copy(content::AssetsDir(), copy.path(), std::filesystem::copy_options::recursive);
  std::ofstream(copy / "levels" / "level3.json", std::ios::trunc) << "{\"objects\": [";
  GameWorld w(copy.path());
  w.Start("MainMenu");
  w.Run(0.5);
  w.settings.SetInt("VigilLevel", 1);
  w.engine.LoadScene("GamePlay");
  w.Run(1.0);
  EXPECT_EQ(w.engine.ActiveSceneName(), "MainMenu");
  ASSERT_TRUE(w.Shown("LoadErrorPanel"));
  EXPECT_NE(w.Find("LoadErrorText")->GetComponent<Text>()->text.find("levels/level3.json: (file): not valid JSON"),
            std::string::npos);
}

}  // namespace
}  // namespace vigil::test
