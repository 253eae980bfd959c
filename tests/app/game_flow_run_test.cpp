// The whole game through the vigil command, headless, driven by input scripts the way a
// tester would: from a fresh install to a win, the next level, a loss and a pause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/app.h"
#include "content/game_scenes.h"
#include "platform/core/log.h"
#include "platform/storage/stored_settings.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

class GameRunTest : public ::testing::Test {
 protected:
  // Runs vigil headless with the script; returns the exit code.
  int Play(const std::string& script, std::vector<std::string> extra = {}) {
    const auto file = dir / ("script" + std::to_string(++runs) + ".txt");
    std::ofstream(file) << script;
    std::vector<std::string> args = {"vigil", "--headless", "--data-dir", dir.str(), "--input", file.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    Options o;
    std::ostringstream parseOut, parseErr;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, parseOut, parseErr), -1)
        << parseErr.str();
    out.str("");
    err.str("");
    return app::Run(o, out, err);
  }
  nlohmann::json Dump(const std::string& name) {
    std::ifstream in(dir / name);
    return nlohmann::json::parse(in);
  }
  std::string D(const std::string& name) { return (dir / name).string(); }
  static bool Active(const nlohmann::json& dump, const std::string& name) {
    for (const auto& o : dump["objects"])
      if (o["name"] == name && o["active"].get<bool>()) return true;
    return false;
  }

  test::TempDir dir;
  LogCapture log;
  std::ostringstream out, err;
  int runs = 0;
};

TEST_F(GameRunTest, FreshInstallToAWinTheNextLevelALossAndAPause) {
  // Splash: the policy comes after 3 s; the menu 3 s after accepting. A locked level stores
  // its index and loads nothing; the unlocked one leads to its cutscene, skipped at 10 s.
  const std::string first =
      "3.2 click Acceptbtn\n"
      "6.8 dump " +
      D("menu.json") +
      "\n"
      "7.0 click Play\n"
      "7.5 click LevelButton1\n"
      "8.0 dump " +
      D("locked.json") +
      "\n"
      "8.2 click LevelButton0\n"
      "11.5 dump " +
      D("cutscene.json") +
      "\n"
      "21.8 click skipbtn\n"
      "25.2 dump " +
      D("level0.json") +
      "\n"
      "25.5 click InstructionOk\n"
      "26.0 kill enemies\n"
      "30.0 dump " +
      D("won.json") +
      "\n"
      "30.2 click Restart1\n"
      "34.0 dump " +
      D("level1.json") +
      "\n"
      "34.2 click InstructionOk\n"
      // Paused and resumed in the same frame. In play the mouse looks around; Alt held frees
      // the cursor for the HUD's pause button.
      "34.5 down LeftAlt\n"
      "34.5 click Pause\n"
      "34.5 dump " +
      D("paused.json") +
      "\n"
      "34.5 click Resume\n"
      "34.5 up LeftAlt\n"
      "35.5 kill player\n"
      "39.5 dump " +
      D("lost.json") + "\n";
  ASSERT_EQ(Play(first), 0) << err.str();

  auto menu = Dump("menu.json");
  EXPECT_EQ(menu["scene"], "MainMenu");
  EXPECT_EQ(menu["settings"]["Price"], 0);
  auto locked = Dump("locked.json");
  EXPECT_EQ(locked["scene"], "MainMenu");
  EXPECT_EQ(locked["settings"]["VigilLevel"], 1);
  EXPECT_EQ(locked["settings"]["UnlockVigil_Lv"], 1);
  EXPECT_FALSE(Active(locked, "Loading"));
  EXPECT_EQ(Dump("cutscene.json")["scene"], "Cutscene");
  auto level0 = Dump("level0.json");
  EXPECT_EQ(level0["scene"], "GamePlay");
  EXPECT_EQ(level0["gameController"]["levelno"], 0);
  EXPECT_TRUE(Active(level0, "InstructionPanel"));
  auto won = Dump("won.json");
  EXPECT_TRUE(Active(won, "LevelComplete"));
  EXPECT_EQ(won["settings"]["Price"], 1000);
  EXPECT_EQ(won["settings"]["VigilLevel"], 1);
  EXPECT_EQ(won["settings"]["UnlockVigil_Lv"], 2);
  EXPECT_EQ(won["events"], nlohmann::json::array({"menu", "gameplay0", "cmp_lv0"}));
  auto level1 = Dump("level1.json");
  EXPECT_EQ(level1["gameController"]["levelno"], 1);
  auto paused = Dump("paused.json");
  EXPECT_EQ(paused["timeScale"], 0.0);
  EXPECT_EQ(paused["listenerVolume"], 0.0);
  EXPECT_TRUE(Active(paused, "ResumePanel"));
  auto lost = Dump("lost.json");
  EXPECT_EQ(lost["timeScale"], 1.0);
  EXPECT_EQ(lost["gameController"]["LevelEnd"], 2);
  EXPECT_TRUE(Active(lost, "LevelFail"));
  EXPECT_EQ(lost["settings"]["Price"], 1000) << "a loss pays nothing";
  EXPECT_EQ(lost["events"].back(), "fail_lv1");
}

