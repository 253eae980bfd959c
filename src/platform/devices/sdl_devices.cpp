#include "platform/devices/sdl_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/core/log.h"
#include "platform/input/device_input_source.h"

namespace vigil {

namespace {

std::optional<KeyCode> KeyFromSdl(SDL_Keycode k) {
  // Printable keys and the few control characters share their codes with ours; letters come
  // lower case from SDL whatever the shift state.
  if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return static_cast<KeyCode>(k);
  switch (k) {
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_CLEAR:
      return KeyCode::Clear;
    case SDLK_RETURN:
      return KeyCode::Return;
    case SDLK_PAUSE:
      return KeyCode::Pause;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_QUOTE:
      return KeyCode::Quote;
    case SDLK_COMMA:
      return KeyCode::Comma;
    case SDLK_MINUS:
      return KeyCode::Minus;
    case SDLK_PERIOD:
      return KeyCode::Period;
    case SDLK_SLASH:
      return KeyCode::Slash;
    case SDLK_SEMICOLON:
      return KeyCode::Semicolon;
    case SDLK_EQUALS:
      return KeyCode::Equals;
    case SDLK_LEFTBRACKET:
      return KeyCode::LeftBracket;
    case SDLK_BACKSLASH:
      return KeyCode::Backslash;
    case SDLK_RIGHTBRACKET:
      return KeyCode::RightBracket;
    case SDLK_BACKQUOTE:
      return KeyCode::BackQuote;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_KP_0:
      return KeyCode::Keypad0;
    case SDLK_KP_1:
      return KeyCode::Keypad1;
    case SDLK_KP_2:
      return KeyCode::Keypad2;
    case SDLK_KP_3:
      return KeyCode::Keypad3;
    case SDLK_KP_4:
      return KeyCode::Keypad4;
    case SDLK_KP_5:
      return KeyCode::Keypad5;
    case SDLK_KP_6:
      return KeyCode::Keypad6;
    case SDLK_KP_7:
      return KeyCode::Keypad7;
    case SDLK_KP_8:
      return KeyCode::Keypad8;
    case SDLK_KP_9:
      return KeyCode::Keypad9;
    case SDLK_KP_PERIOD:
      return KeyCode::KeypadPeriod;
    case SDLK_KP_DIVIDE:
      return KeyCode::KeypadDivide;
    case SDLK_KP_MULTIPLY:
      return KeyCode::KeypadMultiply;
    case SDLK_KP_MINUS:
      return KeyCode::KeypadMinus;
    case SDLK_KP_PLUS:
      return KeyCode::KeypadPlus;
    case SDLK_KP_ENTER:
      return KeyCode::KeypadEnter;
    case SDLK_KP_EQUALS:
      return KeyCode::KeypadEquals;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_INSERT:
      return KeyCode::Insert;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    case SDLK_PAGEUP:
      return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
      return KeyCode::PageDown;
    case SDLK_F1:
      return KeyCode::F1;
    case SDLK_F2:
      return KeyCode::F2;
    case SDLK_F3:
      return KeyCode::F3;
    case SDLK_F4:
      return KeyCode::F4;
    case SDLK_F5:
      return KeyCode::F5;
    case SDLK_F6:
      return KeyCode::F6;
    case SDLK_F7:
      return KeyCode::F7;
    case SDLK_F8:
      return KeyCode::F8;
    case SDLK_F9:
      return KeyCode::F9;
    case SDLK_F10:
      return KeyCode::F10;
    case SDLK_F11:
      return KeyCode::F11;
    case SDLK_F12:
      return KeyCode::F12;
    case SDLK_F13:
      return KeyCode::F13;
    case SDLK_F14:
      return KeyCode::F14;
    case SDLK_F15:
      return KeyCode::F15;
    case SDLK_NUMLOCKCLEAR:
      return KeyCode::Numlock;
    case SDLK_CAPSLOCK:
      return KeyCode::CapsLock;
    case SDLK_SCROLLLOCK:
      return KeyCode::ScrollLock;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RGUI:
      return KeyCode::RightCommand;
    case SDLK_LGUI:
      return KeyCode::LeftCommand;
    case SDLK_PRINTSCREEN:
      return KeyCode::Print;
    case SDLK_APPLICATION:
    case SDLK_MENU:
      return KeyCode::Menu;
    default:
      return std::nullopt;
  }
}

// SDL numbers mouse buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
int MouseButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return button >= SDL_BUTTON_X1 ? button - SDL_BUTTON_X1 + 3 : -1;
  }
}

