// The vigil command on a player's machine: the demo never touches the player's save, and the
// terminal shows errors only, the game's progress lines going to the log file (and to the
// terminal with --verbose).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace vigil::app {
namespace {

struct Result {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs vigil with HOME and XDG_DATA_HOME inside `home`, so the "player's save" is there.
Result RunVigil(const test::TempDir& home, const std::string& args) {
  // No display either: a run without arguments then falls back to the demo, as on a server.
  const std::string command = "env -u VIGIL_DATA_DIR -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.str() +
                              "' XDG_DATA_HOME='" + home.str() + "/xdg' '" + std::string(VIGIL_BINARY) + "' " + args +
                              " 2>&1";
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) r.output += buffer.data();
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The two ways into the demo: asked for, and the fallback of a machine without a display.
TEST(FirstRun, TheDemoPlaysInATemporaryFolderAndLeavesTheSaveAlone) {
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {{"--demo", "--headless --demo"}, {"fallback", ""}};
  for (const Case& c : cases) {
    test::TempDir home;
    const Result r = RunVigil(home, c.args.empty() ? "" : c.args);
    ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
    std::smatch m;
    const std::regex said(
        "vigil: the demo plays in a temporary data folder \\(([^,]+), removed afterwards\\); "
        "your save is not touched\n");
    ASSERT_TRUE(std::regex_search(r.output, m, said)) << c.name << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(m[1].str())) << m[1].str();
    // Nothing of the bot's game reached the player's folders.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "xdg" / "vigil")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".local")) << c.name;
    EXPECT_NE(r.output.find("demo: level 0 won"), std::string::npos) << r.output;
  }
}

TEST(FirstRun, AnExplicitDataFolderIsUsedByTheDemo) {
  test::TempDir home;
  const Result r = RunVigil(home, "--headless --demo --data-dir '" + home.str() + "/save'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("temporary data folder"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(home.path() / "save" / "vigil.log"));
}

// The flight's and the rope's progress lines ("Start", "enddddd", "Working") are in the log
// file; the terminal has them only with --verbose.
TEST(FirstRun, ProgressLinesGoToTheLogFileAndToTheTerminalOnlyWhenVerbose) {
  for (const bool verbose : {false, true}) {
    test::TempDir home;
    const Result r = RunVigil(
        home, std::string("--headless --demo --data-dir '") + home.str() + "'" + (verbose ? " --verbose" : ""));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = ReadFile(home.path() / "vigil.log");
    for (const char* line : {"Start", "enddddd", "Working"}) {
      EXPECT_TRUE(HasLine(log, line)) << line << "\n" << log;
      EXPECT_EQ(HasLine(r.output, line), verbose) << line << "\n" << r.output;
    }
  }
}

// A restart straight into a level: the quality and the desktop settings chosen earlier hold
// from the first frame, and the log file has the run from its first line.
TEST(FirstRun, StoredChoicesHoldInTheNextRunWithoutTheMenu) {
  test::TempDir home;
  const std::string data = home.str() + "/save";
  std::ofstream(home.path() / "choose.txt") << "0 set Quality 1\n0 set masterVolume 40\n0 set mouseSensitivity 200\n"
                                               "0 set invertY 1\n";
  ASSERT_EQ(RunVigil(home, "--headless --seconds 0.2 --data-dir '" + data + "' --input '" + home.str() + "/choose.txt'")
                .exitCode,
            0);
  const std::string dump = home.str() + "/level.json";
  const Result r = RunVigil(
      home, "--headless --scene GamePlay --level 0 --frames 3 --data-dir '" + data + "' --dump '" + dump + "'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::ifstream in(dump);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["qualityLevel"], 0);
  EXPECT_EQ(j["render"]["quality"], 0);
  EXPECT_NEAR(j["preferences"]["masterVolume"].get<double>(), 0.4, 1e-6);
  EXPECT_NEAR(j["preferences"]["mouseXScale"].get<double>(), 0.2, 1e-6);
  EXPECT_NEAR(j["preferences"]["mouseYScale"].get<double>(), -0.2, 1e-6);
  EXPECT_EQ(j["preferences"]["fullscreen"], false);
  EXPECT_EQ(j["settings"]["masterVolume"], 40);
  const std::string log = ReadFile(std::filesystem::path(data) / "vigil.log");
  EXPECT_EQ(log.rfind("Rendering with", 0), 0u) << log;
}

// Errors still reach the terminal without --verbose, the messages around them do not.
TEST(FirstRun, ErrorsStillReachTheTerminal) {
  test::TempDir home;
  const std::string badLog = home.str() + "/no-such-folder/vigil.log";
  const Result r = RunVigil(home, "--headless --frames 3 --data-dir '" + home.str() + "' --log-file '" + badLog + "'");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(HasLine(r.output, "[error] Cannot open log file '" + badLog + "'; logging to stderr only")) << r.output;
  EXPECT_EQ(r.output.find("Rendering with"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vigil::app
