// SDL's events, pushed into SDL's own queue, reaching the input model, the interface and the
// on-screen controls through SdlDevices; gamepads are SDL's virtual controllers, plugged in and
// out while the test runs. No window and no display are needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/devices/sdl_devices.h"
#include "platform/input/input_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"

namespace vigil {
namespace {

class SdlDevicesFixture : public ::testing::Test {
 protected:
  SdlDevicesFixture()
      : input(engine.AddSystem<InputSystem>(engine)), ui(engine.AddSystem<UiSystem>(engine, Vec2(1280, 720))) {
    engine.SetClock(std::make_unique<SimulatedClock>(1.0 / 50.0));
    devices = std::make_unique<SdlDevices>(engine, input);
    devices->SetWindowSize(Vec2(1280, 720), Vec2(1280, 720));
    devices->windowSignal.AddListener([this](WindowSignal s) { signals.push_back(s); });
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // Polls SDL and runs one frame, as the windowed run does.
  void Frame() {
    devices->Poll();
    engine.RunFrame();
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void Key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    Push(e);
  }
  static void MouseButton(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void MouseMotion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
  }
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }
  static void Window(Uint8 what, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = w;
    e.window.data2 = h;
    Push(e);
  }

  Engine engine;
  InputSystem& input;
  UiSystem& ui;
  std::unique_ptr<SdlDevices> devices;
  std::vector<WindowSignal> signals;
};

TEST_F(SdlDevicesFixture, KeysArriveByTheirNamesAndRepeatsAreNotPresses) {
  struct Case {
    SDL_Keycode sdl;
    const char* name;
  };
  for (Case c :
       {Case{SDLK_t, "T"}, Case{SDLK_SPACE, "Space"}, Case{SDLK_LCTRL, "LeftControl"}, Case{SDLK_LSHIFT, "LeftShift"},
        Case{SDLK_ESCAPE, "Escape"}, Case{SDLK_1, "Alpha1"}, Case{SDLK_TAB, "Tab"}, Case{SDLK_UP, "UpArrow"},
        Case{SDLK_F5, "F5"}, Case{SDLK_KP_3, "Keypad3"}, Case{SDLK_LALT, "LeftAlt"}, Case{SDLK_DELETE, "Delete"}}) {
    Key(c.sdl, true);
    Frame();
    EXPECT_TRUE(input.GetKeyDown(c.name)) << c.name;
    Key(c.sdl, true, /*repeat=*/true);
    Frame();
    EXPECT_TRUE(input.GetKey(c.name)) << c.name;
    EXPECT_FALSE(input.GetKeyDown(c.name)) << c.name << " repeat read as a new press";
    Key(c.sdl, false);
    Frame();
    EXPECT_TRUE(input.GetKeyUp(c.name)) << c.name;
  }
}

TEST_F(SdlDevicesFixture, MouseButtonsMotionAndTheCursorOnTheInterface) {
  SceneObject& canvas = engine.GetScene().CreateSceneObject("Canvas");
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<CanvasScaler>().referenceResolution = Vec2(1280, 720);
  SceneObject& play = engine.GetScene().CreateSceneObject("Play", &canvas);
  play.AddComponent<RectTransform>().sizeDelta = Vec2(200, 100);  // centred: 540..740 x 310..410
  play.AddComponent<Image>();
  int clicks = 0;
  play.AddComponent<Button>().onClick.AddListener([&clicks] { ++clicks; });

  // A free cursor points at the interface: its left click is the button's, not an attack or
  // a throw, and its motion moves the pointer without turning the camera.
  MouseMotion(640, 360, 5, -3);
  MouseButton(SDL_BUTTON_LEFT, true, 640, 360);
  MouseButton(SDL_BUTTON_LEFT, false, 640, 360);
  MouseButton(SDL_BUTTON_RIGHT, true, 10, 10);
  Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(input.GetKeyDown("Mouse0"));
  EXPECT_TRUE(input.GetKey("Mouse1"));
  EXPECT_EQ(input.MousePosition(), Vec2(640, 360));  // bottom-left origin
  EXPECT_EQ(input.MouseDelta(), Vec2(0, 0));
  EXPECT_EQ(input.GetAxisRaw("Mouse X"), 0.0f);

  // While looking around, clicks and motion are the game's, not the interface's.
  devices->SetPointerMode(PointerMode::Look);
  MouseMotion(640, 360, 5, -3);
  MouseButton(SDL_BUTTON_LEFT, true, 640, 360);
  MouseButton(SDL_BUTTON_LEFT, false, 640, 360);
  Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(input.GetKeyDown("Mouse0"));
  EXPECT_EQ(input.MouseDelta(), Vec2(5, 3));  // up is positive
}

TEST_F(SdlDevicesFixture, FingersAndAFreeCursorPressTheOnScreenControls) {
  TouchControls::Build(engine.GetScene());
  engine.RunFrame();
  const Rect jump = engine.GetScene().Find("TouchJump")->GetComponent<RectTransform>()->ScreenRect();
  const Vec2 c = jump.Center();
  // SDL gives fingers in 0..1 of the window from the top left.
  Finger(SDL_FINGERDOWN, 77, c.x / 1280.0f, 1.0f - c.y / 720.0f);
  Frame();
  EXPECT_TRUE(input.GetTouchButtonDown("Jump"));
  Finger(SDL_FINGERUP, 77, c.x / 1280.0f, 1.0f - c.y / 720.0f);
  Frame();
  EXPECT_TRUE(input.GetTouchButtonUp("Jump"));

  const Vec2 s = engine.GetScene().Find("TouchShoot")->GetComponent<RectTransform>()->ScreenRect().Center();
  MouseButton(SDL_BUTTON_LEFT, true, static_cast<int>(s.x), static_cast<int>(720 - s.y));
  Frame();
  EXPECT_TRUE(input.GetTouchButton("Shoot"));
  MouseButton(SDL_BUTTON_LEFT, false, static_cast<int>(s.x), static_cast<int>(720 - s.y));
  Frame();
  EXPECT_FALSE(input.GetTouchButton("Shoot"));
}

TEST_F(SdlDevicesFixture, LosingFocusOrMinimisingReleasesEverythingAndSaysSo) {
  for (Uint8 what : {Uint8{SDL_WINDOWEVENT_FOCUS_LOST}, Uint8{SDL_WINDOWEVENT_MINIMIZED}}) {
    signals.clear();
    Key(SDLK_w, true);
    MouseButton(SDL_BUTTON_RIGHT, true, 1, 1);
    Frame();
    ASSERT_TRUE(input.GetKey("W"));
    Window(what);
    Frame();
    EXPECT_FALSE(input.GetKey("W")) << int(what);
    EXPECT_FALSE(input.GetKey("Mouse1")) << int(what);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0], what == SDL_WINDOWEVENT_FOCUS_LOST ? WindowSignal::FocusLost : WindowSignal::Minimised);
  }
}

