/*
 * Maps input names to codes and back. Key codes have gaps, so keys use two tables that are filled
 * once from kKeys: a hash map by name and an array by code. Gamepad buttons and axes are numbered
 * from 0 without gaps, so one name array serves both ways, scanned for a name and indexed by a
 * code. Unknown names give nullopt and unnamed codes an empty view.
 */
#include "platform/input/input_names.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace vigil {
namespace {

struct KeyEntry {
  // Views a string literal, so the copies in the tables stay valid for the whole run.
  std::string_view name;
  KeyCode code;
};

using enum KeyCode;

// The one list behind both key lookups: a code left out has no name, and DeviceInputSource refuses
// its events. Row order is free, but names and codes must not repeat.
constexpr KeyEntry kKeys[] = {
    {"Backspace", Backspace},
    {"Tab", Tab},
    {"Clear", Clear},
    {"Return", Return},
    {"Pause", Pause},
    {"Escape", Escape},
    {"Space", Space},
    {"Quote", Quote},
    {"Comma", Comma},
    {"Minus", Minus},
    {"Period", Period},
    {"Slash", Slash},
    {"Alpha0", Alpha0},
    {"Alpha1", Alpha1},
    {"Alpha2", Alpha2},
    {"Alpha3", Alpha3},
    {"Alpha4", Alpha4},
    {"Alpha5", Alpha5},
    {"Alpha6", Alpha6},
    {"Alpha7", Alpha7},
    {"Alpha8", Alpha8},
    {"Alpha9", Alpha9},
    {"Semicolon", Semicolon},
    {"Equals", Equals},
    {"LeftBracket", LeftBracket},
    {"Backslash", Backslash},
    {"RightBracket", RightBracket},
    {"BackQuote", BackQuote},
    {"A", A},
    {"B", B},
    {"C", C},
    {"D", D},
    {"E", E},
    {"F", F},
    {"G", G},
    {"H", H},
    {"I", I},
    {"J", J},
    {"K", K},
    {"L", L},
    {"M", M},
    {"N", N},
    {"O", O},
    {"P", P},
    {"Q", Q},
    {"R", R},
    {"S", S},
    {"T", T},
    {"U", U},
    {"V", V},
    {"W", W},
    {"X", X},
    {"Y", Y},
    {"Z", Z},
    {"Delete", Delete},
    {"Keypad0", Keypad0},
    {"Keypad1", Keypad1},
    {"Keypad2", Keypad2},
    {"Keypad3", Keypad3},
    {"Keypad4", Keypad4},
    {"Keypad5", Keypad5},
    {"Keypad6", Keypad6},
    {"Keypad7", Keypad7},
    {"Keypad8", Keypad8},
    {"Keypad9", Keypad9},
    {"KeypadPeriod", KeypadPeriod},
    {"KeypadDivide", KeypadDivide},
    {"KeypadMultiply", KeypadMultiply},
    {"KeypadMinus", KeypadMinus},
    {"KeypadPlus", KeypadPlus},
    {"KeypadEnter", KeypadEnter},
    {"KeypadEquals", KeypadEquals},
    {"UpArrow", UpArrow},
    {"DownArrow", DownArrow},
    {"RightArrow", RightArrow},
    {"LeftArrow", LeftArrow},
    {"Insert", Insert},
    {"Home", Home},
    {"End", End},
    {"PageUp", PageUp},
    {"PageDown", PageDown},
    {"F1", F1},
    {"F2", F2},
    {"F3", F3},
    {"F4", F4},
    {"F5", F5},
    {"F6", F6},
    {"F7", F7},
    {"F8", F8},
    {"F9", F9},
    {"F10", F10},
    {"F11", F11},
    {"F12", F12},
    {"F13", F13},
    {"F14", F14},
    {"F15", F15},
    {"Numlock", Numlock},
    {"CapsLock", CapsLock},
    {"ScrollLock", ScrollLock},
    {"RightShift", RightShift},
    {"LeftShift", LeftShift},
    {"RightControl", RightControl},
    {"LeftControl", LeftControl},
    {"RightAlt", RightAlt},
    {"LeftAlt", LeftAlt},
    {"RightCommand", RightCommand},
    {"LeftCommand", LeftCommand},
    {"Print", Print},
    {"Menu", Menu},
    {"Mouse0", Mouse0},
    {"Mouse1", Mouse1},
    {"Mouse2", Mouse2},
    {"Mouse3", Mouse3},
    {"Mouse4", Mouse4},
    {"Mouse5", Mouse5},
    {"Mouse6", Mouse6},
};

// Must follow the order of GamepadButton, as the position is the code: "Back" at index 4 is
// GamepadButton::Back. A missing row would leave the last name empty and still compile.
constexpr std::array<std::string_view, kGamepadButtonCount> kGamepadNames = {
    "A",
    "B",
    "X",
    "Y",
    "Back",
    "Guide",
    "Start",
    "LeftStickClick",
    "RightStickClick",
    "LeftShoulder",
    "RightShoulder",
    "DPadUp",
    "DPadDown",
    "DPadLeft",
    "DPadRight",
};

// Same rule with AxisId. The text can differ from the enumerator: MouseX is 2, and index 2 holds
// "Mouse X" with a space.
constexpr std::array<std::string_view, kAxisCount> kAxisNames = {
    "Horizontal", "Vertical",    "Mouse X",     "Mouse Y",     "Mouse ScrollWheel", "LeftStickX",
    "LeftStickY", "RightStickX", "RightStickY", "LeftTrigger", "RightTrigger",
};

struct KeyTables {
  std::unordered_map<std::string_view, KeyCode> byName;
  // Gaps stay empty views; 330 slots reach just past Mouse6, which is 323 + 6 = 329.
  std::array<std::string_view, kKeyCodeLimit> byCode{};
  KeyTables() {
    byName.reserve(std::size(kKeys));
    for (const KeyEntry& e : kKeys) {
      // For a repeated name emplace keeps the first code, while a repeated code would keep its
      // last name.
      byName.emplace(e.name, e.code);
      // The index is unchecked, so kKeyCodeLimit must stay above the highest code.
      byCode[static_cast<std::size_t>(e.code)] = e.name;
    }
  }
};

const KeyTables& Keys() {
  // Filled on first use, and just once even if first calls overlap.
  static const KeyTables tables;
  return tables;
}

template <class Enum, std::size_t N>
std::optional<Enum> FindIn(const std::array<std::string_view, N>& names, std::string_view name) {
  // Small tables: a linear scan of short strings beats hashing.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  const auto& map = Keys().byName;
  auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
  return FindIn<GamepadButton>(kGamepadNames, name);
}

std::optional<AxisId> AxisFromName(std::string_view name) { return FindIn<AxisId>(kAxisNames, name); }

std::string_view KeyName(KeyCode key) {
  auto i = static_cast<std::size_t>(key);
  // Any 16-bit number can be cast to KeyCode: 400 fails the bound, 65 lands in a gap; both give an
  // empty view.
  return i < Keys().byCode.size() ? Keys().byCode[i] : std::string_view{};
}

std::string_view GamepadButtonName(GamepadButton button) {
  auto i = static_cast<std::size_t>(button);
  return i < kGamepadNames.size() ? kGamepadNames[i] : std::string_view{};
}

std::string_view AxisName(AxisId axis) {
  auto i = static_cast<std::size_t>(axis);
  return i < kAxisNames.size() ? kAxisNames[i] : std::string_view{};
}

}  // namespace vigil