// A stored level past the last one (a hand-edited file): read back as the last level, with
// one line, so the cutscene leads to a real level instead of an empty one.
TEST_F(GameRunTest, AStoredLevelOutOfRangeIsReadAsTheNearestOneWithOneLine) {
  {
    StoredSettings s = StoredSettings::Open(dir.path());
    s.SetInts({{"VigilLevel", 7}, {"UnlockVigil_Lv", 5}, {"Price", -2147483647 - 1}});
  }
  ASSERT_EQ(Play("12 click skipbtn\n18 dump " + D("level.json") + "\n", {"--scene", "Cutscene"}), 0) << err.str();
  auto level = Dump("level.json");
  EXPECT_EQ(level["scene"], "GamePlay");
  EXPECT_EQ(level["gameController"]["levelno"], 4);
  EXPECT_EQ(level["settings"]["VigilLevel"], 4);
  EXPECT_EQ(level["settings"]["Price"], 0);
  EXPECT_EQ(log.Count("Stored settings: \"VigilLevel\" is 7, outside 0..4; using 4"), 1u);
  EXPECT_EQ(log.Count("Stored settings: \"Price\" is -2147483648, outside 0 or more; using 0"), 1u);
}

// Script times and --seconds are unscaled: a paused game's frames count, so a script can
// resume it and a run with --seconds ends while paused.
TEST_F(GameRunTest, APausedGameCountsForTheScriptAndForSeconds) {
  // Alt held frees the cursor for the HUD's pause button.
  const std::string script = "1 click InstructionOk\n1.5 down LeftAlt\n1.5 click Pause\n1.6 up LeftAlt\n3.5 dump " +
                             D("paused.json") + "\n4 click Resume\n4.5 dump " + D("resumed.json") + "\n";
  ASSERT_EQ(Play(script, {"--scene", "GamePlay", "--level", "0"}), 0) << err.str();
  auto paused = Dump("paused.json");
  EXPECT_EQ(paused["timeScale"], 0.0);
  EXPECT_TRUE(Active(paused, "ResumePanel"));
  auto resumed = Dump("resumed.json");
  EXPECT_EQ(resumed["timeScale"], 1.0);
  // 2.5 s of the 4.5 were paused: scaled game time is 2 s behind.
  EXPECT_NEAR(resumed["time"].get<double>(), 2.0, 2.0 / 60.0);

  ASSERT_EQ(Play("1 click InstructionOk\n1.5 down LeftAlt\n1.5 click Pause\n",
                 {"--scene", "GamePlay", "--level", "0", "--seconds", "3", "--dump", D("end.json")}),
            0)
      << err.str();
  auto end = Dump("end.json");
  EXPECT_EQ(end["timeScale"], 0.0);
  EXPECT_EQ(end["frame"], 180);
}

