// Device events as script lines and back, and a script's device lines played through the
// router before the frames they belong to, with their steps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/devices/device_router.h"
#include "platform/devices/device_script.h"
#include "platform/input/input_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

using Kind = DeviceEvent::Kind;

bool Same(const DeviceEvent& a, const DeviceEvent& b) {
  return a.kind == b.kind && a.key == b.key && a.down == b.down && a.button == b.button && a.at == b.at &&
         a.moved == b.moved && a.value == b.value && a.finger == b.finger && a.padButton == b.padButton &&
         a.axis == b.axis && a.units == b.units && a.pixels == b.pixels;
}

DeviceEvent FromLine(const std::string& line) {
  ScriptParseResult r = ParseInputScript("0 " + line, "rec.txt");
  EXPECT_TRUE(r.ok()) << line << ": " << (r.error ? r.error->ToString() : "");
  if (!r.ok() || r.script.commands.size() != 1) return {};
  auto e = DeviceEventFromCommand(r.script.commands[0]);
  EXPECT_TRUE(e.has_value()) << line;
  return e.value_or(DeviceEvent{});
}

TEST(DeviceScript, EveryEventReadsBackExactlyFromItsLine) {
  const std::vector<DeviceEvent> events = {
      {.kind = Kind::Key, .key = KeyCode::W, .down = true},
      {.kind = Kind::Key, .key = KeyCode::LeftShift, .down = false},
      {.kind = Kind::MouseMotion, .at = Vec2(640, 361), .moved = Vec2(-3, 17)},
      {.kind = Kind::MouseButton, .down = true, .at = Vec2(12, 700)},
      {.kind = Kind::MouseButton, .down = false, .button = 1, .at = Vec2(12, 700)},
      {.kind = Kind::MouseButton, .down = true, .button = -1, .at = Vec2(0, 0)},
      {.kind = Kind::MouseWheel, .value = -0.333333343f},
      {.kind = Kind::FingerDown, .at = Vec2(0.123456791f, 0.987654328f), .finger = 9007199254740993},
      {.kind = Kind::FingerMotion, .at = Vec2(0.5f, 0.25f), .finger = 3},
      {.kind = Kind::FingerUp, .at = Vec2(1.0f, 0.0f), .finger = 3},
      {.kind = Kind::PadButton, .down = true, .padButton = GamepadButton::RightShoulder},
      {.kind = Kind::PadAxis, .value = -0.700012207f, .axis = AxisId::LeftStickY},
      {.kind = Kind::PadsGone},
      {.kind = Kind::Quit},
      {.kind = Kind::FocusLost},
      {.kind = Kind::FocusGained},
      {.kind = Kind::Minimised},
      {.kind = Kind::Restored},
      {.kind = Kind::Resized, .units = Vec2(1280, 720), .pixels = Vec2(2560, 1440)},
  };
  for (const DeviceEvent& e : events) {
    const std::string line = DeviceEventLine(e);
    EXPECT_TRUE(Same(FromLine(line), e)) << line;
  }
  // Steps keep every digit of the wall clock's interval.
  ScriptParseResult r = ParseInputScript("0 " + StepLine(0.016666666666666666), "rec.txt");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.script.commands[0].values[0], 0.016666666666666666);
}

class DeviceScriptRun : public ::testing::Test {
 protected:
  DeviceScriptRun()
      : input(engine.AddSystem<InputSystem>(engine)), ui(engine.AddSystem<UiSystem>(engine, Vec2(1280, 720))) {
    auto c = std::make_unique<SimulatedClock>(1.0 / 60.0);
    clock = c.get();
    engine.SetClock(std::move(c));
  }
  void Frames(DeviceScript& script, int n) {
    for (int i = 0; i < n; ++i) {
      script.BeforeFrame(router, engine.GetTime().UnscaledTime(), clock);
      engine.RunFrame();
    }
  }
  Engine engine;
  InputSystem& input;
  UiSystem& ui;
  DeviceRouter router{engine, input};
  SimulatedClock* clock = nullptr;
};

// The device lines leave the script, each frame advances by its step, and an event runs
// before the frame whose step follows it: the key is held in the second frame, not the first.
TEST_F(DeviceScriptRun, LinesRunBeforeTheirFrameAndEachFrameTakesItsStep) {
  ScriptParseResult parsed = ParseInputScript(
      "0 step 0.25\n0.25 key W down\n0.25 step 0.5\n0.25 dump x.json\n0.75 key W up\n0.75 step 0.125\n", "rec.txt");
  ASSERT_TRUE(parsed.ok()) << parsed.error->ToString();
  DeviceScript script = DeviceScript::TakeFrom(parsed.script);
  ASSERT_EQ(parsed.script.commands.size(), 1u) << "the rest stays for the scripted source";
  EXPECT_TRUE(script.HasSteps());
  Frames(script, 1);
  EXPECT_DOUBLE_EQ(engine.GetTime().UnscaledTime(), 0.25);
  EXPECT_FALSE(input.GetKey(KeyCode::W));
  Frames(script, 1);
  EXPECT_DOUBLE_EQ(engine.GetTime().UnscaledTime(), 0.75);
  EXPECT_TRUE(input.GetKey(KeyCode::W));
  Frames(script, 1);
  EXPECT_DOUBLE_EQ(engine.GetTime().UnscaledTime(), 0.875);
  EXPECT_FALSE(input.GetKey(KeyCode::W));
  EXPECT_TRUE(script.Finished());
}

// A `pointer` press takes the mouse's own path: with a free cursor it presses the on-screen
// control under it; in look mode the same press is the left mouse button (the attack).
TEST_F(DeviceScriptRun, APointerPressGoesWhereTheMousesWouldInEachMode) {
  TouchControls::Build(engine.GetScene());
  engine.RunFrame();
  const Vec2 s = engine.GetScene().Find("TouchShoot")->GetComponent<RectTransform>()->ScreenRect().Center();
  const std::string at = std::to_string(s.x) + " " + std::to_string(720.0f - s.y);
  struct Case {
    PointerMode mode;
    bool shoot, mouse0;
  } cases[] = {{PointerMode::Cursor, true, false}, {PointerMode::Look, false, true}};
  for (const Case& c : cases) {
    router.SetPointerMode(c.mode);
    const double now = engine.GetTime().UnscaledTime();
    ScriptParseResult parsed = ParseInputScript(std::to_string(now) + " pointer " + at + " down\n", "s.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error->ToString();
    DeviceScript press = DeviceScript::TakeFrom(parsed.script);
    Frames(press, 1);
    EXPECT_EQ(input.GetTouchButton("Shoot"), c.shoot);
    EXPECT_EQ(input.GetKey("Mouse0"), c.mouse0);
    parsed = ParseInputScript(std::to_string(engine.GetTime().UnscaledTime()) + " pointer " + at + " up\n", "s.txt");
    DeviceScript release = DeviceScript::TakeFrom(parsed.script);
    Frames(release, 1);
    EXPECT_FALSE(input.GetTouchButton("Shoot"));
    EXPECT_FALSE(input.GetKey("Mouse0"));
  }
}

}  // namespace
}  // namespace vigil
