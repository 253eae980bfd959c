// The input script format: what a good script parses to, and the exact error for bad lines.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/input_script.h"
#include "support/test_support.h"

namespace vigil {
namespace {

// Parses script text and compares the resulting commands, or the single error, with values worked
// out by hand. The parse tests pass the text straight to ParseInputScript, while the load tests go
// through real files to cover reading and the path shown in errors. A result holds either an error
// or a script, so the tests check ok() before looking at commands. The last test ties the example
// in the documentation to the parser.
TEST(InputScriptParse, EveryVerbWithCommentsBlankLinesTabsAndCrlf) {
  // Seventeen lines give fifteen commands, because the header comment and the blank line produce
  // none. Line endings mix CRLF and LF, a tab separates two words, and the last line has no
  // newline at all. Several commands share a time, which is allowed; only going backwards is an
  // error.
  const std::string text =
      "# header comment\r\n"
      "\r\n"
      "0 down W\r\n"
      "0.5\tup W   # trailing comment\n"
      "  1 tap Mouse0\n"
      "1 button DPadUp tap\n"
      "1.25 touch Rope btn down\n"
      "2 axis Mouse X -1.5\n"
      "2 axis Horizontal +1\n"
      "3 click Level  Button 3\n"
      "3 look 90 -15.5\n"
      "3 aim 1 2.5 -3\n"
      "4 teleport 0 1e1 0\n"
      "5 kill enemies\n"
      "5 set VigilLevel -3\n"
      "6 screenshot shots/level 1.png\n"
      "6 dump state.json";
  ScriptParseResult r = ParseInputScript(text, "all.txt");
  ASSERT_TRUE(r.ok()) << r.error->ToString();
  const auto& c = r.script.commands;
  ASSERT_EQ(c.size(), 15u);
  EXPECT_EQ(r.script.file, "all.txt");

  EXPECT_EQ(c[0].verb, ScriptVerb::Down);
  EXPECT_EQ(c[0].key, KeyCode::W);
  EXPECT_EQ(c[0].line, 3);
  EXPECT_EQ(c[1].verb, ScriptVerb::Up);
  EXPECT_DOUBLE_EQ(c[1].time, 0.5);
  EXPECT_EQ(c[1].line, 4);
  EXPECT_EQ(c[2].key, KeyCode::Mouse0);
  EXPECT_EQ(c[2].action, PressAction::Tap);
  EXPECT_EQ(c[3].button, GamepadButton::DPadUp);
  EXPECT_EQ(c[3].action, PressAction::Tap);
  // The name holds a space: the last word is the action, and what stands between the verb and that
  // word is the name.
  EXPECT_EQ(c[4].name, "Rope btn");
  EXPECT_EQ(c[4].action, PressAction::Down);
  // Axis names may hold a space too, so "Mouse X -1.5" must split before the last word, not after
  // the first.
  EXPECT_EQ(c[5].axis, AxisId::MouseX);
  EXPECT_FLOAT_EQ(c[5].Value(), -1.5f);
  EXPECT_EQ(c[6].axis, AxisId::Horizontal);
  EXPECT_FLOAT_EQ(c[6].Value(), 1.0f);
  EXPECT_EQ(c[7].verb, ScriptVerb::Click);
  EXPECT_EQ(c[7].name, "Level  Button 3") << "object names are kept as written";
  EXPECT_FLOAT_EQ(c[8].Yaw(), 90.0f);
  EXPECT_FLOAT_EQ(c[8].Pitch(), -15.5f);
  EXPECT_EQ(c[9].Point(), Vec3(1.0f, 2.5f, -3.0f));
  EXPECT_EQ(c[10].verb, ScriptVerb::Teleport);
  // Exponent notation is accepted: 1e1 is 10.
  EXPECT_EQ(c[10].Point(), Vec3(0.0f, 10.0f, 0.0f));
  EXPECT_EQ(c[11].verb, ScriptVerb::Kill);
  EXPECT_EQ(c[11].name, "enemies");
  EXPECT_EQ(c[12].name, "VigilLevel");
  EXPECT_EQ(c[12].settingValue, -3);
  EXPECT_EQ(c[13].name, "shots/level 1.png");
  EXPECT_EQ(c[14].verb, ScriptVerb::Dump);
  EXPECT_EQ(c[14].name, "state.json");
  EXPECT_EQ(c[14].line, 17);
}

TEST(InputScriptParse, BadLinesNameFileLineAndReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"1 jump T", "s.txt:1: unknown verb 'jump'"},
      {"1e308 down T", "s.txt:1: bad time '1e308' (seconds of unscaled game time, 0 to 1000000)"},
      {"1000000.5 down T", "s.txt:1: bad time '1000000.5' (seconds of unscaled game time, 0 to 1000000)"},
      {"1 ju\x01mp\xff T", "s.txt:1: unknown verb 'ju\\x01mp\\xff'"},
      {"1 " + std::string(10000, 'x'), "s.txt:1: unknown verb '" + std::string(40, 'x') + "...'"},
      {"# c\n\n1.5x down T", "s.txt:3: bad time '1.5x' (seconds of unscaled game time, 0 to 1000000)"},
      {"-1 down T", "s.txt:1: bad time '-1' (seconds of unscaled game time, 0 to 1000000)"},
      {"inf down T", "s.txt:1: bad time 'inf' (seconds of unscaled game time, 0 to 1000000)"},
      {"down T", "s.txt:1: bad time 'down' (seconds of unscaled game time, 0 to 1000000)"},
      {"0 down T\n1", "s.txt:2: missing verb after the time"},
      {"1 down", "s.txt:1: missing arguments (expected: down KEY)"},
      {"1 down T W", "s.txt:1: too many arguments (expected: down KEY)"},
      {"1 tap Shift", "s.txt:1: unknown key 'Shift'"},
      {"1 up t", "s.txt:1: unknown key 't'"},
      {"1 button Z down", "s.txt:1: unknown gamepad button 'Z'"},
      {"1 button A", "s.txt:1: missing arguments (expected: button NAME down|up|tap)"},
      {"1 touch Jump hold", "s.txt:1: expected down, up or tap, got 'hold'"},
      {"1 touch down", "s.txt:1: missing arguments (expected: touch NAME down|up|tap)"},
      {"1 axis Horizontal", "s.txt:1: missing arguments (expected: axis NAME VALUE)"},
      {"1 axis Horizontal fast", "s.txt:1: bad number 'fast'"},
      {"1 axis Horizontal nan", "s.txt:1: bad number 'nan'"},
      {"1 axis Horizontal 1e40", "s.txt:1: bad number '1e40'"},
      {"1 axis Horizontal +-1", "s.txt:1: bad number '+-1'"},
      {"+-1 down T", "s.txt:1: bad time '+-1' (seconds of unscaled game time, 0 to 1000000)"},
      {"1 axis Sideways 1", "s.txt:1: unknown axis 'Sideways'"},
      {"1 look 30", "s.txt:1: missing arguments (expected: look YAW PITCH)"},
      {"1 look 30 1,5", "s.txt:1: bad number '1,5'"},
      {"1 teleport 1 2 z", "s.txt:1: bad number 'z'"},
      {"1 aim 1 2 3 4", "s.txt:1: too many arguments (expected: aim X Y Z)"},
      {"1 set music loud", "s.txt:1: bad number 'loud' (a stored setting is a whole number)"},
      {"1 set music 1.5", "s.txt:1: bad number '1.5' (a stored setting is a whole number)"},
      {"1 set music 99999999999", "s.txt:1: bad number '99999999999' (a stored setting is a whole number)"},
      {"1 set Price +-5", "s.txt:1: bad number '+-5' (a stored setting is a whole number)"},
      {"1 set music", "s.txt:1: missing arguments (expected: set KEY VALUE)"},
      {"1 kill # nobody", "s.txt:1: missing arguments (expected: kill NAME|player|enemies)"},
      {"1 click", "s.txt:1: missing arguments (expected: click NAME)"},
      {"1 screenshot", "s.txt:1: missing arguments (expected: screenshot FILE)"},
      {"2 down T\n2 up T\n1 down T", "s.txt:3: time 1 is earlier than the line before (2)"},
      {"0.5 down T\n0.25 up T", "s.txt:2: time 0.25 is earlier than the line before (0.5)"},
      {std::string("1 down T\n1 up T\0", 16), "s.txt:2: the line holds a NUL byte"},
      // The devices' verbs.
      {"1 step -0.1", "s.txt:1: bad step '-0.1' (seconds, 0 to 60)"},
      {"1 step 61", "s.txt:1: bad step '61' (seconds, 0 to 60)"},
      {"1 step", "s.txt:1: missing arguments (expected: step SECONDS)"},
      {"1 pointer 10 20",
       "s.txt:1: missing arguments (expected: pointer X Y down|up [BUTTON] or pointer X Y move [DX DY])"},
      {"1 pointer 10 20 click", "s.txt:1: expected down, up or move, got 'click'"},
      {"1 pointer 10 20 down 7", "s.txt:1: bad mouse button '7' (-1 to 6)"},
      {"1 pointer 10 20 down 1 2",
       "s.txt:1: too many arguments (expected: pointer X Y down|up [BUTTON] or pointer X Y move [DX DY])"},
      {"1 pointer 10 20 move 3",
       "s.txt:1: missing arguments (expected: pointer X Y down|up [BUTTON] or pointer X Y move [DX DY])"},
      {"1 pointer 1e6 20 up", "s.txt:1: bad number '1e6'"},
      {"1 pointer nan 20 up", "s.txt:1: bad number 'nan'"},
      {"1 key W tap", "s.txt:1: expected down or up, got 'tap'"},
      {"1 key Shift down", "s.txt:1: unknown key 'Shift'"},
      {"1 wheel lots", "s.txt:1: bad number 'lots'"},
      {"1 finger x 0.5 0.5 down", "s.txt:1: bad finger id 'x'"},
      {"1 finger 3 0.5 0.5 tap", "s.txt:1: expected down, move or up, got 'tap'"},
      {"1 finger 3 640 360 down", "s.txt:1: a finger is given in fractions of the window (0 to 1)"},
      {"1 pad Z down", "s.txt:1: unknown gamepad button 'Z'"},
      {"1 pad Sideways 0.5", "s.txt:1: unknown axis 'Sideways'"},
      {"1 pad A", "s.txt:1: missing arguments (expected: pad BUTTON down|up, pad AXIS VALUE or pad gone)"},
      {"1 window open", "s.txt:1: unknown window event 'open'"},
      {"1 window quit now",
       "s.txt:1: too many arguments (expected: window quit|focus-lost|focus-gained|minimised|restored or window size W "
       "H PW PH)"},
      {"1 window size 1280 720", "s.txt:1: expected: window size W H PW PH"},
      {"1 window size 1280 720 0 720", "s.txt:1: a window size is 1 to 16384 on each side"},
  };
  for (const Case& c : cases) {
    ScriptParseResult r = ParseInputScript(c.text, "s.txt");
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error->ToString(), c.error) << c.text;
    EXPECT_TRUE(r.script.commands.empty()) << "a bad script runs nothing: " << c.text;
  }
}