std::optional<GamepadButton> PadButtonFromSdl(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return GamepadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftStickClick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightStickClick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DPadRight;
    default:
      return std::nullopt;  // paddles, touchpad, share: nothing binds them
  }
}

// Sticks read -1..1 with right and up positive (SDL's y grows downwards); triggers 0..1.
std::optional<AxisEvent> PadAxisFromSdl(Uint8 axis, Sint16 raw) {
  const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return AxisEvent{AxisId::LeftStickX, v};
    case SDL_CONTROLLER_AXIS_LEFTY:
      return AxisEvent{AxisId::LeftStickY, -v};
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return AxisEvent{AxisId::RightStickX, v};
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return AxisEvent{AxisId::RightStickY, -v};
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return AxisEvent{AxisId::LeftTrigger, std::max(v, 0.0f)};
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return AxisEvent{AxisId::RightTrigger, std::max(v, 0.0f)};
    default:
      return std::nullopt;
  }
}

// Buttons past the seven the game names count as none at all: the input model refuses them.
int NamedButton(int button) { return button > 6 ? -1 : button; }

}  // namespace

struct SdlDevices::Impl {
  DeviceRouter router;
  Uint32 subsystems = 0;
  bool live = true;
  std::map<SDL_JoystickID, SDL_GameController*> pads;

  Impl(Engine& e, InputSystem& in) : router(e, in) {}

  void OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (pads.contains(id)) {
      SDL_GameControllerClose(pad);  // opened twice (plugged in before start and announced)
      return;
    }
    pads[id] = pad;
    const char* name = SDL_GameControllerName(pad);
    Log::Message(std::string("Gamepad connected: ") + (name ? name : "unnamed controller"));
  }

  void ClosePad(SDL_JoystickID id) {
    auto it = pads.find(id);
    if (it == pads.end()) return;
    SDL_GameControllerClose(it->second);
    pads.erase(it);
    Log::Message("Gamepad disconnected");
    if (pads.empty()) Route({.kind = DeviceEvent::Kind::PadsGone});
  }

  void Route(const DeviceEvent& e) {
    // A replay plays its own events; only closing the window still counts.
    if (live || e.kind == DeviceEvent::Kind::Quit) router.Handle(e);
  }

  // SDL's event in our terms; the router does the rest.
  void OnEvent(const SDL_Event& e) {
    using Kind = DeviceEvent::Kind;
    switch (e.type) {
      case SDL_QUIT:
        Route({.kind = Kind::Quit});
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.repeat) break;
        if (auto key = KeyFromSdl(e.key.keysym.sym))
          Route({.kind = Kind::Key, .key = *key, .down = e.type == SDL_KEYDOWN});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger, handled as one
        Route({.kind = Kind::MouseMotion,
               .at = Vec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
               .moved = Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel))});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        Route({.kind = Kind::MouseButton,
               .down = e.type == SDL_MOUSEBUTTONDOWN,
               .button = NamedButton(MouseButtonFromSdl(e.button.button)),
               .at = Vec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
        break;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        Route({.kind = Kind::MouseWheel, .value = notches});
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        Route({.kind = e.type == SDL_FINGERDOWN ? Kind::FingerDown
                       : e.type == SDL_FINGERUP ? Kind::FingerUp
                                                : Kind::FingerMotion,
               .at = Vec2(e.tfinger.x, e.tfinger.y),
               .finger = static_cast<std::int64_t>(e.tfinger.fingerId)});
        break;
      case SDL_CONTROLLERDEVICEADDED:
        OpenPad(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(e.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto b = PadButtonFromSdl(e.cbutton.button))
          Route({.kind = Kind::PadButton, .down = e.type == SDL_CONTROLLERBUTTONDOWN, .padButton = *b});
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (auto a = PadAxisFromSdl(e.caxis.axis, e.caxis.value))
          Route({.kind = Kind::PadAxis, .value = a->value, .axis = a->axis});
        break;
      case SDL_WINDOWEVENT:
        OnWindow(e.window);
        break;
      default:
        break;
    }
  }

  void OnWindow(const SDL_WindowEvent& w) {
    using Kind = DeviceEvent::Kind;
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        Route({.kind = Kind::FocusLost});
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        Route({.kind = Kind::FocusGained});
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:  // a browser tab put in the background
        Route({.kind = Kind::Minimised});
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
        Route({.kind = Kind::Restored});
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (w.data1 <= 0 || w.data2 <= 0) break;
        Vec2 units(static_cast<float>(w.data1), static_cast<float>(w.data2));
        Vec2 px = units;
        if (SDL_Window* window = SDL_GetWindowFromID(w.windowID)) {
          int pw = 0, ph = 0;
          SDL_GL_GetDrawableSize(window, &pw, &ph);
          if (pw > 0 && ph > 0) px = Vec2(static_cast<float>(pw), static_cast<float>(ph));
        }
        Route({.kind = Kind::Resized, .units = units, .pixels = px});
        break;
      }
      default:
        break;
    }
  }
};

