#include "platform/devices/sdl_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/input/device_input_source.h"
#include "platform/input/input_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_system.h"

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

constexpr AxisId kPadAxes[] = {AxisId::LeftStickX,  AxisId::LeftStickY,  AxisId::RightStickX,
                               AxisId::RightStickY, AxisId::LeftTrigger, AxisId::RightTrigger};

}  // namespace

struct SdlDevices::Impl {
  Engine& engine;
  InputSystem& input;
  DeviceInputSource* device = nullptr;
  Uint32 subsystems = 0;
  PointerMode mode = PointerMode::Cursor;
  bool focused = true;
  Vec2 windowUnits{1280.0f, 720.0f};
  Vec2 pixels{1280.0f, 720.0f};
  std::map<SDL_JoystickID, SDL_GameController*> pads;
  std::map<SDL_FingerID, int> fingers;  // SDL's finger ids to small pointer ids, 0 and up

  Impl(Engine& e, InputSystem& in) : engine(e), input(in) {}

  UiSystem* Ui() const { return engine.GetSystem<UiSystem>(); }
  TouchControls* Controls() const { return engine.GetScene().FindObjectOfType<TouchControls>(); }

  // Window coordinates (top-left origin) to the input model's pixels (bottom-left origin).
  Vec2 ToPixels(float x, float y) const {
    const Vec2 scale = pixels / glm::max(windowUnits, Vec2(1.0f));
    return Vec2(x * scale.x, pixels.y - y * scale.y);
  }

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
    if (!pads.empty()) return;
    // The last pad went away with its buttons and sticks where they were: let them go.
    for (int b = 0; b < kGamepadButtonCount; ++b)
      device->Push(GamepadButtonEvent{static_cast<GamepadButton>(b), false});
    for (AxisId a : kPadAxes) device->Push(AxisEvent{a, 0.0f});
  }

  int FingerPointer(SDL_FingerID finger, bool create) {
    if (auto it = fingers.find(finger); it != fingers.end()) return it->second;
    if (!create) return -1;
    int id = 0;
    while (std::any_of(fingers.begin(), fingers.end(), [id](const auto& f) { return f.second == id; })) ++id;
    fingers[finger] = id;
    return id;
  }

  // Mouse and fingers take the interface's one device path.
  void PointerDown(int id, Vec2 p) {
    if (UiSystem* ui = Ui()) ui->DevicePointerDown(id, p);
  }
  void PointerMove(int id, Vec2 p) {
    if (UiSystem* ui = Ui()) ui->DevicePointerMove(id, p);
  }
  void PointerUp(int id, Vec2 p) {
    if (UiSystem* ui = Ui()) ui->DevicePointerUp(id, p);
  }
  void PointerCancelAll() {
    if (TouchControls* c = Controls()) c->ReleaseAll();
    if (UiSystem* ui = Ui()) {
      ui->PointerCancel(UiSystem::kMousePointer);
      for (const auto& [finger, id] : fingers) ui->PointerCancel(id);
    }
    fingers.clear();
  }

  void ApplyMode() { SDL_SetRelativeMouseMode(mode == PointerMode::Look && focused ? SDL_TRUE : SDL_FALSE); }

  void LoseFocus() {
    // Presses made elsewhere never come back as releases.
    device->Push(ReleaseAllEvent{});
    PointerCancelAll();
  }

  void OnEvent(const SDL_Event& e, Event<WindowSignal>& signal) {
    switch (e.type) {
      case SDL_QUIT:
        engine.RequestQuit();
        signal.Invoke(WindowSignal::Quit);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.repeat) break;
        if (auto key = KeyFromSdl(e.key.keysym.sym)) device->Push(KeyEvent{*key, e.type == SDL_KEYDOWN});
        break;
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger, handled as one
        const Vec2 p = ToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        const Vec2 scale = pixels / glm::max(windowUnits, Vec2(1.0f));
        const Vec2 d(static_cast<float>(e.motion.xrel) * scale.x, -static_cast<float>(e.motion.yrel) * scale.y);
        if (UiSystem* ui = Ui()) ui->NoteInput(UiSystem::InputKind::Mouse);
        // A free cursor points; only a held one turns the camera.
        device->Push(MouseEvent::Motion(p, mode == PointerMode::Look ? d : Vec2(0.0f)));
        if (mode == PointerMode::Cursor) PointerMove(UiSystem::kMousePointer, p);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const int button = MouseButtonFromSdl(e.button.button);
        if (UiSystem* ui = Ui()) ui->NoteInput(UiSystem::InputKind::Mouse);
        // With a free cursor the left button points at the interface and is no attack or
        // throw; its release still goes through, so nothing stays held across a mode change.
        if (button >= 0 && (button != 0 || mode == PointerMode::Look || !down))
          device->Push(MouseEvent::Button(button, down));
        if (button == 0 && mode == PointerMode::Cursor) {
          const Vec2 p = ToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
          if (down) {
            PointerDown(UiSystem::kMousePointer, p);
          } else {
            PointerUp(UiSystem::kMousePointer, p);
          }
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        device->Push(MouseEvent::Wheel(notches));
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const Vec2 p = ToPixels(e.tfinger.x * windowUnits.x, e.tfinger.y * windowUnits.y);
        if (e.type == SDL_FINGERDOWN) {
          PointerDown(FingerPointer(e.tfinger.fingerId, true), p);
        } else if (const int id = FingerPointer(e.tfinger.fingerId, false); id >= 0) {
          if (e.type == SDL_FINGERMOTION) {
            PointerMove(id, p);
          } else {
            PointerUp(id, p);
            fingers.erase(e.tfinger.fingerId);
          }
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        OpenPad(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(e.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto b = PadButtonFromSdl(e.cbutton.button))
          device->Push(GamepadButtonEvent{*b, e.type == SDL_CONTROLLERBUTTONDOWN});
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (auto a = PadAxisFromSdl(e.caxis.axis, e.caxis.value)) device->Push(*a);
        break;
      case SDL_WINDOWEVENT:
        HandleWindow(e.window, signal);
        break;
      default:
        break;
    }
  }

  void HandleWindow(const SDL_WindowEvent& w, Event<WindowSignal>& signal) {
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        focused = false;
        LoseFocus();
        ApplyMode();
        signal.Invoke(WindowSignal::FocusLost);
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused = true;
        ApplyMode();
        signal.Invoke(WindowSignal::FocusGained);
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:  // a browser tab put in the background
        LoseFocus();
        signal.Invoke(WindowSignal::Minimised);
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
        signal.Invoke(WindowSignal::Restored);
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
        windowUnits = units;
        pixels = px;
        if (UiSystem* ui = Ui()) ui->SetScreenSize(pixels);
        signal.Invoke(WindowSignal::Resized);
        break;
      }
      default:
        break;
    }
  }
};