// Level 0 won with the hero's own hands and gun: the first street thug falls to pistol shots
// (aim held, fire tapped), the rest to fist blows. Teleports only put the hero in reach.
TEST_F(GameRunTest, LevelZeroWonByShotsAndBlows) {
  std::ostringstream script;
  script << "1 click InstructionOk\n";
  double t = 1.5;
  auto at = [&](double when) -> std::ostream& { return script << when << ' '; };
  // Dead on from 5 m: the crosshair on his chest.
  at(t) << "teleport 3 0 15\n";
  at(t) << "aim 3 1.2 20\n";
  at(t) << "down Mouse1\n";
  t += 1.0;
  for (int k = 0; k < 6; ++k, t += 0.5) {
    at(t) << "aim 3 1.2 20\n";
    at(t) << "tap Mouse0\n";
  }
  at(t) << "up Mouse1\n";
  at(t) << "dump " << D("shot.json") << "\n";
  t += 0.5;
  struct Target {
    const char* name;
  };
  const std::vector<Target> fists = {{"L0_Enemy_1"}, {"L0_Enemy_2"}, {"L0_Enemy_3"}, {"L0_Enemy_4"}, {"L0_Enemy_5"}};
  // The shots and the fight are heard: the thugs come for him and a gunman hit moves along
  // his roof, so each one is approached where he is now.
  for (const Target& e : fists) {
    for (int k = 0; k < 7; ++k, t += 0.6) {
      at(t) << "approach " << e.name << "\n";
      at(t + 0.05) << "tap Mouse0\n";
    }
    at(t) << "dump " << D(std::string(e.name) + ".json") << "\n";
    t += 0.3;
  }
  at(t + 3.0) << "dump " << D("won.json") << "\n";
  ASSERT_EQ(Play(script.str(), {"--scene", "GamePlay", "--level", "0"}), 0) << err.str();

  auto health = [](const nlohmann::json& dump, const std::string& name) {
    for (const auto& e : dump["enemies"])
      if (e["name"] == name) return e["health"].get<double>();
    ADD_FAILURE() << "no enemy " << name;
    return -1.0;
  };
  auto shot = Dump("shot.json");
  ASSERT_TRUE(shot["player"]["shooter"].is_object());
  const int shots = shot["player"]["shooter"]["shotsFired"].get<int>();
  EXPECT_GT(shots, 0);
  EXPECT_LT(shot["player"]["shooter"]["ammo"].get<int>(), 12) << "each shot takes a round";
  EXPECT_EQ(health(shot, "L0_Enemy_0"), 0.0) << "the shots killed him";
  for (const Target& e : fists) EXPECT_GT(health(shot, e.name), 0.0) << e.name << " is untouched so far";
  for (const Target& e : fists) {
    auto after = Dump(std::string(e.name) + ".json");
    EXPECT_EQ(health(after, e.name), 0.0) << e.name << " falls to the fists";
    EXPECT_EQ(after["player"]["shooter"]["shotsFired"], shots) << "no shot while punching " << e.name;
  }
  auto won = Dump("won.json");
  EXPECT_TRUE(Active(won, "LevelComplete"));
  EXPECT_FALSE(Active(won, "LevelFail"));
  EXPECT_FALSE(won["player"]["dead"].get<bool>());
  bool completed = false;
  for (const auto& e : won["events"]) completed = completed || e == "cmp_lv0";
  EXPECT_TRUE(completed) << won["events"];
}

