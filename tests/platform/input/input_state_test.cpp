// Held / went down / went up across frames for every button namespace, fed by the device source.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "input_fixture.h"

namespace vigil {
namespace {

using test::Flags;
using test::InputFixture;
using test::Join;

// Pushes raw device events into a headless engine, runs frames and compares what the input system
// reports with hand-worked values. Events queue in the device source and are taken up when a frame
// begins, so the tests push first and run a frame after. ButtonKind pairs a way to press with a
// way to read, which lets one table of patterns run against keys, mouse buttons, gamepad buttons
// and on-screen buttons. The rest covers refused events, axis smoothing at 0.1 s per frame, and
// name lookup.
struct ButtonKind {
  const char* label;
  std::function<void(DeviceInputSource&, bool down)> press;
  std::function<std::string(const InputSystem&)> read;
};

const std::vector<ButtonKind>& Kinds() {
  static const std::vector<ButtonKind> kinds = {
      {"key",
       [](DeviceInputSource& d, bool down) {
         d.Push(KeyEvent{KeyCode::T, down});
       },
       [](const InputSystem& in) { return Flags(in.GetKey("T"), in.GetKeyDown("T"), in.GetKeyUp("T")); }},
      {"mouse button", [](DeviceInputSource& d, bool down) { d.Push(MouseEvent::Button(0, down)); },
       [](const InputSystem& in) {
         // Mouse buttons have no getters of their own here: button 0 is read as the key named
         // Mouse0.
         return Flags(in.GetKey("Mouse0"), in.GetKeyDown("Mouse0"), in.GetKeyUp("Mouse0"));
       }},
      {"gamepad button",
       [](DeviceInputSource& d, bool down) {
         d.Push(GamepadButtonEvent{GamepadButton::RightStickClick, down});
       },
       [](const InputSystem& in) {
         return Flags(in.GetGamepadButton("RightStickClick"), in.GetGamepadButtonDown("RightStickClick"),
                      in.GetGamepadButtonUp("RightStickClick"));
       }},
      {"on-screen button",
       [](DeviceInputSource& d, bool down) {
         // The name is deliberately the same as the gamepad button's, and it is read without a
         // DeclareTouchButton call.
         d.Push(TouchButtonEvent{"RightStickClick", down});
       },
       [](const InputSystem& in) {
         return Flags(in.GetTouchButton("RightStickClick"), in.GetTouchButtonDown("RightStickClick"),
                      in.GetTouchButtonUp("RightStickClick"));
       }},
  };
  return kinds;
}

struct Pattern {
  const char* label;
  std::vector<std::string> pushes;  // per frame, before it: 'd' down, 'u' up, in order
  std::string expected;             // what Update reads, frame by frame
};

TEST(InputButtons, EveryNamespaceReadsHeldDownAndUpFrameByFrame) {
  // Down and up are edges gathered over the whole frame, so "ud" on a held button sets both. Held
  // is true if the button was down at some point in the frame: "du" still reads HDU, and only the
  // next frame reads "...". Without that, a tap shorter than a frame would be missed by code that
  // polls held. A plain release reads "..U", because the press belongs to an earlier frame.
  const std::vector<Pattern> patterns = {
      {"down and up within one frame", {"du", ""}, "HDU ..."},
      {"held persists across frames", {"d", "", "", "u", ""}, "HD. H.. H.. ..U ..."},
      {"a repeated down while held is no new press", {"d", "d", "u"}, "HD. H.. ..U"},
      {"released and pressed again within a frame", {"d", "ud", ""}, "HD. HDU H.."},
      {"down, up, down within a frame", {"dud", ""}, "HDU H.."},
      {"up without a down changes nothing", {"u", ""}, "... ..."},
  };
  for (const ButtonKind& kind : Kinds()) {
    for (const Pattern& p : patterns) {
      // A new engine for each pattern keeps a button left down by one, as in "dud", from leaking
      // into the next.
      InputFixture f;
      // The recorder reads during Update, as game code does, not after the frame has finished.
      auto& rec = f.Record([&] { return kind.read(*f.input); });
      for (const std::string& pushes : p.pushes) {
        // Pushes happen before RunFrame so that they belong to that frame; their order within the
        // string is kept.
        for (char c : pushes) kind.press(*f.device, c == 'd');
        f.engine.RunFrame();
      }
      EXPECT_EQ(Join(rec.frames), p.expected) << kind.label << ": " << p.label;
    }
  }
}

TEST(InputButtons, NamespacesAreSeparate) {
  InputFixture f;
  f.device->Push(GamepadButtonEvent{GamepadButton::A, true});
  f.device->Push(TouchButtonEvent{"RightStickClick", true});
  f.engine.RunFrame();
  EXPECT_TRUE(f.input->GetGamepadButton("A"));
  EXPECT_FALSE(f.input->GetKey("A")) << "gamepad A is not the key A";
  EXPECT_TRUE(f.input->GetTouchButton("RightStickClick"));
  EXPECT_FALSE(f.input->GetGamepadButton("RightStickClick")) << "on-screen is not the gamepad";
  // AnyKey stays false although a gamepad button and an on-screen button are both down.
  EXPECT_FALSE(f.input->AnyKey());
}

TEST(InputButtons, EventsPushedDuringAFrameWaitForTheNextFrameBegin) {
  InputFixture f;
  class Pusher : public Component {
   public:
    DeviceInputSource* device = nullptr;
    InputSystem* input = nullptr;
    std::vector<std::string> lateReads;
    void Update() override {
      // The first frame has count 1, so the press is pushed in the middle of that frame.
      if (GetTime().FrameCount() == 1) device->Push(KeyEvent{KeyCode::Space, true});
    }
    void LateUpdate() override {
      // LateUpdate runs after the push in the same frame and must still read nothing, so that
      // scripts within one frame agree on the input. The up flag is fixed to false because the key
      // is not released in this test.
      lateReads.push_back(Flags(input->GetKey("Space"), input->GetKeyDown("Space"), false));
    }
  };
  auto& pusher = f.engine.GetScene().CreateSceneObject("P").AddComponent<Pusher>();
  // The pointers are set before the first frame runs, since Update and LateUpdate use them
  // unchecked.
  pusher.device = f.device;
  pusher.input = f.input;
  f.engine.RunFrames(3);
  EXPECT_EQ(Join(pusher.lateReads), "... HD. H..");
}

TEST(InputButtons, ReleaseAllLetsEverythingGoUp) {
  InputFixture f;
  // Declaring the name makes it known to the input system before the button is first pressed.
  f.input->DeclareTouchButton("Jump");
  f.device->Push(KeyEvent{KeyCode::W, true});
  f.device->Push(MouseEvent::Button(1, true));
  f.device->Push(GamepadButtonEvent{GamepadButton::X, true});
  f.device->Push(TouchButtonEvent{"Jump", true});
  f.engine.RunFrame();
  // One event releases buttons in all four namespaces, and they report a normal up edge, so code
  // waiting for a release still sees it.
  f.device->Push(ReleaseAllEvent{});
  f.engine.RunFrame();
  EXPECT_EQ(Flags(f.input->GetKey("W"), f.input->GetKeyDown("W"), f.input->GetKeyUp("W")), "..U");
  EXPECT_TRUE(f.input->GetKeyUp("Mouse1"));
  EXPECT_TRUE(f.input->GetGamepadButtonUp("X"));
  EXPECT_TRUE(f.input->GetTouchButtonUp("Jump"));
  EXPECT_FALSE(f.input->GetTouchButton("Jump"));
}

TEST(InputButtons, SceneChangeReleasesOnScreenButtonsButNotKeys) {
  InputFixture f;
  f.engine.RegisterScene("Next", [](Scene&) {});
  f.input->DeclareTouchButton("Fly");
  f.device->Push(TouchButtonEvent{"Fly", true});
  f.device->Push(KeyEvent{KeyCode::LeftShift, true});
  f.engine.RunFrame();
  f.engine.LoadScene("Next");
  f.engine.RunFrame();  // the load happens at the end of this frame
  // The scene is replaced only after this frame's updates, so the button still reads as held here;
  // the release shows up in the frame that follows.
  EXPECT_TRUE(f.input->GetTouchButton("Fly"));
  f.engine.RunFrame();
  EXPECT_TRUE(f.input->GetTouchButtonUp("Fly")) << "the control is gone with its scene";
  EXPECT_FALSE(f.input->GetTouchButton("Fly"));
  EXPECT_TRUE(f.input->GetKey("LeftShift")) << "a physical key stays held";
}

TEST(InputDevice, RefusesEventsThatMeanNothing) {
  InputFixture f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(f.device->Push(KeyEvent{KeyCode::None, true}));
  // A number cast to KeyCode is refused by Push as well, so a bad code from a device never enters
  // the queue.
  EXPECT_FALSE(f.device->Push(KeyEvent{static_cast<KeyCode>(200), true}));
  // Buttons 0 to 6 are the accepted range: 7 and -1 are refused here, and 6 is taken below.
  EXPECT_FALSE(f.device->Push(MouseEvent::Button(7, true)));
  EXPECT_FALSE(f.device->Push(MouseEvent::Button(-1, true)));
  // A single NaN coordinate is enough to refuse the whole motion event.
  EXPECT_FALSE(f.device->Push(MouseEvent::Motion({nan, 0.0f}, {0.0f, 0.0f})));
  EXPECT_FALSE(f.device->Push(MouseEvent::Wheel(std::numeric_limits<float>::infinity())));
  EXPECT_FALSE(f.device->Push(AxisEvent{AxisId::LeftStickX, nan}));
  EXPECT_FALSE(f.device->Push(TouchButtonEvent{"", true}));
  // Refused events leave nothing in the queue; the accepted one below is counted until a frame
  // takes it.
  EXPECT_EQ(f.device->Pending(), 0u);
  EXPECT_TRUE(f.device->Push(MouseEvent::Button(6, true)));
  f.engine.RunFrame();
  EXPECT_EQ(f.device->Pending(), 0u);
  EXPECT_TRUE(f.input->GetKeyDown("Mouse6"));
}

TEST(InputDevice, MousePositionDeltaAndWheel) {
  InputFixture f;
  // Position is absolute and the last one wins, while deltas add up: 20 + 10 = 30 and -5 - 10 =
  // -15.
  f.device->Push(MouseEvent::Motion({100.0f, 50.0f}, {20.0f, -5.0f}));
  f.device->Push(MouseEvent::Motion({110.0f, 40.0f}, {10.0f, -10.0f}));
  f.device->Push(MouseEvent::Wheel(2.0f));
  f.engine.RunFrame();
  EXPECT_EQ(f.input->MousePosition(), Vec2(110.0f, 40.0f));
  EXPECT_EQ(f.input->MouseDelta(), Vec2(30.0f, -15.0f)) << "motion within a frame adds up";
  // The mouse axes scale by 0.1: 30 gives 3.0, -15 gives -1.5 and a wheel step of 2 gives 0.2. The
  // raw reading is scaled as well.
  EXPECT_FLOAT_EQ(f.input->GetAxis("Mouse X"), 3.0f);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Mouse Y"), -1.5f);
  EXPECT_FLOAT_EQ(f.input->GetAxis("Mouse ScrollWheel"), 0.2f);
  // With no new events, motion and wheel fall back to 0 at once, without smoothing.
  f.engine.RunFrame();
  EXPECT_EQ(f.input->MousePosition(), Vec2(110.0f, 40.0f)) << "the pointer stays where it was";
  EXPECT_FLOAT_EQ(f.input->GetAxis("Mouse X"), 0.0f);
  EXPECT_FLOAT_EQ(f.input->GetAxis("Mouse ScrollWheel"), 0.0f);
}

// --- axes ---

struct AxisRow {
  std::vector<KeyEvent> keys;  // pushed before the frame
  // Expected GetAxis value after the frame, smoothed.
  float axis;
  // Expected GetAxisRaw value, which jumps straight to -1, 0 or 1 for keys.
  float raw;
};

TEST(InputAxes, KeyboardHorizontalIsSmoothedAndRawIsImmediate) {
  // 0.1 s frames: sensitivity 3 and gravity 3 move the value 0.3 per frame.
  using enum KeyCode;
  // D climbs 0.3, 0.6, 0.9 and then stops at 1.0 instead of 1.2. After release gravity takes it to
  // 0.7 and 0.4. LeftArrow snaps that 0.4 to 0 before its first step, giving -0.3 rather than 0.1.
  // Rows build on each other, so inserting or reordering one changes the expected values after it.
  const std::vector<AxisRow> rows = {
      {{{D, true}}, 0.3f, 1.0f},
      {{}, 0.6f, 1.0f},
      {{}, 0.9f, 1.0f},
      {{}, 1.0f, 1.0f},
      {{{D, false}}, 0.7f, 0.0f},
      {{}, 0.4f, 0.0f},
      {{{LeftArrow, true}}, -0.3f, -1.0f},  // snap: the opposite direction starts from 0
      {{{RightArrow, true}}, -0.0f, 0.0f},  // both held cancel; gravity takes it back
      {{{LeftArrow, false}}, 0.3f, 1.0f},
      {{{RightArrow, false}}, 0.0f, 0.0f},
      {{}, 0.0f, 0.0f},
  };
  InputFixture f;
  int frame = 0;
  for (const AxisRow& row : rows) {
    ++frame;
    for (const KeyEvent& k : row.keys) f.device->Push(k);
    f.engine.RunFrame();
    // The smoothed value is a sum of 0.3 steps and picks up rounding, hence the tolerance; the raw
    // value does not.
    EXPECT_NEAR(f.input->GetAxis("Horizontal"), row.axis, 1e-5) << "frame " << frame;
    EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Horizontal"), row.raw) << "frame " << frame;
    EXPECT_FLOAT_EQ(f.input->GetAxis("Vertical"), 0.0f) << "frame " << frame;
  }
}

TEST(InputAxes, VerticalFollowsWAndSAndSettingsChangeTheRates) {
  InputFixture f;
  // Starting from the current settings changes only the two rates and keeps the other fields as
  // they were.
  AxisSettings fast = f.input->GetAxisSettings(AxisId::Vertical);
  fast.sensitivity = 5.0f;
  fast.gravity = 10.0f;
  ASSERT_TRUE(f.input->SetAxisSettings(AxisId::Vertical, fast));
  f.device->Push(KeyEvent{KeyCode::W, true});
  f.engine.RunFrame();
  // Sensitivity 5 over 0.1 s moves the value by 0.5.
  EXPECT_NEAR(f.input->GetAxis("Vertical"), 0.5f, 1e-5);
  f.device->Push(KeyEvent{KeyCode::W, false});
  f.device->Push(KeyEvent{KeyCode::S, true});
  f.engine.RunFrame();
  // Snap again: the value restarts from 0 and steps to -0.5. Without it, 0.5 - 0.5 would give 0.
  EXPECT_NEAR(f.input->GetAxis("Vertical"), -0.5f, 1e-5);
  f.device->Push(KeyEvent{KeyCode::S, false});
  f.engine.RunFrame();
  // Gravity could move the value by 1.0 in this frame, but it stops at 0 instead of overshooting
  // to 0.5.
  EXPECT_NEAR(f.input->GetAxis("Vertical"), 0.0f, 1e-5) << "gravity 10 covers 0.5 in one frame";

  LogCapture log;
  AxisSettings bad = fast;
  bad.gravity = -1.0f;
  // Refused settings are logged once and leave the earlier ones in force, so gravity is still 10.
  EXPECT_FALSE(f.input->SetAxisSettings(AxisId::Vertical, bad));
  EXPECT_EQ(f.input->GetAxisSettings(AxisId::Vertical).gravity, 10.0f);
  EXPECT_EQ(log.errors().size(), 1u);
}

TEST(InputAxes, SmoothingRunsOnUnscaledTimeSoPausedMenusRespond) {
  InputFixture f;
  // Scaled time stands still, so smoothing driven by it would leave the axis at 0; the 0.1 s of
  // unscaled time gives 0.3.
  f.engine.GetTime().SetTimeScale(0.0f);
  f.device->Push(KeyEvent{KeyCode::D, true});
  f.engine.RunFrame();
  EXPECT_NEAR(f.input->GetAxis("Horizontal"), 0.3f, 1e-5);
}

TEST(InputAxes, GamepadStickFeedsHorizontalFromItsDeadZoneUnsmoothed) {
  InputFixture f;
  f.device->Push(AxisEvent{AxisId::LeftStickX, 0.1f});
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxis("Horizontal"), 0.0f) << "inside the dead zone";
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("LeftStickX"), 0.1f) << "the stick itself reads as reported";

