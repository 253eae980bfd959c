// The monkey and record/replay through the vigil command: a monkey run and a scripted level
// (a fight, a flight, the rope and the hookshot) recorded with --record and played back with
// --replay end in the same state; a broken invariant ends the monkey with one line and the
// input that led there.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

class MonkeyReplayTest : public ::testing::Test {
 protected:
  int Vigil(std::vector<std::string> args) {
    args.insert(args.begin(), {"vigil", "--headless"});
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    Options o;
    std::ostringstream parseOut, parseErr;
    const int parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, parseOut, parseErr);
    if (parsed != -1) {
      err.str(parseErr.str());
      return parsed;
    }
    out.str("");
    err.str("");
    return app::Run(o, out, err);
  }
  nlohmann::json Dump(const std::string& name) {
    std::ifstream in(dir / name);
    return nlohmann::json::parse(in);
  }
  std::string D(const std::string& name) { return (dir / name).string(); }
  // The state without what differs between two runs by design: their data folders and logs.
  static nlohmann::json State(nlohmann::json dump) {
    dump.erase("dataDir");
    dump.erase("log");
    return dump;
  }
  // Records a run, replays it from fresh stored settings; both dumps.
  void RecordAndReplay(std::vector<std::string> recorded, nlohmann::json& a, nlohmann::json& b) {
    recorded.insert(recorded.end(), {"--data-dir", D("data-a"), "--record", D("rec.txt"), "--dump", D("a.json")});
    ASSERT_EQ(Vigil(recorded), 0) << err.str();
    recordOut = out.str();
    ASSERT_EQ(Vigil({"--replay", D("rec.txt"), "--data-dir", D("data-b"), "--dump", D("b.json")}), 0) << err.str();
    a = Dump("a.json");
    b = Dump("b.json");
  }

  test::TempDir dir;
  LogCapture log;
  std::ostringstream out, err;
  std::string recordOut;
};

int Count(const std::string& summary, const std::string& what) {
  const auto at = summary.find(" " + what);
  if (at == std::string::npos) return -1;
  auto start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(summary[start - 1]))) --start;
  return start == at ? -1 : std::stoi(summary.substr(start, at - start));
}

TEST_F(MonkeyReplayTest, AMonkeyRunFromTheSplashReplaysToTheSameState) {
  nlohmann::json a, b;
  RecordAndReplay({"--monkey", "--seed", "14", "--seconds", "150"}, a, b);
  // It reached a level, used the rope and flight there, and ended a level.
  EXPECT_GE(Count(recordOut, "rope pulls"), 1) << recordOut;
  EXPECT_GE(Count(recordOut, "flights"), 1) << recordOut;
  EXPECT_GE(Count(recordOut, "level ends"), 1) << recordOut;
  EXPECT_GE(Count(recordOut, "scenes entered"), 4) << recordOut;
  EXPECT_EQ(a["frame"], 9000);
  EXPECT_EQ(State(a), State(b));
}