TEST_F(SdlDevicesFixture, ResizeRescalesTheInterfaceAndCloseQuits) {
  Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080);
  Window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, -5);  // nonsense from a broken window manager
  Frame();
  EXPECT_EQ(ui.ScreenSize(), Vec2(1920, 1080));
  EXPECT_EQ(devices->WindowPixels(), Vec2(1920, 1080));
  MouseMotion(0, 0, 0, 0);
  Frame();
  EXPECT_EQ(input.MousePosition(), Vec2(0, 1080));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Frame();
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_EQ(signals, (std::vector<WindowSignal>{WindowSignal::Resized, WindowSignal::Quit}));
}

// A controller made by SDL itself: hot-plugged, with buttons and axes that arrive as events.
class VirtualPad {
 public:
  VirtualPad() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() { Unplug(); }
  bool ok() const { return joystick_ != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void Axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }
  void Unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlDevicesFixture, AGamepadPluggedInWhilePlayingDrivesButtonsSticksAndTriggers) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  Frame();
  ASSERT_EQ(devices->GamepadCount(), 1u);

  struct Case {
    SDL_GameControllerButton sdl;
    const char* name;
  };
  for (Case c :
       {Case{SDL_CONTROLLER_BUTTON_A, "A"}, Case{SDL_CONTROLLER_BUTTON_B, "B"}, Case{SDL_CONTROLLER_BUTTON_Y, "Y"},
        Case{SDL_CONTROLLER_BUTTON_START, "Start"}, Case{SDL_CONTROLLER_BUTTON_LEFTSTICK, "LeftStickClick"},
        Case{SDL_CONTROLLER_BUTTON_RIGHTSTICK, "RightStickClick"},
        Case{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "RightShoulder"},
        Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, "DPadLeft"}}) {
    pad.Button(c.sdl, true);
    SDL_JoystickUpdate();
    Frame();
    EXPECT_TRUE(input.GetGamepadButtonDown(c.name)) << c.name;
    pad.Button(c.sdl, false);
    SDL_JoystickUpdate();
    Frame();
    EXPECT_TRUE(input.GetGamepadButtonUp(c.name)) << c.name;
  }

  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away from the player
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, -16384);
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  pad.Button(SDL_CONTROLLER_BUTTON_X, true);
  SDL_JoystickUpdate();
  Frame();
  EXPECT_NEAR(input.GetAxisRaw("LeftStickX"), 1.0f, 1e-3f);
  EXPECT_NEAR(input.GetAxisRaw("LeftStickY"), 1.0f, 1e-3f);
  EXPECT_NEAR(input.GetAxisRaw("RightStickX"), -0.5f, 1e-3f);
  EXPECT_NEAR(input.GetAxisRaw("RightTrigger"), 1.0f, 1e-3f);
  EXPECT_GT(input.GetAxisRaw("Horizontal"), 0.9f);  // the left stick moves the player
  EXPECT_TRUE(input.GetGamepadButton("X"));

  // Pulled out mid-game: nothing stays held or pushed.
  pad.Unplug();
  Frame();
  Frame();
  EXPECT_EQ(devices->GamepadCount(), 0u);
  EXPECT_FALSE(input.GetGamepadButton("X"));
  EXPECT_EQ(input.GetAxisRaw("LeftStickX"), 0.0f);
  EXPECT_EQ(input.GetAxisRaw("RightTrigger"), 0.0f);
}

}  // namespace
}  // namespace vigil
