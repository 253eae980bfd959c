// Scripts played against game time: exact held/down/up per frame, axes, on-screen buttons,
// the verbs handed to handlers, and run-time script errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "input_fixture.h"

namespace vigil {
namespace {

using test::Flags;
using test::InputFixture;
using test::Join;

// Frames come 0.1 s apart, and each recorded word gives held, down and up in that order, with a
// dot for false. A key counts as held in the frame of its down edge even when it is released in
// that same frame, so down and up at 0.3 give HDU. A second down on a key that is already down
// makes no new edge, so down, down, up ends as ..U.
TEST(ScriptedInput, TimelinesDriveHeldDownAndUpExactly) {
  struct Case {
    const char* label;
    std::string script;
    std::string expected;  // key T as Update reads it at t = 0.1, 0.2, ... 0.6
  };
  // In the tap case with a following down, frame 2 first runs the release owed by the tap at 0.1
  // and then the new down, which gives HDU and leaves the key held. In the other order the release
  // would end the new press.
  const std::vector<Case> cases = {
      {"down then up", "0.2 down T\n0.4 up T", "... HD. H.. ..U ... ..."},
      {"tap: down in its frame, up in the next", "0.3 tap T", "... ... HD. ..U ... ..."},
      {"down and up at one time: one frame", "0.3 down T\n0.3 up T", "... ... HDU ... ... ..."},
      {"times between frames run in the frame that reaches them", "0.15 down T\n0.35 up T", "... HD. H.. ..U ... ..."},
      {"time 0 runs in the first frame", "0 tap T", "HD. ..U ... ... ... ..."},
      {"a tap's release comes before the next frame's lines", "0.1 tap T\n0.2 down T", "HD. HDU H.. H.. H.. H.."},
      {"same time, file order: up then down", "0.1 down T\n0.3 up T\n0.3 down T", "HD. H.. HDU H.. H.. H.."},
      {"same time, file order: down then up", "0.1 down T\n0.3 down T\n0.3 up T", "HD. H.. ..U ... ... ..."},
      {"other keys leave T alone", "0.1 down W\n0.2 tap Space", "... ... ... ... ... ..."},
      {"after the last line the state stays", "0.2 down T", "... HD. H.. H.. H.. H.."},
  };
  for (const Case& c : cases) {
    // A new fixture per case keeps the held keys and the game time of one script out of the next.
    InputFixture f;
    auto& rec = f.RecordKey("T");
    f.AddScript(c.script);
    f.engine.RunFrames(6);
    EXPECT_EQ(Join(rec.frames), c.expected) << c.label;
  }
}

// Script time is unscaled: a paused or slowed game's frames count in full, so a script can
// press Resume.
TEST(ScriptedInput, LinesFollowUnscaledGameTimeToTheFramePausedOrNot) {
  InputFixture f(1.0 / 60.0);
  auto& rec = f.RecordKey("T");
  f.AddScript("0.5 down T\n1.0 up T\n1.5 down T");
  f.engine.RunFrames(29);
  EXPECT_EQ(rec.frames.back(), "...");
  f.engine.RunFrame();  // frame 30 reads 0.5 s (give or take float sums)
  EXPECT_EQ(rec.frames.back(), "HD.");

  f.engine.GetTime().SetTimeScale(0.0f);
  f.engine.RunFrames(29);
  EXPECT_EQ(rec.frames.back(), "H..");
  f.engine.RunFrame();
  EXPECT_EQ(rec.frames.back(), "..U");
  f.engine.GetTime().SetTimeScale(0.5f);
  f.engine.RunFrames(29);
  EXPECT_EQ(rec.frames.back(), "...");
  f.engine.RunFrame();
  EXPECT_EQ(rec.frames.back(), "HD.");
}

// An axis line sets a value that stays until another line names the same axis; even Mouse X does
// not drop back to 0 in the next frame. The value is the last word, so the axis name may hold a
// space, and 2 comes through without being clamped to 1.
TEST(ScriptedInput, AxisValuesHoldUntilChanged) {
  InputFixture f;
  auto& rec = f.Record([&] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f/%.2f", f.input->GetAxis("Horizontal"), f.input->GetAxis("Mouse X"));
    return std::string(buf);
  });
  f.AddScript(
      "0.1 axis Horizontal 0.5\n"
      "0.2 axis Mouse X 2\n"
      "0.3 axis Horizontal -1\n"
      "0.4 axis Horizontal 0\n"
      "0.4 axis Mouse X 0\n");
  f.engine.RunFrames(5);
  EXPECT_EQ(Join(rec.frames), "0.50/0.00 0.50/2.00 -1.00/2.00 0.00/0.00 0.00/0.00");
}

TEST(ScriptedInput, GamepadAndOnScreenButtons) {
  InputFixture f;
  // The declaration has to come before the script's touch lines run; a touch on an undeclared name
  // stops the script.
  f.input->DeclareTouchButton("Jump");
  // Gamepad and on-screen buttons have separate names: the third field asks for an on-screen
  // RightStickClick and stays false while the gamepad one is held. In frame 3 Jump gets the
  // release of its frame 2 tap, then a down and an up, which add up to HDU.
  auto& rec = f.Record([&] {
    return Flags(f.input->GetGamepadButton("RightStickClick"), f.input->GetGamepadButtonDown("RightStickClick"),
                 f.input->GetGamepadButtonUp("RightStickClick")) +
           "/" +
           Flags(f.input->GetTouchButton("Jump"), f.input->GetTouchButtonDown("Jump"),
                 f.input->GetTouchButtonUp("Jump")) +
           "/" + Flags(f.input->GetTouchButton("RightStickClick"), false, false);
  });
  f.AddScript(
      "0.1 button RightStickClick down\n"
      "0.2 touch Jump tap\n"
      "0.3 button RightStickClick up\n"
      "0.3 touch Jump down\n"
      "0.3 touch Jump up\n");
  f.engine.RunFrames(4);
  EXPECT_EQ(Join(rec.frames), "HD./.../... H../HD./... ..U/HDU/... .../.../...");
}

TEST(ScriptedInput, UndeclaredOnScreenButtonIsAScriptErrorThatStopsTheScript) {
  InputFixture f;
  LogCapture log;
  auto& rec = f.RecordKey("W");
  auto& script = f.AddScript("0.1 tap W\n0.1 touch Fly down\n0.2 down W\n", "run.txt");
  f.engine.RunFrames(3);
  // Fatal, because Failure() is dereferenced below.
  ASSERT_TRUE(script.Failed());
  EXPECT_EQ(script.Failure()->ToString(), "run.txt:2: no on-screen button named 'Fly'");
  // Once, although two more frames ran after the failure.
  EXPECT_EQ(log.Count("run.txt:2: no on-screen button named 'Fly'"), 1u);
  EXPECT_EQ(Join(rec.frames), "HD. ..U ...") << "the tap is still released; line 3 never runs";
  EXPECT_FALSE(script.Finished());
}

TEST(ScriptedInput, OtherVerbsGoToTheirHandlersAtTheirTimeInFileOrder) {
  InputFixture f;
  std::vector<std::string> seen;
  // The frame number in front ties each call to its script time: with 0.1 s steps, a line at 0.4
  // must show up as frame 4.
  auto note = [&](std::string what) { seen.push_back(std::to_string(f.engine.GetTime().FrameCount()) + " " + what); };
  auto& script = f.AddScript(
      "0.1 look 30 -10\n"
      "0.1 down T\n"
      "0.2 aim 1 2 3\n"
      "0.2 teleport 4 5 6\n"
      "0.3 kill enemies\n"
      "0.3 set music 0\n"
      "0.4 click Play\n"
      "0.4 screenshot shots/a b.png\n"
      "0.4 dump out.json\n");
  auto point = [](const ScriptCommand& c) {
    Vec3 p = c.Point();
    return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(int(p.z));
  };
  // Starts as true, so that only a handler that ran and saw the key still up can turn it false.
  bool keyDownWhenChecked = true;
  script.SetHandler(ScriptVerb::Look, [&](const ScriptCommand& c) -> std::optional<std::string> {
    note("look " + std::to_string(int(c.Yaw())) + " " + std::to_string(int(c.Pitch())));
    return std::nullopt;
  });
  // A handler on an input verb runs first, as a check; the key goes down after it.
  script.SetHandler(ScriptVerb::Down, [&](const ScriptCommand& c) -> std::optional<std::string> {
    keyDownWhenChecked = f.input->GetKey(c.key);
    note("down " + c.name);
    return std::nullopt;
  });
  for (ScriptVerb v : {ScriptVerb::Aim, ScriptVerb::Teleport}) {
    script.SetHandler(v, [&](const ScriptCommand& c) -> std::optional<std::string> {
      // The verb is read from the command, not from v: the loop variable is gone by the time the
      // script calls this handler.
      note(std::string(ScriptVerbName(c.verb)) + " " + point(c));
      return std::nullopt;
    });
  }
  for (ScriptVerb v : {ScriptVerb::Kill, ScriptVerb::Click, ScriptVerb::Screenshot, ScriptVerb::Dump}) {
    script.SetHandler(v, [&](const ScriptCommand& c) -> std::optional<std::string> {
      note(std::string(ScriptVerbName(c.verb)) + " " + c.name);
      return std::nullopt;
    });
  }
  script.SetHandler(ScriptVerb::Set, [&](const ScriptCommand& c) -> std::optional<std::string> {
    note("set " + c.name + " " + std::to_string(c.settingValue));
    return std::nullopt;
  });
  f.engine.RunFrames(3);
  EXPECT_FALSE(script.Finished());
  f.engine.RunFrames(2);
  EXPECT_TRUE(script.Finished());
  // Each of the nine lines counts, including the down that has both a handler and an input effect.
  EXPECT_EQ(script.Executed(), 9u);
  EXPECT_FALSE(keyDownWhenChecked);
  EXPECT_TRUE(f.input->GetKey("T"));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "1 look 30 -10",
                      "1 down T",
                      "2 aim 1 2 3",
                      "2 teleport 4 5 6",
                      "3 kill enemies",
                      "3 set music 0",
                      "4 click Play",
                      "4 screenshot shots/a b.png",
                      "4 dump out.json",
                  }));
}