SdlDevices::SdlDevices(Engine& engine, InputSystem& input) : impl_(std::make_unique<Impl>(engine, input)) {
  impl_->device = input.GetSource<DeviceInputSource>();
  if (!impl_->device) impl_->device = &input.AddSource<DeviceInputSource>();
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
  while (SDL_PollEvent(&e)) impl_->OnEvent(e, windowSignal);
}

void SdlDevices::SetPointerMode(PointerMode mode) {
  if (mode == impl_->mode) return;
  // Leaving the cursor mid-press: the interface would otherwise wait for a release.
  if (mode == PointerMode::Look) {
    if (TouchControls* c = impl_->Controls()) c->PointerCancel(UiSystem::kMousePointer);
    if (UiSystem* ui = impl_->Ui()) ui->PointerCancel(UiSystem::kMousePointer);
  }
  impl_->mode = mode;
  impl_->ApplyMode();
}

PointerMode SdlDevices::GetPointerMode() const { return impl_->mode; }

void SdlDevices::SetWindowSize(Vec2 windowUnits, Vec2 pixels) {
  if (windowUnits.x < 1.0f || windowUnits.y < 1.0f || pixels.x < 1.0f || pixels.y < 1.0f) return;
  impl_->windowUnits = windowUnits;
  impl_->pixels = pixels;
}

Vec2 SdlDevices::WindowPixels() const { return impl_->pixels; }

std::size_t SdlDevices::GamepadCount() const { return impl_->pads.size(); }

}  // namespace vigil
