// The vigil command line as a user meets it: options, exit codes, the headless run and its dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/state_dump.h"
#include "character/ax_time.h"
#include "platform/core/core.h"
#include "platform/core/log.h"
#include "support/test_support.h"

namespace vigil::app {
namespace {

// Runs the real parser on the words, with the program name put in front as argv[0]. The parser's
// code comes back unchanged: the tests here expect -1 when the run may go ahead, 0 after help or
// version, and 2 for bad input.
int Parse(std::vector<std::string> args, Options& o, std::string* outText = nullptr, std::string* errText = nullptr) {
  args.insert(args.begin(), "vigil");
  std::vector<const char*> argv;
  // By reference, since the pointers must aim into args itself; args must not change after this
  // loop.
  for (auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, out, err);
  if (outText) *outText = out.str();
  if (errText) *errText = err.str();
  return code;
}

TEST(AppCommandLine, ExitCodesForHelpVersionAndBadInput) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string errorHas = {};  // words the message must carry, when it matters
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--bogus"}, 2},
      {{"--fps", "0"}, 2},
      {{"--fps", "abc"}, 2},
      {{"--frames", "-3"}, 2},
      {{"--frames", "2", "--seconds", "1"}, 2},
      {{"--headless", "--frames", "10"}, -1},
      {{"--seconds", "nan"}, 2, "--seconds: Value nan is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "-nan"}, 2, "--seconds: Value -nan is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "inf"}, 2, "--seconds: Value inf is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "1e999"}, 2, "--seconds: Value 1e999 is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "-1"}, 2, "--seconds: Value -1 is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "soon"}, 2, "--seconds: Value soon is not a number"},
      {{"--fps", "nan"}, 2, "--fps"},
      {{"--headless", "--seconds", "0.5"}, -1},
      // Nothing a run can never reach: it would never end.
      {{"--seconds", "1e308"}, 2, "--seconds: Value 1e308 is not a number of seconds from 0 to 1000000"},
      {{"--seconds", "1000001"}, 2, "--seconds"},
      {{"--headless", "--seconds", "1000000"}, -1},
      {{"--frames", "99999999999999999999"}, 2, "--frames"},
      {{"--frames", "1000000001"}, 2, "--frames"},
      {{"--headless", "--frames", "1000000000"}, -1},
      {{"--seed", "-1"}, 2, "--seed: Value -1 is not a seed from 0 to 18446744073709551615"},
      {{"--seed", "12345678901234567890123"}, 2, "--seed"},
      {{"--seed", "18446744073709551616"}, 2, "--seed"},
      {{"--seed", "1.5"}, 2, "--seed"},
      {{"--seed", "x\x01\x1b[2J"}, 2, "--seed: Value x\\x01\\x1b[2J is not a seed"},
      {{"--headless", "--seed", "18446744073709551615"}, -1},
      {{"--headless", "--seed", "0"}, -1},
      {{"--bake-navmesh", "5"}, 2, "--bake-navmesh"},
      {{"--bake-navmesh", "x"}, 2, "--bake-navmesh"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string out, err;
    std::string args;
    for (const auto& a : c.args) args += a + " ";
    EXPECT_EQ(Parse(c.args, o, &out, &err), c.code) << args << err;
    if (c.code == 2) {
      EXPECT_NE(err.find("vigil --help"), std::string::npos) << err;
      EXPECT_NE(err.find(c.errorHas), std::string::npos) << args << err;
    }
    if (c.code == 0) {
      EXPECT_FALSE(out.empty());
    }
  }
  Options o;
  std::string out;
  Parse({"--version"}, o, &out);
  EXPECT_EQ(out.rfind("vigil ", 0), 0u) << out;
}

