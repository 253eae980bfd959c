// vigil in a real window on a virtual X display: it opens the window, draws frames into it,
// and a screenshot from the window is a picture of the scene. Skipped where xvfb-run is not
// installed. Device input (keys, clicks) can be added to the same run: `extraCommand` runs
// beside vigil on the display (for example xdotool), and `--input` scripts work as always.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/picture.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

struct XvfbRun {
  int exitCode = -1;
  std::string output;
};

// Runs vigil with `args` on a fresh virtual display of 1280 x 720; `extraCommand` (may be
// empty) runs in the background on the same display once vigil has started.
XvfbRun RunOnVirtualDisplay(const std::string& args, const std::string& extraCommand = {}) {
  std::string inner = std::string("'") + VIGIL_BINARY + "' " + args;
  if (!extraCommand.empty()) inner = "(sleep 1; " + extraCommand + ") >/dev/null 2>&1 & " + inner;
  // xvfb-run -a takes the first display without a lock file, so runs started together can
  // race for one display and find each other's windows; each process starts its search at a
  // number of its own.
  const std::string first = std::to_string(100 + getpid() % 800);
  const std::string command = "xvfb-run -n " + first + " -a -s '-screen 0 1280x720x24' sh -c \"" + inner + "\" 2>&1";
  XvfbRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) run.output += buffer.data();
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

TEST(WindowSmoke, OpensAWindowAndDrawsEveryFrame) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  test::TempDir dir;
  const std::string dump = (dir / "dump.json").string(), shot = (dir / "window.png").string();
  // --verbose: the renderer's line about its back end is a message, kept off the terminal
  // otherwise.
  const XvfbRun run = RunOnVirtualDisplay("--verbose --frames 20 --size 640x360 --data-dir '" + dir.str() +
                                          "' --dump '" + dump + "' --screenshot '" + shot + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("running headless"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("SDL window"), std::string::npos) << run.output;
  std::ifstream in(dump);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_GE(j["render"]["framesDrawn"].get<int>(), 20);
  EXPECT_GT(j["render"]["drawCalls"].get<int>(), 0);
  std::ifstream png(shot, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

Picture ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePicture(bytes).picture;
}

// The most any channel of two pictures of one size differs by; -1 when the sizes differ.
int LargestDifference(const Picture& a, const Picture& b) {
  if (a.empty() || a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(a.rgba[i] - b.rgba[i]));
  return most;
}

// A window's frame is composed in its own surface when the world is drawn at a smaller
// scale, and copied there from our picture otherwise. Either way a screenshot taken in the
// window, in the middle of the run (a script verb, read before the swap) and at its end, is
// the picture the same frames give offscreen: the world filtered up and the interface over
// it. Blending into the window's surface may round a channel by one level, nothing more.
TEST(WindowSmoke, AWindowsFramesAreThePicturesTheSameFramesGiveOffscreen) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  test::TempDir dir;
  const std::string script = (dir / "shot.txt").string();
  for (const int quality : {1, 2}) {
    SCOPED_TRACE(quality);
    Picture pictures[2][2];  // [window, offscreen][mid-run, end]
    for (const bool window : {true, false}) {
      const std::string tag = std::to_string(quality) + (window ? "w" : "h");
      const std::string mid = (dir / (tag + "-mid.png")).string(), end = (dir / (tag + "-end.png")).string();
      std::ofstream(script) << "0.5 screenshot " << mid << "\n";
      const std::string args = "--fps 60 --frames 50 --size 1280x720 --scene GamePlay --level 0 --quality " +
                               std::to_string(quality) + " --data-dir '" + (dir / tag).string() + "' --input '" +
                               script + "' --screenshot '" + end + "'";
      if (window) {
        const XvfbRun run = RunOnVirtualDisplay(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_EQ(run.output.find("running headless"), std::string::npos) << run.output;
      } else {
        ASSERT_EQ(std::system(("'" + std::string(VIGIL_BINARY) + "' --headless " + args + " >/dev/null 2>&1").c_str()),
                  0);
      }
      pictures[window ? 0 : 1][0] = ReadPicture(mid);
      pictures[window ? 0 : 1][1] = ReadPicture(end);
    }
    for (int shot = 0; shot < 2; ++shot) {
      SCOPED_TRACE(shot == 0 ? "mid-run" : "end");
      ASSERT_EQ(pictures[0][shot].width, 1280);
      ASSERT_EQ(pictures[0][shot].height, 720);
      const int difference = LargestDifference(pictures[0][shot], pictures[1][shot]);
      EXPECT_GE(difference, 0);
      EXPECT_LE(difference, 1);
    }
    // The two moments differ, so a stale picture would be caught.
    EXPECT_GT(LargestDifference(pictures[1][0], pictures[1][1]), 8);
  }
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// A key press and a mouse click, made by the X server (xdotool's XTEST), come through SDL and
// the devices pump to the game: the smoke scene logs the key, and its Quit button, clicked in
// the middle of the window, ends the run.
TEST(WindowSmoke, TakesAKeyPressAndAMouseClickOnAButton) {
  if (!HaveXvfb() || !HaveXdotool()) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  test::TempDir dir;
  const std::string log = (dir / "vigil.log").string();
  // xdotool waits for the window to exist and to have the focus. On a heavily loaded machine a
  // first click was once lost while the key still arrived, so the click is repeated until the
  // Quit button ends the run (and the display with it); one click reaching it is enough.
  const std::string input =
      "id=\\$(xdotool search --sync --name '^Vigil\\$' | head -n1); xdotool windowfocus --sync \\$id; "
      "xdotool mousemove --window \\$id 640 360; xdotool key t; "
      "for i in 1 2 3 4 5 6 7 8 9 10; do xdotool click 1 || break; sleep 1; done";
  const XvfbRun run = RunOnVirtualDisplay(
      "--scene Smoke --seconds 120 --size 1280x720 --data-dir '" + dir.str() + "' --log-file '" + log + "'", input);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto key = text.find("Smoke: key T pressed");
  const auto click = text.find("Smoke: Quit clicked");
  EXPECT_NE(key, std::string::npos) << text << run.output;
  EXPECT_NE(click, std::string::npos) << text << run.output;
}

}  // namespace
}  // namespace vigil::app