// The rope and the hookshot start 7 m in front of a climbable wall of the first building, so
// both end with the hero clinging to it.
TEST_F(MonkeyReplayTest, AScriptedFightFlightRopeAndHookshotReplaysToTheSameState) {
  std::ofstream(dir / "play.txt") << "1 click InstructionOk\n"
                                  << "1.5 teleport 3 0 15\n1.5 aim 3 1.2 20\n1.5 down Mouse1\n"
                                  << "2.5 tap Mouse0\n3.0 tap Mouse0\n3.5 up Mouse1\n"
                                  << "4 teleport -3 0 23.7\n4 aim -3 1 25\n4.05 tap Mouse0\n4.6 tap Mouse0\n"
                                  << "5 dump " << D("fight.json") << "\n"
                                  << "5.2 look 90 0\n5.2 tap Z\n5.4 down W\n6.4 up W\n"
                                  << "6.5 dump " << D("fly.json") << "\n6.6 tap Z\n"
                                  << "8 teleport -80.5 0.05 13.35\n8.5 aim -80.5 5 20.35\n8.5 down T\n8.6 up T\n"
                                  << "8.8 dump " << D("aim.json") << "\n8.9 aim -80.5 5 20.35\n9 tap Mouse0\n"
                                  << "10 dump " << D("pull.json") << "\n11.5 dump " << D("pulled.json") << "\n"
                                  << "12.5 tap C\n15 teleport -80.5 0.05 13.35\n16 aim -80.5 5 20.35\n"
                                  << "16.3 touch Ropebtn tap\n16.4 dump " << D("hook.json") << "\n"
                                  << "17.5 dump " << D("hooked.json") << "\n";
  nlohmann::json a, b;
  RecordAndReplay({"--scene", "GamePlay", "--level", "0", "--input", D("play.txt"), "--seconds", "18"}, a, b);
  EXPECT_GT(Dump("fight.json")["player"]["shooter"]["shotsFired"].get<int>(), 0);
  EXPECT_TRUE(Dump("fly.json")["player"]["flying"]["isOnAction"].get<bool>());
  const auto aim = Dump("aim.json")["player"];
  EXPECT_EQ(aim["rope"]["state"], "Aiming") << aim.dump();
  EXPECT_TRUE(aim["rope"]["isValidTarget"].get<bool>()) << aim.dump();
  const auto pull = Dump("pull.json")["player"];
  EXPECT_EQ(pull["rope"]["state"], "GrapplingMove") << pull.dump();
  EXPECT_EQ(pull["heldBy"], "rope") << pull.dump();
  // The pull finished at the wall, and the hero clings to it.
  const auto pulled = Dump("pulled.json")["player"];
  EXPECT_EQ(pulled["rope"]["state"], "None") << pulled.dump();
  EXPECT_EQ(pulled["heldBy"], "climb") << pulled.dump();
  EXPECT_GT(pulled["position"][1].get<double>(), 4.0) << pulled.dump();
  EXPECT_GT(pulled["position"][2].get<double>(), 19.5) << pulled.dump();
  const auto hook = Dump("hook.json")["player"];
  EXPECT_EQ(hook["hookshot"]["state"], "HookshotFlyingPlayer") << hook.dump();
  EXPECT_EQ(hook["heldBy"], "hookshot") << hook.dump();
  const auto hooked = Dump("hooked.json")["player"];
  EXPECT_EQ(hooked["hookshot"]["state"], "Normal") << hooked.dump();
  EXPECT_EQ(hooked["heldBy"], "climb") << hooked.dump();
  EXPECT_GT(hooked["position"][1].get<double>(), 3.0) << hooked.dump();
  EXPECT_GT(hooked["position"][2].get<double>(), 19.5) << hooked.dump();
  EXPECT_EQ(a["frame"], 1080);
  EXPECT_EQ(State(a), State(b));
  // The recorded script names how the run began and plays every line in its own frame.
  std::ifstream rec(dir / "rec.txt");
  std::string first;
  std::getline(rec, first);
  EXPECT_NE(first.find("--scene GamePlay --level 0"), std::string::npos) << first;
}

// A record from before the devices had lines of their own (no size, quality or steps in its
// header) replays as the run that wrote it.
TEST_F(MonkeyReplayTest, ARecordInTheFormatBeforeDeviceLinesStillReplays) {
  const std::string lines = "1 click InstructionOk\n1.5 down W\n1.5 down LeftShift\n3 up W\n3 tap Space\n";
  std::ofstream(dir / "lines.txt") << lines;
  std::ofstream(dir / "old.txt")
      << "# recorded by vigil: --seed 1 --fps 60 --scene GamePlay --level 0 --seconds 4\n"
      << "# play it back with: vigil --headless --replay FILE (from the same stored settings)\n"
      << lines;
  ASSERT_EQ(Vigil({"--scene", "GamePlay", "--level", "0", "--input", D("lines.txt"), "--seconds", "4", "--data-dir",
                   D("data-a"), "--dump", D("a.json")}),
            0)
      << err.str();
  ASSERT_EQ(Vigil({"--replay", D("old.txt"), "--data-dir", D("data-b"), "--dump", D("b.json")}), 0) << err.str();
  const auto a = Dump("a.json"), b = Dump("b.json");
  EXPECT_EQ(b["frame"], 240);
  EXPECT_EQ(b["player"]["heldBy"], a["player"]["heldBy"]);
  EXPECT_EQ(State(a), State(b));
}

