// A quality choice made with the mouse holds after a restart: in a real window on a virtual X
// display, xdotool moves the pointer and clicks (XTEST) on the menu's Settings button and the
// settings screen's Low button; the next run starts with low quality in use and Low marked,
// before the settings screen is opened again. Skipped where xvfb-run or xdotool is missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/test_support.h"

namespace vigil::app {
namespace {

struct XvfbRun {
  int exitCode = -1;
  std::string output;
};

// vigil with `args` on a fresh 1280 x 720 virtual display; `pointer` runs beside it there.
XvfbRun RunOnVirtualDisplay(const std::string& args, const std::string& pointer) {
  const std::string inner = "(sleep 1; " + pointer + ") >/dev/null 2>&1 & '" + std::string(VIGIL_BINARY) + "' " + args;
  // Each process starts its free-display search at a number of its own (see window_smoke_test).
  const std::string first = std::to_string(100 + (getpid() + 397) % 800);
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

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

nlohmann::json Read(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

bool ActiveSelf(const nlohmann::json& dump, const std::string& name) {
  for (const auto& o : dump["objects"])
    if (o["name"] == name) return o["active"].get<bool>();
  ADD_FAILURE() << name << " is not in the dump";
  return false;
}

// Screen points (top-left origin) of the menu's controls at 1280 x 720.
constexpr const char* kSettingsButton = "640 410";
constexpr const char* kLowButton = "680 315";
constexpr const char* kBackButton = "110 140";
constexpr const char* kExitButton = "1170 660";

std::string Click(const char* at) {
  return std::string("xdotool mousemove --window \\$id ") + at + "; sleep 0.3; xdotool click 1; sleep 1; ";
}

TEST(FirstRunWindow, AQualityClickedInTheSettingsHoldsAfterARestart) {
  if (!Have("xvfb-run") || !Have("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  test::TempDir dir;
  const std::string common = "--scene MainMenu --size 1280x720 --data-dir '" + dir.str() + "'";
  const std::string window =
      "id=\\$(xdotool search --sync --name '^Vigil\\$' | head -n1); "
      "xdotool windowfocus --sync \\$id; sleep 2; ";
  // The Exit click is repeated until the run ends: on a loaded machine one click was once lost.
  const std::string exit = "xdotool mousemove --window \\$id " + std::string(kExitButton) +
                           "; for i in 1 2 3 4 5 6 7 8 9 10; do xdotool click 1 || break; sleep 1; done";

  // The pointer waits until the menu runs: a dump its script writes half a second in.
  const std::string ready = (dir / "ready.json").string(), readyScript = (dir / "ready.txt").string();
  std::ofstream(readyScript) << "0.5 dump " << ready << "\n";
  const std::string waitForMenu = "while [ ! -f '" + ready + "' ]; do sleep 0.2; done; ";
  const std::string first = (dir / "first.json").string();
  const XvfbRun run1 = RunOnVirtualDisplay(
      common + " --seconds 120 --input '" + readyScript + "' --dump '" + first + "'",
      window + waitForMenu + Click(kSettingsButton) + Click(kLowButton) + Click(kBackButton) + exit);
  ASSERT_EQ(run1.exitCode, 0) << run1.output;
  const nlohmann::json j1 = Read(first);
  ASSERT_FALSE(j1.is_discarded()) << run1.output;
  ASSERT_EQ(j1["settings"]["Quality"], 1) << "the Low click did not arrive\n" << run1.output;
  EXPECT_EQ(j1["qualityLevel"], 0);

  // The restart: its state is taken before anything is clicked, then the settings screen is
  // opened with the pointer; the run ends by itself after 20 s with that screen open.
  const std::string atStart = (dir / "start.json").string(), opened = (dir / "opened.json").string();
  const std::string script = (dir / "dumps.txt").string();
  std::ofstream(script) << "1 dump " << atStart << "\n";
  const std::string waitForDump = "while [ ! -f '" + atStart + "' ]; do sleep 0.2; done; ";
  const XvfbRun run2 = RunOnVirtualDisplay(common + " --seconds 20 --input '" + script + "' --dump '" + opened + "'",
                                           window + waitForDump + Click(kSettingsButton));
  ASSERT_EQ(run2.exitCode, 0) << run2.output;
  const nlohmann::json start = Read(atStart);
  ASSERT_FALSE(start.is_discarded()) << run2.output;
  EXPECT_EQ(start["qualityLevel"], 0);
  EXPECT_EQ(start["render"]["quality"], 0);
  EXPECT_FALSE(ActiveSelf(start, "SettingsPanel"));
  EXPECT_TRUE(ActiveSelf(start, "Quality_Low"));
  EXPECT_FALSE(ActiveSelf(start, "Quality_High"));
  const nlohmann::json after = Read(opened);
  ASSERT_FALSE(after.is_discarded()) << run2.output;
  EXPECT_TRUE(ActiveSelf(after, "SettingsPanel")) << "the Settings click did not arrive";
  EXPECT_EQ(after["settings"]["Quality"], 1);
  EXPECT_EQ(after["qualityLevel"], 0);
  EXPECT_TRUE(ActiveSelf(after, "Quality_Low"));
  EXPECT_FALSE(ActiveSelf(after, "Quality_High"));
}

}  // namespace
}  // namespace vigil::app
