#pragma once
// The known-name tables of the input model: keyboard keys and mouse buttons, gamepad buttons
// and named axes. Scenes and bindings name inputs by text ("T", "Mouse0", "LeftControl",
// "Mouse X"); these map a name to its code once, so per-frame reads need no allocation.
//
// Key codes keep the classic SDL 1.2 keysym numbering (printable keys are their lower-case
// ASCII code, Delete 127, Insert 277, Home 278, ...), because scene data stores some keys as
// those numbers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vigil {

enum class KeyCode : std::uint16_t {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Clear = 12,
  Return = 13,
  Pause = 19,
  Escape = 27,
  Space = 32,
  Quote = 39,
  Comma = 44,
  Minus = 45,
  Period = 46,
  Slash = 47,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Semicolon = 59,
  Equals = 61,
  LeftBracket = 91,
  Backslash = 92,
  RightBracket = 93,
  BackQuote = 96,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  Keypad0 = 256,
  Keypad1,
  Keypad2,
  Keypad3,
  Keypad4,
  Keypad5,
  Keypad6,
  Keypad7,
  Keypad8,
  Keypad9,
  KeypadPeriod = 266,
  KeypadDivide = 267,
  KeypadMultiply = 268,
  KeypadMinus = 269,
  KeypadPlus = 270,
  KeypadEnter = 271,
  KeypadEquals = 272,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  Numlock = 300,
  CapsLock = 301,
  ScrollLock = 302,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
  RightCommand = 309,
  LeftCommand = 310,
  Print = 316,
  Menu = 319,
  // Mouse buttons read like keys: 0 left, 1 right, 2 middle, 3..6 extra buttons.
  Mouse0 = 323,
  Mouse1,
  Mouse2,
  Mouse3,
  Mouse4,
  Mouse5,
  Mouse6,
};
inline constexpr int kKeyCodeLimit = 330;  // every code is below this
inline constexpr int kMouseButtonCount = 7;

// Gamepad buttons, laid out like a common dual-stick controller (A bottom face button).
enum class GamepadButton : std::uint8_t {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStickClick,
  RightStickClick,
  LeftShoulder,
  RightShoulder,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
};
inline constexpr int kGamepadButtonCount = 15;

// Named axes. The first five are the game's virtual axes; the rest are the gamepad's analog
// inputs as the back end reports them (sticks -1..1 with up and right positive, triggers 0..1).
enum class AxisId : std::uint8_t {
  Horizontal,
  Vertical,
  MouseX,
  MouseY,
  MouseScrollWheel,
  LeftStickX,
  LeftStickY,
  RightStickX,
  RightStickY,
  LeftTrigger,
  RightTrigger,
};
inline constexpr int kAxisCount = 11;

// Exact, case-sensitive names ("LeftControl", not "left ctrl"). No allocation.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);
std::optional<AxisId> AxisFromName(std::string_view name);
// Empty for a code that has no name.
std::string_view KeyName(KeyCode key);
std::string_view GamepadButtonName(GamepadButton button);
std::string_view AxisName(AxisId axis);

inline KeyCode MouseButtonKey(int index) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + index); }

}  // namespace vigil