  f.device->Push(AxisEvent{AxisId::LeftStickX, 0.5f});
  f.engine.RunFrame();
  // The stick value passes through as it is, at once: smoothing would give 0.3 here, and the dead
  // zone is not subtracted.
  EXPECT_FLOAT_EQ(f.input->GetAxis("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Horizontal"), 0.5f);
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxis("Horizontal"), 0.5f) << "held until the stick moves";

  // The strongest input wins: the keys give 0.3, the stick -0.5.
  f.device->Push(AxisEvent{AxisId::LeftStickX, -0.5f});
  f.device->Push(KeyEvent{KeyCode::D, true});
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxis("Horizontal"), -0.5f);
  // The raw reading compares strength separately: the key counts as 1.0 there and beats the
  // stick's -0.5, so the two readings can differ in sign.
  EXPECT_FLOAT_EQ(f.input->GetAxisRaw("Horizontal"), 1.0f);
  // The vertical stick keeps its sign on the Vertical axis, and the D key still held does not
  // affect it.
  f.device->Push(AxisEvent{AxisId::LeftStickY, -1.0f});
  f.engine.RunFrame();
  EXPECT_FLOAT_EQ(f.input->GetAxis(AxisId::Vertical), -1.0f);
}

// --- names ---

TEST(InputNames, UnknownNamesReadFalseAndLogOnceEach) {
  InputFixture f;
  LogCapture log;
  // Three frames repeat the lookups, as polling code would; an error per call would flood the log.
  for (int frame = 0; frame < 3; ++frame) {
    f.engine.RunFrame();
    EXPECT_FALSE(f.input->GetKey("Shift"));
    EXPECT_FALSE(f.input->GetKeyDown("Shift"));
    EXPECT_FALSE(f.input->GetKeyUp("t")) << "names are case-sensitive";
    EXPECT_FALSE(f.input->GetGamepadButton("Triangle"));
    EXPECT_FALSE(f.input->GetTouchButtonDown("Jump"));
    EXPECT_EQ(f.input->GetAxis("Sideways"), 0.0f);
    EXPECT_EQ(f.input->GetAxisRaw("Sideways"), 0.0f);
    // Unset binding names read false without a word.
    EXPECT_FALSE(f.input->GetKey(""));
    // An empty name means no binding, so it must not add to the log even though it matches
    // nothing.
    EXPECT_FALSE(f.input->GetGamepadButtonDown(""));
    EXPECT_FALSE(f.input->GetTouchButton(""));
    EXPECT_EQ(f.input->GetAxis(""), 0.0f);
    // Known names never log.
    EXPECT_FALSE(f.input->GetKey("Insert"));
    EXPECT_FALSE(f.input->GetGamepadButton("DPadUp"));
    EXPECT_FALSE(f.input->GetTouchButton("RightStickClick"));
    EXPECT_EQ(f.input->GetAxis("Mouse ScrollWheel"), 0.0f);
  }
  // There is one entry per name in order of first use. Shift is asked for through two getters and
  // Sideways through both axis readings, yet each is listed once.
  EXPECT_EQ(log.errors(), (std::vector<std::string>{
                              "Unknown key name 'Shift'; it reads as not pressed",
                              "Unknown key name 't'; it reads as not pressed",
                              "Unknown gamepad button name 'Triangle'; it reads as not pressed",
                              "Unknown on-screen button name 'Jump'; it reads as not pressed",
                              "Unknown axis name 'Sideways'; it reads as 0",
                          }));
  EXPECT_TRUE(log.messages().empty());
}