TEST(ScriptedInput, HandlerRefusalIsAScriptErrorAtItsLine) {
  InputFixture f;
  LogCapture log;
  auto& rec = f.RecordKey("W");
  auto& script = f.AddScript("0.1 click Play\n0.2 click Nope\n0.2 down W\n0.3 click Play\n", "menu.txt");
  int clicks = 0;
  script.SetHandler(ScriptVerb::Click, [&](const ScriptCommand& c) -> std::optional<std::string> {
    // A returned string is a refusal and becomes the error text behind the file name and line
    // number; nullopt lets the script go on.
    if (c.name != "Play") return "no visible button named '" + c.name + "'";
    ++clicks;
    return std::nullopt;
  });
  // Frame 2 stops at the refused click, so the down W with the same time never runs, and the click
  // at 0.3 never reaches the handler.
  f.engine.RunFrames(4);
  EXPECT_EQ(clicks, 1);
  ASSERT_TRUE(script.Failed());
  EXPECT_EQ(script.Failure()->ToString(), "menu.txt:2: no visible button named 'Nope'");
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"menu.txt:2: no visible button named 'Nope'"}));
  EXPECT_EQ(Join(rec.frames), "... ... ... ...") << "nothing after the failing line runs";
}

TEST(ScriptedInput, VerbsNobodyCarriesOutLogOncePerVerbAndAreSkipped) {
  InputFixture f;
  LogCapture log;
  // The two kill lines share one message, which names the first of them. A verb without a handler
  // is not a failure, so the script goes on to its end.
  auto& script = f.AddScript("0.1 kill player\n0.1 kill enemies\n0.2 screenshot a.png\n0.3 tap T\n", "s.txt");
  f.engine.RunFrames(4);
  EXPECT_FALSE(script.Failed());
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(log.errors(), (std::vector<std::string>{
                              "s.txt:1: nothing carries out 'kill' in this run; its lines are skipped",
                              "s.txt:3: nothing carries out 'screenshot' in this run; its lines are skipped",
                          }));
}