// A thug square to the hero's right: with the crosshair put on him the hero turns to face
// him within a fraction of a second, and held fire brings him down.
TEST_F(GameRunTest, AimedAtAThugBesideHimTheHeroTurnsAndShootsHimDown) {
  std::ostringstream script;
  script << "1 click InstructionOk\n"
            "1.1 teleport -2 0 20\n"
            "1.1 look 0 5\n"
            "1.5 dump "
         << D("before.json") << "\n1.5 down Mouse1\n";
  // The player keeps the crosshair on him, one line per 50 ms.
  for (int k = 0; k < 40; ++k) {
    const double t = 1.5 + 0.05 * k;
    script << t << " aim 3 1.2 20\n";
    if (k == 6) script << t << " dump " << D("turned.json") << "\n" << t << " down Mouse0\n";
  }
  script << "3.5 up Mouse0\n3.5 dump " << D("after.json") << "\n";
  ASSERT_EQ(Play(script.str(), {"--scene", "GamePlay", "--level", "0"}), 0) << err.str();
  auto yaw = [](const nlohmann::json& dump) { return dump["player"]["euler"][1].get<double>(); };
  auto thug = [](const nlohmann::json& dump) {
    for (const auto& e : dump["enemies"])
      if (e["name"] == "L0_Enemy_0") return e["health"].get<double>();
    return -1.0;
  };
  auto before = Dump("before.json");
  EXPECT_LT(std::fabs(std::remainder(yaw(before), 360.0)), 5.0) << "he faces up the street";
  // The view sits right of his head, so it looks a little left of the line to the thug.
  auto turned = Dump("turned.json");
  EXPECT_NEAR(yaw(turned), 90.0 - 6.9, 4.0) << "0.3 s after aiming he faces the thug";
  EXPECT_GT(thug(turned), 0.0);
  auto after = Dump("after.json");
  EXPECT_GT(after["player"]["shooter"]["shotsFired"].get<int>(), 0);
  EXPECT_EQ(thug(after), 0.0) << "shot down";
}

// The state dump shows a gunman's clip and reload: with the hero below him on the street,
// level 0's lower gunman empties his clip, then stands reloading for the reload's length,
// firing nothing, where he stood.
TEST_F(GameRunTest, TheStateDumpShowsAGunmanReloadingWhereHeStands) {
  std::ostringstream script;
  script << "1 click InstructionOk\n1.1 teleport -1 0.05 27\n";
  constexpr int kDumps = 26;
  for (int k = 0; k < kDumps; ++k) script << 3.5 + 0.25 * k << " dump " << D("g" + std::to_string(k) + ".json") << "\n";
  ASSERT_EQ(Play(script.str(), {"--scene", "GamePlay", "--level", "0"}), 0) << err.str();
  int longest = 0, run = 0, shotsAtStart = -1;
  bool sawEmpty = false, refilled = false;
  std::vector<double> start;
  for (int k = 0; k < kDumps; ++k) {
    const auto dump = Dump("g" + std::to_string(k) + ".json");
    const nlohmann::json* g = nullptr;
    for (const auto& e : dump["enemies"])
      if (e["name"] == "L0_Enemy_4") g = &e;
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->contains("gunman")) << g->dump();
    const auto& gun = (*g)["gunman"];
    const std::vector<double> at = (*g)["position"].get<std::vector<double>>();
    if (!gun["reloading"].get<bool>()) {
      // A quarter of a second after the reload, a shot at most out of the new clip.
      if (run > 0) refilled = refilled || gun["ammo"].get<int>() >= 5;
      run = 0;
      continue;
    }
    if (run == 0) {
      start = at;
      shotsAtStart = gun["shotsFired"].get<int>();
      sawEmpty = sawEmpty || gun["ammo"].get<int>() == 0;
    }
    ++run;
    longest = std::max(longest, run);
    EXPECT_EQ(gun["shotsFired"].get<int>(), shotsAtStart) << "a shot in the reload";
    EXPECT_LT(std::hypot(at[0] - start[0], at[2] - start[2]), 0.15) << "he moved while reloading";
    EXPECT_GE(gun["reloads"].get<int>(), 1);
  }
  EXPECT_TRUE(sawEmpty) << "no reload with an empty clip";
  // Two seconds of reload: seven dumps a quarter of a second apart at least.
  EXPECT_GE(longest, 7);
  EXPECT_TRUE(refilled) << "the clip never came back full";
}

TEST_F(GameRunTest, ClicksOnMissingOrHiddenControlsAreScriptErrors) {
  struct Case {
    std::string script;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"1 click Nowhere\n", ".txt:1: there is no control named 'Nowhere'"},
      {"1 click Acceptbtn\n", ":1: the control 'Acceptbtn' is not visible"},
      {"0.5 touch PolicyPanel down\n", ":1: there is no control named 'PolicyPanel'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(c.script, {"--seconds", "2"}), 2) << c.script;
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
  }
}

