// A person at the mouse and keyboard, played by xdotool (XTEST) on a virtual X display: real
// pointer and key events go through the X server and SDL to the game, as a player's do. Each
// step is repeated until the game's log says it took (a click can be lost on a loaded
// machine), so the test waits on what the game did, never on a clock. Skipped where xvfb-run
// or xdotool is not installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vigil::app {
namespace {

bool HaveTools() {
  return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shell helpers for the drivers. `step N TEXT ACTION...` does ACTION once a second until the
// log holds TEXT at least N times (30 tries); `click X Y` is a left click at a screen point of
// the 1280 x 720 display; `finish` ends the game the test started.
constexpr const char* kDriverHelpers = R"sh(
step() {
  want=$1; text=$2; shift 2; tries=0
  while [ "$(cat "$LOG" 2>/dev/null | grep -c -F -- "$text")" -lt "$want" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 30 ]; then echo "never seen: $want x '$text'"; kill "$(cat "$PIDFILE")"; exit 1; fi
    "$@"; sleep 1
  done
  echo "seen: $want x '$text'"
}
click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; }
key() { xdotool mousemove 640 600; xdotool key "$1"; }
wait_only() { :; }
finish() { echo done; kill "$(cat "$PIDFILE")"; }
)sh";

struct WindowPlay {
  std::string driver;  // what the driver said, step by step
  std::string log;     // the game's log file
  bool finished = false;
};

// Runs vigil (with `args`) in a window on a fresh virtual display while `steps` (shell, with
// the helpers above) drive it.
WindowPlay PlayInWindow(const test::TempDir& dir, const std::string& args, const std::string& steps) {
  const auto log = dir / "vigil.log", pid = dir / "vigil.pid", out = dir / "driver.out";
  const auto driver = dir / "driver.sh", runner = dir / "run.sh";
  std::ofstream(driver) << "LOG='" << log.string() << "'\nPIDFILE='" << pid.string() << "'\n"
                        << kDriverHelpers << "step 1 'Rendering with' wait_only\n"
                        << steps << "finish\n";
  std::ofstream(runner) << "timeout 150 '" << VIGIL_BINARY << "' --size 1280x720 --data-dir '" << dir.str()
                        << "' --log-file '" << log.string() << "' " << args << " >/dev/null 2>&1 &\n"
                        << "echo $! > '" << pid.string() << "'\n"
                        << "sh '" << driver.string() << "' > '" << out.string() << "' 2>&1\n"
                        << "wait\n";
  // Each process starts its display search at a number of its own (see window_smoke_test).
  const std::string first = std::to_string(100 + (getpid() * 7 + 400) % 800);
  const std::string command =
      "xvfb-run -n " + first + " -a -s '-screen 0 1280x720x24' sh '" + runner.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_NE(status, -1) << command;
  WindowPlay play;
  play.driver = ReadFile(out);
  play.log = ReadFile(log);
  play.finished = play.driver.find("done\n") != std::string::npos;
  return play;
}

// Mission OK by a click, Escape pauses and a click on Resume resumes, the HUD's pause button
// (Alt frees the cursor in play) pauses, Return presses the pause panel's main button, P
// pauses again and Home leaves for the menu.
TEST(WindowPlay, MissionOkPauseAndResumeByMouseAndKeys) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  test::TempDir dir;
  const WindowPlay play = PlayInWindow(dir, "--scene GamePlay --level 0",
                                       "step 1 'Level 0: mission panel shown' wait_only\n"
                                       "step 1 'Mission panel closed' click 640 420\n"
                                       "step 1 'Level paused' key Escape\n"
                                       "step 1 'Level resumed' click 640 330\n"
                                       // Alt stays held over the tries: a slow frame may free the
                                       // cursor only after the first click.
                                       "xdotool keydown Alt_L; sleep 1\n"
                                       "step 2 'Level paused' click 1210 70\n"
                                       "xdotool keyup Alt_L\n"
                                       "step 2 'Level resumed' key Return\n"
                                       "step 3 'Level paused' key p\n"
                                       "step 1 'Leaving the level for the main menu' click 640 510\n");
  EXPECT_TRUE(play.finished) << play.driver << "\n" << play.log;
  // Nothing stacked: the pause panel never opened over the mission.
  EXPECT_EQ(play.log.find("Pause: not over"), std::string::npos) << play.log;
}

// The win panel's "Next level" loads the next level; the loss panel's "Try again" the same one.
TEST(WindowPlay, NextLevelAfterAWinAndTryAgainAfterALoss) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  struct Case {
    const char* script;
    const char* panel;
    const char* next;  // the mission panel of the level the button loads
  } cases[] = {
      {"0.5 kill enemies\n", "Win panel shown", "Level 1: mission panel shown"},
      {"0.5 kill player\n", "Loss panel shown", "Level 0: mission panel shown"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::ofstream(dir / "end.txt") << c.script;
    // Level 0's mission panel is seen once before the button; "Try again" brings it back.
    const int times = std::string(c.next).find("Level 0") != std::string::npos ? 2 : 1;
    const WindowPlay play =
        PlayInWindow(dir, "--scene GamePlay --level 0 --input '" + (dir / "end.txt").string() + "'",
                     std::string("step 1 '") + c.panel + "' wait_only\n" + "step " + std::to_string(times) + " '" +
                         c.next + "' click 640 " + (times == 2 ? "360" : "380") + "\n");
    EXPECT_TRUE(play.finished) << c.panel << "\n" << play.driver << "\n" << play.log;
    EXPECT_NE(play.log.find("Loading the level again"), std::string::npos) << play.log;
  }
}

nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// The state without what differs between a window and a headless run by design: the data
// folder, the log and what was drawn.
nlohmann::json State(nlohmann::json dump) {
  for (const char* key : {"dataDir", "log", "render"}) dump.erase(key);
  return dump;
}

std::vector<double> PlayerPosition(const nlohmann::json& dump) {
  if (!dump.contains("player") || !dump["player"].contains("position")) return {};
  return dump["player"]["position"].get<std::vector<double>>();
}

// A person clicks from the splash to the first level and runs and jumps there, in a window
// on the wall clock; the record of it, played back headless and in a window, ends in the very
// same state.
TEST(WindowPlay, AWindowedRunRecordedFromTheDevicesReplaysToTheSameStateHeadlessAndInAWindow) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  test::TempDir dir;
  const auto rec = dir / "rec.txt", a = dir / "a.json";
  const WindowPlay play = PlayInWindow(dir, "--record '" + rec.string() + "' --dump '" + a.string() + "'",
                                       "step 1 \"Scene 'Splash' running\" wait_only\n"
                                       "step 1 \"Clicked 'Acceptbtn'\" click 880 470\n"
                                       "step 1 \"Scene 'MainMenu' running\" wait_only\n"
                                       "sleep 1\n"
                                       "step 1 \"Clicked 'Play'\" click 640 300\n"
                                       "sleep 1\n"
                                       "step 1 \"Clicked 'LevelButton0'\" click 200 360\n"
                                       "step 1 \"Scene 'Cutscene' running\" wait_only\n"
                                       "step 1 \"Clicked 'skipbtn'\" click 1160 65\n"
                                       "step 1 'Level 0: mission panel shown' wait_only\n"
                                       "step 1 'Mission panel closed' click 640 420\n"
                                       // Run forwards, jump, strafe, jump again.
                                       "xdotool mousemove 640 600; sleep 1\n"
                                       "xdotool keydown w; sleep 1.5; xdotool key space; sleep 0.5\n"
                                       "xdotool keyup w; xdotool keydown d; sleep 0.8; xdotool keyup d\n"
                                       "xdotool key space; sleep 1.5\n");
  ASSERT_TRUE(play.finished) << play.driver << "\n" << play.log;
  const std::string record = ReadFile(rec);
  // What the devices read, in the order they read it, and the wall clock's steps.
  for (const char* line : {" window size ", " pointer ", " down\n", " key W down\n", " key Space down\n", " step "})
    EXPECT_NE(record.find(line), std::string::npos) << line << "\n" << record.substr(0, 2000);
  const nlohmann::json recorded = ReadJson(a);
  ASSERT_FALSE(recorded.is_discarded()) << play.log;
  EXPECT_EQ(recorded["scene"], "GamePlay");

  // The hero left the place the level starts him at.
  const std::string vigil = std::string("'") + VIGIL_BINARY + "' --headless ";
  const auto start = dir / "start.json", b = dir / "b.json";
  ASSERT_EQ(std::system((vigil + "--scene GamePlay --level 0 --frames 30 --data-dir '" + (dir / "s").string() +
                         "' --dump '" + start.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::vector<double> from = PlayerPosition(ReadJson(start)), to = PlayerPosition(recorded);
  ASSERT_EQ(from.size(), 3u);
  ASSERT_EQ(to.size(), 3u);
  EXPECT_GT(std::hypot(to[0] - from[0], to[2] - from[2]), 1.0) << "the hero did not move";

  const std::string replay = vigil + "--replay '" + rec.string() + "' --data-dir '" + (dir / "b").string() +
                             "' --dump '" + b.string() + "' >'" + (dir / "replay.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(replay.c_str()), 0) << ReadFile(dir / "replay.out");
  const nlohmann::json replayed = ReadJson(b);
  ASSERT_FALSE(replayed.is_discarded());
  EXPECT_EQ(recorded["frame"], replayed["frame"]);
  EXPECT_TRUE(State(recorded) == State(replayed))
      << "the replay differs: " << nlohmann::json::diff(State(recorded), State(replayed)).dump().substr(0, 3000);

  // And in a window, whose own input is ignored while the record plays.
  const auto c = dir / "c.json";
  const std::string first = std::to_string(100 + (getpid() * 11 + 250) % 800);
  const std::string windowed = "xvfb-run -n " + first + " -a -s '-screen 0 1280x720x24' '" + VIGIL_BINARY +
                               "' --replay '" + rec.string() + "' --data-dir '" + (dir / "c").string() + "' --dump '" +
                               c.string() + "' >'" + (dir / "window-replay.out").string() + "' 2>&1";
  ASSERT_EQ(std::system(windowed.c_str()), 0) << ReadFile(dir / "window-replay.out");
  const nlohmann::json inWindow = ReadJson(c);
  ASSERT_FALSE(inWindow.is_discarded());
  EXPECT_TRUE(State(recorded) == State(inWindow))
      << "the window's replay differs: "
      << nlohmann::json::diff(State(recorded), State(inWindow)).dump().substr(0, 3000);
}

}  // namespace
}  // namespace vigil::app