TEST(InputScriptParse, AByteOrderMarkAndEveryLineEndingAreAccepted) {
  for (const std::string text : {"\xEF\xBB\xBF"
                                 "0 down T\n1 up T",
                                 "0 down T\r1 up T\r", "0 down T\r\n1 up T\r\n",
                                 "\xEF\xBB\xBF"
                                 "0 down T\r\n\r1 up T"}) {
    ScriptParseResult r = ParseInputScript(text, "s.txt");
    ASSERT_TRUE(r.ok()) << r.error->ToString();
    ASSERT_EQ(r.script.commands.size(), 2u);
    EXPECT_EQ(r.script.commands[0].key, KeyCode::T);
    EXPECT_EQ(r.script.commands[1].action, PressAction::Up);
  }
  // A lone CR ends a line, so the second line is line 2 in messages.
  ScriptParseResult r = ParseInputScript("0 down T\r1 jump", "s.txt");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->ToString(), "s.txt:2: unknown verb 'jump'");
}

TEST(InputScriptParse, EmptyAndCommentOnlyScriptsAreValid) {
  // No commands is a valid result, not an error, so callers cannot use an empty list to detect
  // failure.
  for (const char* text : {"", "\n\n", "# nothing yet\n   # still nothing"}) {
    ScriptParseResult r = ParseInputScript(text, "e.txt");
    EXPECT_TRUE(r.ok()) << text;
    EXPECT_TRUE(r.script.commands.empty());
  }
}