TEST(AppRun, HeadlessRunStopsAtFrameCountAndDumpsState) {
  // The data folder is a fresh temporary one, so the stored settings start at their defaults and
  // the run counter below starts at one.
  test::TempDir dir;
  Options o;
  ASSERT_EQ(Parse({"--headless", "--scene", "Smoke", "--frames", "90", "--fps", "30", "--data-dir", dir.str(), "--dump",
                   (dir / "dump.json").string()},
                  o),
            -1);
  // Lives across both runs, because the last check looks for a line logged by the second.
  LogCapture capture;
  std::ostringstream out, err;
  ASSERT_EQ(app::Run(o, out, err), 0) << err.str();
  std::ifstream in(dir / "dump.json");
  nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["frame"], 90);
  // 90 frames at 30 a second make exactly 3 seconds of game time.
  EXPECT_NEAR(j["time"].get<double>(), 3.0, 1e-6);
  EXPECT_EQ(j["scene"], "Smoke");
  EXPECT_EQ(j["timeScale"], 1.0);
  EXPECT_EQ(j["listenerVolume"], 1.0);
  EXPECT_EQ(j["qualityLevel"], 2);
  EXPECT_EQ(j["settings"]["VigilLevel"], 0);
  ASSERT_TRUE(j["objects"].is_array());
  // The crate fell 5 m and rests on the ground: its box sits on the ground's top face.
  bool sawCrate = false;
  for (const auto& obj : j["objects"]) {
    if (obj["name"] != "Crate") continue;
    sawCrate = true;
    // The centre rests at 1.0 and the lowest point at 0.5, so the box reaches half a metre below
    // its centre; 0.03 leaves room for the solver's contact gap.
    EXPECT_NEAR(obj["bounds"]["min"][1].get<double>(), 0.5, 0.03);
    EXPECT_NEAR(obj["position"][1].get<double>(), 1.0, 0.03);
  }
  // Without this flag the loop would pass when no crate was dumped at all.
  EXPECT_TRUE(sawCrate);
  // The settings file landed in the chosen data folder, and a second run sees the first.
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.db"));
  // The same options reuse the same folder, so a count of 2 shows that the first run's settings
  // were saved and read back.
  std::ostringstream out2, err2;
  ASSERT_EQ(app::Run(o, out2, err2), 0);
  EXPECT_TRUE(capture.Contains("Smoke: run 2 on this data folder"));
}

// The offline bake writes the level's file; the next run of that level reads it, and the
// dump says where its navmesh came from.
TEST(AppBakeNavMesh, WritesTheLevelsFileWhichTheNextRunReads) {
  test::TempDir dir;
  // The bake works on a copy of the assets, leaving the source tree untouched.
  std::filesystem::copy(test::SourceDir() / "assets", dir / "assets", std::filesystem::copy_options::recursive);
  const std::filesystem::path file = dir / "assets" / "levels" / "level2.navmesh";
  // Removed first, so that finding the file later proves the bake wrote it.
  std::filesystem::remove(file);
  const test::ScopedEnv assets("VIGIL_ASSETS_DIR", (dir / "assets").string());
  LogCapture capture;
  Options bake;
  ASSERT_EQ(Parse({"--bake-navmesh", "2"}, bake), -1);
  std::ostringstream out, err;
  ASSERT_EQ(app::Run(bake, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("navmesh polygons written to " + file.string()), std::string::npos) << out.str();
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream shipped(test::SourceDir() / "assets" / "levels" / "level2.navmesh", std::ios::binary);
  std::ifstream baked(file, std::ios::binary);
  // The four-iterator form also fails when the lengths differ, and binary mode keeps the bytes
  // from being translated. A change to the level or the baker therefore needs the shipped file
  // baked again.
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(shipped), {}, std::istreambuf_iterator<char>(baked), {}))
      << "the same level bakes the same file";

  Options run;
  // The assets variable is still in force, so this run loads the freshly baked file, while its
  // settings go to a separate data folder.
  ASSERT_EQ(Parse({"--headless", "--scene", "GamePlay", "--level", "2", "--frames", "3", "--data-dir",
                   (dir / "data").string(), "--dump", (dir / "dump.json").string()},
                  run),
            -1);
  ASSERT_EQ(app::Run(run, out, err), 0) << err.str();
  nlohmann::json j = nlohmann::json::parse(std::ifstream(dir / "dump.json"));
  EXPECT_EQ(j["navigation"]["source"], "file");
  EXPECT_GT(j["navigation"]["polygons"].get<int>(), 100);
  // The capture covers the bake and the run, so neither may log these words.
  EXPECT_FALSE(capture.Contains("Navmesh file"));
}