// The level's own buttons are on-screen buttons too: a touch of "Jump" on the HUD is the
// jump binding's on-screen press, and "Ropebtn" is known to the input system.
TEST_F(GameRunTest, TheHudButtonsAreOnScreenButtonsTheBindingsRead) {
  const std::string script = "1.5 click InstructionOk\n2 touch Jump tap\n2.25 dump " + D("jump.json") +
                             "\n2.5 touch Ropebtn down\n2.6 touch Ropebtn up\n";
  ASSERT_EQ(Play(script, {"--scene", "GamePlay", "--level", "0", "--seconds", "3"}), 0) << err.str();
  const auto j = Dump("jump.json");
  EXPECT_GT(j["player"]["position"][1].get<double>(), 0.3) << j["player"].dump();
  EXPECT_FALSE(j["player"]["grounded"].get<bool>());
}

// A touch player fights with the HUD's buttons alone: "Shoot" held aims (the hero turns to
// the view) and fires, "Attack" throws blows.
TEST_F(GameRunTest, TheHudShootAndAttackButtonsFightForATouchPlayer) {
  std::ostringstream script;
  script << "1 click InstructionOk\n"
         << "1.5 teleport 3 0 15\n1.5 aim 3 1.2 20\n"
         << "1.6 touch Shoot down\n2.4 touch Shoot up\n2.5 dump " << D("shot.json") << "\n";
  double t = 3.0;
  for (int k = 0; k < 7; ++k, t += 0.6) script << t << " approach L0_Enemy_1\n" << t + 0.05 << " touch Attack tap\n";
  script << t << " dump " << D("blows.json") << "\n";
  ASSERT_EQ(Play(script.str(), {"--scene", "GamePlay", "--level", "0", "--seconds", std::to_string(t + 0.5)}), 0)
      << err.str();
  auto health = [](const nlohmann::json& dump, const std::string& name) {
    for (const auto& e : dump["enemies"])
      if (e["name"] == name) return e["health"].get<double>();
    ADD_FAILURE() << "no enemy " << name;
    return -1.0;
  };
  const auto shot = Dump("shot.json");
  EXPECT_GT(shot["player"]["shooter"]["shotsFired"].get<int>(), 0) << shot["player"].dump();
  const auto blows = Dump("blows.json");
  EXPECT_EQ(blows["player"]["shooter"]["shotsFired"], shot["player"]["shooter"]["shotsFired"]) << "blows fire nothing";
  EXPECT_LT(health(blows, "L0_Enemy_1"), health(shot, "L0_Enemy_1")) << "the blows landed";
}

TEST_F(GameRunTest, LevelOptionStoresTheLevelBeforeTheFirstScene) {
  ASSERT_EQ(Play("1 dump " + D("l3.json") + "\n", {"--level", "3", "--scene", "GamePlay"}), 0) << err.str();
  auto j = Dump("l3.json");
  EXPECT_EQ(j["settings"]["VigilLevel"], 3);
  EXPECT_EQ(j["gameController"]["levelno"], 3);
  EXPECT_GT(j["gameController"]["deadno"].get<int>(), 0);
  ASSERT_TRUE(j["player"].is_object());
  EXPECT_TRUE(j["player"].contains("rope"));
  EXPECT_TRUE(j["player"].contains("flying"));
  EXPECT_TRUE(j["player"].contains("hookshot"));
}

}  // namespace
}  // namespace vigil::app

