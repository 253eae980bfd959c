// The combat HUD through the vigil command, headless, as a tester sees it in the state dump:
// a landed blow's hit pause, the map's marks as enemies fall, arrows to enemies out of view,
// and the red pulse when a thug hits the hero.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

class CombatHudRun : public ::testing::Test {
 protected:
  int Play(const std::string& script) {
    const auto file = dir / "script.txt";
    std::ofstream(file) << script;
    std::vector<std::string> args = {"vigil",       "--headless", "--data-dir", dir.str(), "--input",
                                     file.string(), "--scene",    "GamePlay",   "--level", "0"};
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    Options o;
    std::ostringstream parseOut, parseErr;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, parseOut, parseErr), -1)
        << parseErr.str();
    return app::Run(o, out, err);
  }
  nlohmann::json Dump(const std::string& name) {
    std::ifstream in(dir / name);
    return nlohmann::json::parse(in);
  }
  std::string D(const std::string& name) { return (dir / name).string(); }
  static int Living(const nlohmann::json& dump) {
    int n = 0;
    for (const auto& e : dump["enemies"]) n += !e["dead"].get<bool>();
    return n;
  }

  test::TempDir dir;
  LogCapture log;
  std::ostringstream out, err;
};

TEST_F(CombatHudRun, TheDumpShowsTheHitPauseTheMapMarksTheArrowsAndTheHurtPulse) {
  constexpr int kBlowDumps = 30, kHurtDumps = 24;
  std::ostringstream s;
  s << std::setprecision(12) << "1 click InstructionOk\n";
  // Everyone is north of the hero at the avenue's south end; he looks south, away from them all.
  s << "1.2 teleport 0 0 6\n1.2 look 180 10\n1.4 dump " << D("away.json") << "\n";
  s << "1.4 look 0 10\n1.6 dump " << D("towards.json") << "\n";
  // A blow on the first thug, a dump every frame after it.
  s << "1.7 approach L0_Enemy_0\n1.75 tap Mouse0\n";
  for (int f = 0; f < kBlowDumps; ++f)
    s << 1.75 + f / 60.0 << " dump " << D("blow" + std::to_string(f) + ".json") << "\n";
  s << "2.4 dump " << D("blow_after.json") << "\n";
  s << "2.6 dump " << D("before_kill.json") << "\n2.6 kill L0_Enemy_1\n2.7 dump " << D("after_kill.json") << "\n";
  // Standing among the thugs, he is hit before long: a dump every 125 ms.
  for (int k = 0; k < kHurtDumps; ++k)
    s << 2.8 + k * 0.125 << " dump " << D("hurt" + std::to_string(k) + ".json") << "\n";
  ASSERT_EQ(Play(s.str()), 0) << err.str();

  const auto away = Dump("away.json"), towards = Dump("towards.json");
  ASSERT_TRUE(away["hud"].is_object());
  EXPECT_EQ(away["hud"]["offScreen"], Living(away)) << "every enemy is behind the camera";
  // Those standing together share an arrow.
  EXPECT_GE(away["hud"]["arrows"].get<int>(), 2);
  EXPECT_LE(away["hud"]["arrows"], away["hud"]["offScreen"]);
  EXPECT_LT(towards["hud"]["offScreen"].get<int>(), Living(towards)) << "the thugs up the avenue are in view";
  EXPECT_EQ(away["hud"]["map"]["marks"], Living(away));
  EXPECT_EQ(away["hud"]["map"]["buildings"], 38);

  // Four frames at a crawl after the blow, then full speed; one pause. A frame's game time
  // (the dump's "time" takes in the frame it is written in) tells how fast it ran.
  std::vector<std::uint64_t> slowFrames;
  std::uint64_t lastFrame = 0;
  double lastTime = -1.0;
  for (int f = 0; f < kBlowDumps; ++f) {
    const auto d = Dump("blow" + std::to_string(f) + ".json");
    const auto frame = d["frame"].get<std::uint64_t>();
    const double time = d["time"].get<double>();
    if (frame == lastFrame + 1 && time - lastTime < 0.5 / 60.0) slowFrames.push_back(frame);
    lastFrame = frame;
    lastTime = time;
  }
  ASSERT_EQ(slowFrames.size(), 4u) << "frames of hit pause";
  EXPECT_EQ(slowFrames.back() - slowFrames.front(), 3u) << "one after another";
  const auto after = Dump("blow_after.json");
  EXPECT_EQ(after["timeScale"], 1.0);
  EXPECT_EQ(after["hud"]["hitPause"]["framesHeld"], 4);
  EXPECT_EQ(after["hud"]["hitPause"]["pauses"], 1);
  EXPECT_EQ(after["hud"]["hitPause"]["active"], false);

  // A kill drops a mark.
  const auto before = Dump("before_kill.json"), killed = Dump("after_kill.json");
  EXPECT_EQ(before["hud"]["map"]["marks"], Living(before));
  EXPECT_EQ(killed["hud"]["map"]["marks"], Living(before) - 1);

  // The first hit on the hero shows the pulse at once; it is gone within a second.
  double health = Dump("hurt0.json")["player"]["health"].get<double>();
  int hitAt = -1;
  for (int k = 1; k < kHurtDumps && hitAt < 0; ++k)
    if (Dump("hurt" + std::to_string(k) + ".json")["player"]["health"].get<double>() < health) hitAt = k;
  ASSERT_GE(hitAt, 0) << "no thug hit the hero";
  const auto hit = Dump("hurt" + std::to_string(hitAt) + ".json");
  // Dumped within 125 ms of the blow: the pulse is strong.
  EXPECT_GT(hit["hud"]["hurtPulse"]["alpha"].get<double>(), 0.2);
  EXPECT_EQ(Dump("hurt" + std::to_string(hitAt - 1) + ".json")["hud"]["hurtPulse"]["alpha"], 0.0);
  EXPECT_GE(hit["hud"]["hurtPulse"]["sounds"].get<int>(), 1);
}

}  // namespace
}  // namespace vigil::app
