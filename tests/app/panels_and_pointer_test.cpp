// The rules a player meets at the panels, headless through the vigil command: clicks and
// touches take the device pointer path (and say why when they cannot reach a control), panels
// never stack, the mouse looks only while no panel is up, the touch controls show only after a
// touch, and keys drive the menus.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

class PanelsTest : public ::testing::Test {
 protected:
  // Runs vigil headless in level 0 (or `extra`'s scene) with the script; returns the exit code.
  int Play(const std::string& script, std::vector<std::string> extra = {"--scene", "GamePlay", "--level", "0"}) {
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
  static const nlohmann::json* Control(const nlohmann::json& dump, const std::string& name) {
    for (const auto& c : dump["interface"]["controls"])
      if (c["name"] == name) return &c;
    return nullptr;
  }

  test::TempDir dir;
  LogCapture log;
  std::ostringstream out, err;
  int runs = 0;
};

TEST_F(PanelsTest, ControlsThePointerCannotReachAreScriptErrorsThatSayWhy) {
  struct Case {
    std::string script;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // In play the mouse turns the camera: no cursor to click the HUD with.
      {"1 click InstructionOk\n1.5 click Pause\n",
       ":2: the control 'Pause' cannot be clicked: the mouse is looking around"},
      // The touch-only pad is not there for a mouse.
      {"1 click InstructionOk\n1.5 down LeftAlt\n1.5 click Jump\n",
       ":3: the control 'Jump' is hidden: the touch controls show only after a touch"},
      // The loading overlay lies over the whole HUD.
      {"1 click InstructionOk\n1 down LeftAlt\n1 click Pause\n1 click Restart1\n1.5 click Pause\n",
       ":5: the control 'Pause' is covered by a panel or picture that takes no clicks"},
      {"1 touch Pause tap\n", ":1: the control 'Pause' is not visible"},
      {"1 touch Nowhere down\n", ":1: there is no control named 'Nowhere'"},
      // The mission panel's OK is gone once pressed.
      {"1 click InstructionOk\n1.5 touch InstructionOk tap\n", ":2: the control 'InstructionOk' is not visible"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(c.script, {"--scene", "GamePlay", "--level", "0", "--seconds", "3"}), 2) << c.script;
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << c.script << err.str();
  }
}

// The mouse looks only while no panel is up; a touch shows the touch controls (and frees the
// cursor for them), the next key hides them again.
TEST_F(PanelsTest, TheCursorIsFreeWhilePanelsAreUpAndTheTouchControlsFollowTheLastInput) {
  const std::string script = "1 dump " + D("mission.json") + "\n1.2 click InstructionOk\n1.3 dump " + D("play.json") +
                             "\n1.4 down LeftAlt\n1.5 dump " + D("alt.json") + "\n1.5 up LeftAlt\n" +
                             "1.6 touch Jump tap\n1.8 dump " + D("touch.json") + "\n1.9 tap W\n2.0 dump " +
                             D("keys.json") + "\n";
  ASSERT_EQ(Play(script), 0) << err.str();
  struct Case {
    const char* dump;
    const char* pointerMode;
    bool touchShown;
  } cases[] = {
      {"mission.json", "cursor", false}, {"play.json", "look", false}, {"alt.json", "cursor", false},
      {"touch.json", "cursor", true},    {"keys.json", "look", false},
  };
  for (const Case& c : cases) {
    const auto j = Dump(c.dump);
    EXPECT_EQ(j["interface"]["pointerMode"], c.pointerMode) << c.dump;
    EXPECT_EQ(j["interface"]["touchControlsShown"], c.touchShown) << c.dump;
    EXPECT_EQ(Control(j, "Jump") != nullptr, c.touchShown) << c.dump << ": the pad is listed only while shown";
  }
  // The mission panel's OK, in pixels from the top left of the 1280 x 720 picture.
  const auto mission = Dump("mission.json");
  const nlohmann::json* ok = Control(mission, "InstructionOk");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ((*ok)["rect"], nlohmann::json::array({520, 380, 240, 80}));
  EXPECT_TRUE((*ok)["reachable"].get<bool>());
  EXPECT_EQ(mission["interface"]["focused"], "InstructionOk");
}

// P over the mission panel, Escape or P over the win or the loss panel opens no pause panel
// (Escape on the mission panel closes it, as its back button); with no panel up Escape pauses. After the hero's death,
// closing the mission panel leaves the HUD hidden.
TEST_F(PanelsTest, PanelsNeverStackAndTheHudStaysHiddenAfterADeath) {
  struct Case {
    const char* name;
    std::string script;
    bool paused;
  } cases[] = {
      {"mission", "0.5 tap P\n0.6 dump " + D("mission.json") + "\n0.7 tap Escape\n0.8 dump " + D("escape.json") + "\n",
       false},
      {"win", "0.5 click InstructionOk\n0.6 kill enemies\n4.0 tap Escape\n4.1 dump " + D("win.json") + "\n", false},
      {"loss",
       "0.5 kill player\n0.8 click InstructionOk\n0.9 dump " + D("dead.json") + "\n4.0 tap P\n4.1 dump " +
           D("loss.json") + "\n",
       false},
      // The mission never read: the loss panel takes its place.
      {"unread", "0.5 kill player\n4.0 dump " + D("unread.json") + "\n", false},
      // Paused, game time stands still: the run's end dump shows it.
      {"play", "0.5 click InstructionOk\n0.6 tap Escape\n", true},
      {"gamepad", "0.5 button A tap\n0.6 button Start tap\n", true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Play(c.script, {"--scene", "GamePlay", "--level", "0", "--dump", D(std::string(c.name) + "-end.json")}),
              0)
        << c.name << err.str();
    const auto end = Dump(std::string(c.name) + "-end.json");
    EXPECT_EQ(Active(end, "ResumePanel"), c.paused) << c.name;
    EXPECT_EQ(end["timeScale"], c.paused ? 0.0 : 1.0) << c.name;
  }
  EXPECT_TRUE(Active(Dump("mission.json"), "InstructionPanel"));
  EXPECT_FALSE(Active(Dump("mission.json"), "ResumePanel"));
  EXPECT_FALSE(Active(Dump("escape.json"), "InstructionPanel"));
  EXPECT_FALSE(Active(Dump("escape.json"), "ResumePanel"));
  EXPECT_TRUE(Active(Dump("win.json"), "LevelComplete"));
  const auto dead = Dump("dead.json");
  EXPECT_FALSE(Active(dead, "InstructionPanel"));
  for (const char* hud : {"VigilUi", "VigilUi2", "Map"}) EXPECT_FALSE(Active(dead, hud)) << hud;
  const auto unread = Dump("unread.json");
  EXPECT_TRUE(Active(unread, "LevelFail"));
  EXPECT_FALSE(Active(unread, "InstructionPanel"));
  const auto loss = Dump("loss.json");
  EXPECT_TRUE(Active(loss, "LevelFail"));
  for (const char* hud : {"VigilUi", "VigilUi2", "Map"}) EXPECT_FALSE(Active(loss, hud)) << hud;
}

// Keys drive the menu: the arrows move the focus, Return presses, Escape goes back; Return
// presses the mission panel's OK in a level.
TEST_F(PanelsTest, KeysDriveTheMenuAndTheMissionPanel) {
  const std::string menu = "0.5 dump " + D("menu.json") + "\n0.6 tap DownArrow\n0.7 dump " + D("down.json") +
                           "\n0.8 tap Return\n0.9 dump " + D("settings.json") + "\n1.0 tap Escape\n1.1 dump " +
                           D("back.json") + "\n";
  ASSERT_EQ(Play(menu, {"--scene", "MainMenu"}), 0) << err.str();
  const auto first = Dump("menu.json");
  EXPECT_EQ(first["interface"]["focused"], "Play");
  EXPECT_EQ(Dump("down.json")["interface"]["focused"], "Settings");
  EXPECT_TRUE(Active(Dump("settings.json"), "SettingsPanel"));
  const auto back = Dump("back.json");
  EXPECT_FALSE(Active(back, "SettingsPanel"));
  EXPECT_TRUE(Active(back, "MainPanel"));

  // The same with a gamepad: D-pad, A and B.
  const std::string pad = "0.6 button DPadDown tap\n0.7 dump " + D("pad-down.json") + "\n0.8 button A tap\n0.9 dump " +
                          D("pad-settings.json") + "\n1.0 button B tap\n1.1 dump " + D("pad-back.json") + "\n";
  ASSERT_EQ(Play(pad, {"--scene", "MainMenu"}), 0) << err.str();
  EXPECT_EQ(Dump("pad-down.json")["interface"]["focused"], "Settings");
  EXPECT_TRUE(Active(Dump("pad-settings.json"), "SettingsPanel"));
  EXPECT_TRUE(Active(Dump("pad-back.json"), "MainPanel"));

  ASSERT_EQ(Play("0.5 tap Return\n0.6 dump " + D("ok.json") + "\n"), 0) << err.str();
  const auto ok = Dump("ok.json");
  EXPECT_FALSE(Active(ok, "InstructionPanel"));
  EXPECT_TRUE(Active(ok, "VigilUi2"));
}

}  // namespace
}  // namespace vigil::app