TEST(AppStateDump, NonUtf8NamesAndLogLinesAreReplacedNotFatal) {
  test::TempDir dir;
  // Made before the engine, so it catches what the engine logs from construction to teardown.
  LogCapture capture;
  Engine engine;
  // The bytes FF and FE can never occur in UTF-8, and each must become one replacement character.
  engine.RegisterScene("Bytes", [](Scene& scene) { scene.CreateSceneObject("Crate\xFF\xFE"); });
  ASSERT_TRUE(engine.LoadSceneImmediately("Bytes"));
  // E9 opens a three-byte sequence in UTF-8, but here the text ends after it; the broken sequence
  // must become a single replacement character.
  Log::Message("data folder /tmp/caf\xE9");  // Latin-1, as an old folder name might be
  const auto path = (dir / "dump.json").string();
  ASSERT_TRUE(WriteStateDump(engine, path)) << ::testing::PrintToString(capture.errors());

  std::ifstream in(path);
  nlohmann::json j = nlohmann::json::parse(in);  // throws on anything but valid UTF-8 JSON
  bool sawCrate = false;
  for (const auto& obj : j["objects"]) sawCrate = sawCrate || obj["name"] == "Crate\uFFFD\uFFFD";
  EXPECT_TRUE(sawCrate) << j["objects"].dump();
  bool sawLine = false;
  for (const auto& line : j["log"]) sawLine = sawLine || line == "data folder /tmp/caf\uFFFD";
  EXPECT_TRUE(sawLine) << j["log"].dump();
}

TEST(AppStateDump, UnwritablePathIsAnErrorValue) {
  test::TempDir dir;
  LogCapture capture;
  Engine engine;
  // A missing parent folder makes the open fail whatever rights the test runs with.
  const auto path = (dir / "no-such-folder" / "dump.json").string();
  EXPECT_FALSE(WriteStateDump(engine, path));
  EXPECT_TRUE(capture.Contains("Cannot write the state dump to '" + path + "'"));
}

TEST(AppRun, UnknownStartSceneIsABadCommandLine) {
  test::TempDir dir;
  Options o;
  // The parser accepts any scene name; the name is checked in Run, which gives the same code 2 as
  // a parse error.
  ASSERT_EQ(Parse({"--headless", "--scene", "Nowhere", "--data-dir", dir.str()}, o), -1);
  LogCapture capture;
  std::ostringstream out, err;
  EXPECT_EQ(app::Run(o, out, err), 2);
  EXPECT_NE(err.str().find("unknown scene 'Nowhere'"), std::string::npos);
  // The binding is global to the process, so it must be released on this early way out too, or
  // later tests would see it.
  EXPECT_EQ(axTime::Bound(), nullptr) << "the facade must not keep the finished run's clock";
}

}  // namespace
}  // namespace vigil::app

namespace vigil::app {
namespace {

TEST(AppRun, InputScriptSetsStoredValuesAndBadLinesExitWithTwo) {
  test::TempDir dir;
  {
    std::ofstream script(dir / "good.txt");
    // Each line is a time in seconds, a command and its arguments; the first is a comment. The
    // dump comes 0.4 s after the set, so it must show the stored 3.
    script << "# stores a level, then dumps\n0.1 set VigilLevel 3\n0.5 dump " << (dir / "mid.json").string() << "\n";
  }
  {
    std::ofstream script(dir / "bad.txt");
    script << "0.1 set VigilLevel 3\n0.2 jump Space\n";
  }
  Options o;
  ASSERT_EQ(Parse({"--headless", "--seconds", "1", "--data-dir", dir.str(), "--input", (dir / "good.txt").string()}, o),
            -1);
  LogCapture capture;
  std::ostringstream out, err;
  ASSERT_EQ(app::Run(o, out, err), 0) << err.str();
  std::ifstream in(dir / "mid.json");
  nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["settings"]["VigilLevel"], 3);
  // Commands run on frame boundaries, so the dump may be up to a sixtieth of a second off.
  EXPECT_NEAR(j["time"].get<double>(), 0.5, 1.0 / 60.0);

  Options bad;
  // Parsing succeeds because the script's contents are judged only in Run. No duration is given,
  // so the bad line itself has to end the run.
  ASSERT_EQ(Parse({"--headless", "--data-dir", dir.str(), "--input", (dir / "bad.txt").string()}, bad), -1);
  std::ostringstream out2, err2;
  EXPECT_EQ(app::Run(bad, out2, err2), 2);
  EXPECT_NE(err2.str().find("bad.txt:2:"), std::string::npos) << err2.str();
  EXPECT_EQ(axTime::Bound(), nullptr) << "the facade must not keep the finished run's clock";
}

}  // namespace
}  // namespace vigil::app