TEST(ScriptedInput, AHandlerMayRemoveItsOwnSource) {
  InputFixture f;
  auto& script = f.AddScript("0.1 dump a.json\n0.1 down T\n");
  script.SetHandler(ScriptVerb::Dump, [&](const ScriptCommand&) -> std::optional<std::string> {
    // The removal comes while the source is still working through its lines, so the object has to
    // outlive this call until the frame's remaining lines are done. The script reference must not
    // be used after the run.
    f.input->RemoveSource(script);
    return std::nullopt;
  });
  f.engine.RunFrames(2);
  EXPECT_EQ(f.input->GetSource<ScriptedInputSource>(), nullptr);
  // T is still held in frame 2, when no scripted source is left: key state stays in the input
  // system and does not go with the source that set it.
  EXPECT_TRUE(f.input->GetKey("T")) << "the source finished the frame's lines before it went";
  EXPECT_NE(f.input->GetSource<DeviceInputSource>(), nullptr);
}

TEST(ScriptedInput, ScriptAndDeviceFeedTheSameState) {
  InputFixture f;
  f.AddScript("0.1 down LeftShift\n");
  f.device->Push(KeyEvent{KeyCode::W, true});
  f.engine.RunFrame();
  EXPECT_TRUE(f.input->GetKeyDown("LeftShift"));
  EXPECT_TRUE(f.input->GetKeyDown("W"));
  // One 0.1 s frame of W moves the axis by 0.3, because a key ramps it up instead of jumping to 1.
  // A scripted axis line, in contrast, shows its full value in its own frame.
  EXPECT_NEAR(f.input->GetAxis("Vertical"), 0.3f, 1e-5);
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

// Values no device makes are dropped where input enters, whichever source sends them: the
// axis keeps its last sane value and one line says so.
TEST(InputBoundary, AbsurdAxisAndPointerValuesAreDroppedWithOneLine) {
  test::InputFixture f(1.0 / 60.0);
  LogCapture log;
  f.AddScript("0 axis Mouse X 3.4e38\n0 axis Horizontal 0.5\n0.1 axis Horizontal -1e30\n0.1 axis Mouse Y 10001");
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Mouse X"), 0.0f);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Horizontal"), 0.5f);
  f.engine.RunFrames(10);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Mouse Y"), 0.0f);
  f.device->Push(MouseEvent::Motion({10.0f, 10.0f}, {3.0e38f, 0.0f}));
  f.device->Push(MouseEvent::Wheel(-2.0e9f));
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Mouse X"), 0.0f);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Mouse ScrollWheel"), 0.0f);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(log.errors()[0].rfind("Input: dropped an axis value ", 0), 0u) << log.errors()[0];
}

}  // namespace
}  // namespace vigil