namespace vigil::app {
namespace {

struct Moves {
  int ropePulls = -1, hookshots = -1, flights = -1;
};

// The counts on the bot's summary line for the level, read off the game's own state (the
// rope's pull, the hookshot's flight to its hook, the take-off) as each began.
Moves MovesOnSummary(const std::string& out, int level) {
  Moves m;
  const std::string head = "demo: level " + std::to_string(level) + " won";
  const auto at = out.find(head);
  if (at == std::string::npos) return m;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  std::sscanf(line.substr(line.find("rope pulls")).c_str(), "rope pulls %d, hookshots %d, flights %d", &m.ropePulls,
              &m.hookshots, &m.flights);
  return m;
}

int RunVigil(std::vector<std::string> args, std::ostringstream& out, std::ostringstream& err) {
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  Options o;
  EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, out, err), -1) << err.str();
  return app::Run(o, out, err);
}

// The bot plays level 0 from a fresh install through input alone: fists on the street,
// rope, hookshot and flight up to the gunmen on the roofs, and the win panel with its event.
TEST(DemoRun, WinsTheFirstLevelThroughInputAlone) {
  test::TempDir dir;
  const std::string dump = (dir / "demo.json").string();
  std::vector<std::string> args = {"vigil", "--headless", "--demo", "--data-dir", dir.str(), "--dump", dump};
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  Options o;
  std::ostringstream out, err;
  ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, out, err), -1);
  LogCapture log;
  ASSERT_EQ(app::Run(o, out, err), 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("demo: level 0 won"), std::string::npos) << out.str();
  std::ifstream in(dump);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["settings"]["Price"], 1000);
  EXPECT_EQ(j["gameController"]["deadno"], 0);
  bool completed = false;
  for (const auto& e : j["events"]) completed = completed || e == "cmp_lv0";
  EXPECT_TRUE(completed);
  const Moves m = MovesOnSummary(out.str(), 0);
  EXPECT_GT(m.ropePulls, 0) << out.str();
  EXPECT_GT(m.hookshots, 0) << out.str();
  EXPECT_GT(m.flights, 0) << out.str();
}

// The last level, whose towers stand far above the view's upward reach from the street: the
// bot still gets across by all three, and the fifth win pays nothing and wraps.
TEST(DemoRun, CrossesTheLastLevelByRopeHookshotAndFlight) {
  test::TempDir dir;
  LogCapture log;
  std::ostringstream out, err;
  const auto unlock = dir / "unlock.txt";
  std::ofstream(unlock) << "0 set UnlockVigil_Lv 5\n0 set VigilLevel 4\n";
  ASSERT_EQ(RunVigil({"vigil", "--headless", "--data-dir", dir.str(), "--input", unlock.string(), "--seconds", "0.2"},
                     out, err),
            0)
      << err.str();
  const std::string dump = (dir / "demo.json").string();
  out.str("");
  ASSERT_EQ(RunVigil({"vigil", "--headless", "--demo", "--data-dir", dir.str(), "--dump", dump}, out, err), 0)
      << out.str() << err.str();
  const Moves m = MovesOnSummary(out.str(), 4);
  EXPECT_GT(m.ropePulls, 0) << out.str();
  EXPECT_GT(m.hookshots, 0) << out.str();
  EXPECT_GT(m.flights, 0) << out.str();
  std::ifstream in(dump);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["settings"]["Price"], 0);
  EXPECT_EQ(j["settings"]["VigilLevel"], 0);
}

// A lost level fails the run. Here the level the bot asks for cannot be built (a copy of the
// assets with level 0 damaged), so the menu shows its load error and the bot gives up.
TEST(DemoRun, ALostLevelEndsWithAFailingExitStatus) {
  test::TempDir dir;
  test::TempDir assets;
  std::filesystem::copy(content::AssetsDir(), assets.path(), std::filesystem::copy_options::recursive);
  std::ofstream(assets / "levels/level0.json", std::ios::trunc) << "{";
  test::ScopedEnv root("VIGIL_ASSETS_DIR", assets.str());
  LogCapture log;
  std::ostringstream out, err;
  EXPECT_EQ(RunVigil({"vigil", "--headless", "--demo", "--data-dir", dir.str()}, out, err), 1)
      << out.str() << err.str();
  EXPECT_NE(out.str().find("demo: level 0 lost"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("demo: 0 of 1 levels won"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace vigil::app