SdlDevices::SdlDevices(Engine& engine, InputSystem& input)
    : impl_(std::make_unique<Impl>(engine, input)), windowSignal(impl_->router.windowSignal) {
  impl_->router.SetCapture([](bool held) { SDL_SetRelativeMouseMode(held ? SDL_TRUE : SDL_FALSE); });
  // Touches stay touches: no mouse events made from fingers, no fingers made from the mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  for (Uint32 part : {Uint32{SDL_INIT_EVENTS}, Uint32{SDL_INIT_GAMECONTROLLER}}) {
    if (SDL_InitSubSystem(part) == 0) {
      impl_->subsystems |= part;
    } else {
      Log::Message(std::string("Devices: ") +
                   (part == SDL_INIT_GAMECONTROLLER ? "no gamepad support: " : "no events: ") + SDL_GetError());
    }
  }
  // Controllers plugged in before the start are announced as added events too; OpenPad
  // ignores the second opening.
  if (impl_->subsystems & SDL_INIT_GAMECONTROLLER)
    for (int i = 0; i < SDL_NumJoysticks(); ++i) impl_->OpenPad(i);
}

SdlDevices::~SdlDevices() {
  SDL_SetRelativeMouseMode(SDL_FALSE);
  for (auto& [id, pad] : impl_->pads) SDL_GameControllerClose(pad);
  impl_->pads.clear();
  if (impl_->subsystems) SDL_QuitSubSystem(impl_->subsystems);
}

void SdlDevices::Poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) impl_->OnEvent(e);
}

void SdlDevices::SetLiveInput(bool live) { impl_->live = live; }

DeviceRouter& SdlDevices::Router() { return impl_->router; }

void SdlDevices::SetPointerMode(PointerMode mode) { impl_->router.SetPointerMode(mode); }

PointerMode SdlDevices::GetPointerMode() const { return impl_->router.GetPointerMode(); }

void SdlDevices::SetWindowSize(Vec2 windowUnits, Vec2 pixels) { impl_->router.SetWindowSize(windowUnits, pixels); }

Vec2 SdlDevices::WindowPixels() const { return impl_->router.WindowPixels(); }

std::size_t SdlDevices::GamepadCount() const { return impl_->pads.size(); }

}  // namespace vigil