TEST(InputScriptLoad, ReadsAFileAndNamesItInErrors) {
  test::TempDir dir;
  const std::string good = (dir / "run.txt").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(good) << "0 down W\n1 up W\n";
  ScriptParseResult r = LoadInputScript(good);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.script.commands.size(), 2u);
  EXPECT_EQ(r.script.file, good);

  // The second file fails on its second line, so the error must carry the full path given to the
  // loader as well as the right line.
  const std::string bad = (dir / "bad.txt").string();
  std::ofstream(bad) << "0 down W\n1 wave W\n";
  r = LoadInputScript(bad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->ToString(), bad + ":2: unknown verb 'wave'");

  // A missing file and a directory give the same message. It has no line number, since no line was
  // read.
  for (const std::string& path : {(dir / "missing.txt").string(), dir.str()}) {
    r = LoadInputScript(path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error->ToString(), path + ": cannot read the input script");
  }
}

TEST(InputScriptLoad, TheDocumentedExampleParses) {
  std::ifstream in(test::SourceDir() / "docs" / "input_script.md");
  ASSERT_TRUE(in);
  std::stringstream doc;
  doc << in.rdbuf();
  const std::string text = doc.str();
  // The search text includes the opening fence, so skipping its length puts start on the first
  // script line. Changing the heading or the blank line after it in the document breaks this test.
  const std::string heading = "## Example\n\n```\n";
  auto start = text.find(heading);
  ASSERT_NE(start, std::string::npos);
  start += heading.size();
  // Searching from start finds the closing fence rather than the opening one.
  auto end = text.find("```", start);
  ASSERT_NE(end, std::string::npos);
  ScriptParseResult r = ParseInputScript(text.substr(start, end - start), "input_script.md");
  ASSERT_TRUE(r.ok()) << r.error->ToString();
  // An empty script also parses without error, so this bound makes sure that a real example was
  // extracted.
  EXPECT_GT(r.script.commands.size(), 10u);
}

}  // namespace
}  // namespace vigil