TEST(InputNames, KeyCodesKeepTheirStoredNumbersAndEveryNameRoundTrips) {
  // The numbers are pinned because stored key codes must keep their meaning; renumbering the enum
  // would change which key a saved value refers to.
  const std::vector<std::pair<std::string_view, int>> stored = {
      {"Delete", 127}, {"Insert", 277}, {"Home", 278},        {"Space", 32},      {"Tab", 9},
      {"T", 116},      {"Alpha1", 49},  {"LeftControl", 306}, {"LeftShift", 304}, {"Mouse0", 323},
  };
  for (auto [name, code] : stored) {
    auto key = KeyCodeFromName(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(static_cast<int>(*key), code) << name;
  }
  int named = 0;
  for (int code = 0; code < kKeyCodeLimit; ++code) {
    std::string_view name = KeyName(static_cast<KeyCode>(code));
    // The numbering has gaps, and a code without a name is skipped.
    if (name.empty()) continue;
    ++named;
    // This also proves that names are unique: if two codes shared a name, the lookup could return
    // only one of them and the other would fail.
    EXPECT_EQ(KeyCodeFromName(name), static_cast<KeyCode>(code)) << name;
  }
  // Keeps the loop from passing just because the codes were skipped as unnamed.
  EXPECT_GT(named, 100);
  // Unlike key codes, gamepad buttons and axes are numbered from 0 without gaps, so a value that
  // lacks a name fails here instead of being skipped.
  for (int b = 0; b < kGamepadButtonCount; ++b)
    EXPECT_EQ(GamepadButtonFromName(GamepadButtonName(static_cast<GamepadButton>(b))), static_cast<GamepadButton>(b));
  for (int a = 0; a < kAxisCount; ++a)
    EXPECT_EQ(AxisFromName(AxisName(static_cast<AxisId>(a))), static_cast<AxisId>(a));
}

}  // namespace
}  // namespace vigil