// What a window records (its size, the devices' events, a step per frame of the wall clock)
// replays headless through the same device path: the mission's OK is pressed by the pointer,
// the hero runs on the keys, the run takes exactly the recorded steps, and a replay recorded
// again replays to the same state.
TEST_F(MonkeyReplayTest, AWindowsRecordReplaysHeadlessOnItsOwnSteps) {
  std::ostringstream rec;
  rec.precision(17);
  double t = 0.0;
  int frames = 0;
  auto frame = [&](const std::string& lines) {
    const double dt = frames % 3 == 0 ? 0.035 : 0.0125;  // an uneven wall clock
    std::istringstream each(lines);
    for (std::string line; std::getline(each, line);) rec << t << " " << line << "\n";
    rec << t << " step " << dt << "\n";
    t += dt;
    ++frames;
  };
  frame("window size 1280 720 1280 720\nwindow focus-gained");
  while (t < 1.0) frame("");
  frame("pointer 640 420 move 0 0\npointer 640 420 down\npointer 640 420 up");
  while (t < 1.5) frame("");
  rec << t << " dump " << D("start.json") << "\n";
  frame("key W down");
  while (t < 3.0) frame("");
  frame("key Space down");
  frame("key Space up\nkey W up");
  while (t < 4.0) frame("");
  std::ofstream(dir / "win.txt") << "# recorded by vigil: --seed 1 --fps 60 --scene GamePlay --level 0 --size 1280x720 "
                                 << "--seconds " << t - 1e-7 << "\n"
                                 << rec.str();
  ASSERT_EQ(
      Vigil({"--replay", D("win.txt"), "--data-dir", D("data-a"), "--record", D("again.txt"), "--dump", D("a.json")}),
      0)
      << err.str();
  const auto a = Dump("a.json");
  EXPECT_EQ(a["frame"], frames);
  EXPECT_NEAR(a["time"].get<double>(), t, 1e-4);
  bool missionClosed = false;
  for (const auto& o : a["objects"])
    if (o["name"] == "InstructionPanel") missionClosed = !o["active"].get<bool>();
  EXPECT_TRUE(missionClosed) << "the pointer's click did not reach the mission's OK";
  const auto from = Dump("start.json")["player"]["position"], to = a["player"]["position"];
  EXPECT_GT(std::hypot(to[0].get<double>() - from[0].get<double>(), to[2].get<double>() - from[2].get<double>()), 1.0)
      << "the hero did not run";
  // Played back again from what the replay recorded: the same run.
  std::ifstream again(dir / "again.txt");
  const std::string text{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(" pointer 640 420 down\n"), std::string::npos) << text.substr(0, 1500);
  EXPECT_NE(text.find(" step 0.035"), std::string::npos) << text.substr(0, 1500);
  ASSERT_EQ(Vigil({"--replay", D("again.txt"), "--data-dir", D("data-b"), "--dump", D("b.json")}), 0) << err.str();
  EXPECT_EQ(State(a), State(Dump("b.json")));
}

TEST_F(MonkeyReplayTest, ABrokenInvariantStopsTheMonkeyWithOneLineAndItsInput) {
  std::ofstream(dir / "bad.txt") << "0.5 set Price -5\n";
  EXPECT_EQ(Vigil({"--monkey", "--seed", "3", "--seconds", "30", "--input", D("bad.txt"), "--data-dir", D("data"),
                   "--record", D("found.txt")}),
            3);
  const std::string e = err.str();
  EXPECT_NE(e.find("stored values: Price is -5 (0 or more)"), std::string::npos) << e;
  EXPECT_NE(e.find(D("found.txt")), std::string::npos) << e;
  // The input that led there plays again with --replay.
  ASSERT_EQ(Vigil({"--replay", D("found.txt"), "--data-dir", D("data2"), "--dump", D("again.json")}), 0) << err.str();
  EXPECT_EQ(Dump("again.json")["settings"]["Price"], -5);
}

TEST_F(MonkeyReplayTest, TheMonkeyNeedsHeadlessAndReplayOnlyTakesRecordings) {
  std::vector<const char*> argv = {"vigil", "--monkey"};
  Options o;
  std::ostringstream o1, e1;
  EXPECT_EQ(ParseCommandLine(2, argv.data(), o, o1, e1), 2);
  EXPECT_NE(e1.str().find("--monkey needs --headless"), std::string::npos) << e1.str();
  std::ofstream(dir / "plain.txt") << "1 tap W\n";
  EXPECT_EQ(Vigil({"--replay", D("plain.txt")}), 2);
  EXPECT_NE(err.str().find("is not a script written by --record"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace vigil::app
