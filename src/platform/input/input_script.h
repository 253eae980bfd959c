#pragma once
// Input scripts: the text format that drives headless runs and end-to-end tests, one command
// per line as `TIME VERB ARGS` (docs/input_script.md has the full format). Parsing checks
// every line up front, so a script with a typo fails before the run starts rather than
// halfway through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/input/input_names.h"

namespace vigil {

// The latest TIME a script may name: far beyond any run (about 11.5 days), and small enough
// that frame sums still reach it.
inline constexpr double kMaxScriptSeconds = 1.0e6;

enum class ScriptVerb {
  // Input: applied to the input system by the scripted source.
  Down,
  Up,
  Tap,
  Button,
  Touch,
  Axis,
  // Everything else: handed to the handler registered for the verb.
  Click,
  Look,
  Aim,
  Teleport,
  Kill,
  Set,
  Screenshot,
  Dump,
  Approach,
  // Devices: carried out by the devices before the frame that starts at or after TIME, as a
  // window's events are (the records of windowed runs are made of them).
  Step,
  Pointer,
  Key,
  Wheel,
  Finger,
  Pad,
  Window,
};
inline constexpr std::size_t kScriptVerbCount = 22;

std::string_view ScriptVerbName(ScriptVerb verb);
std::optional<ScriptVerb> ScriptVerbFromName(std::string_view name);
bool IsInputVerb(ScriptVerb verb);
bool IsDeviceVerb(ScriptVerb verb);

enum class PressAction { Down, Up, Tap };

struct ScriptCommand {
  double time = 0.0;
  ScriptVerb verb = ScriptVerb::Down;
  int line = 0;
  // The name argument as written: key, gamepad button, on-screen button, axis, scene object
  // (click), kill target ("player", "enemies" or an object), setting key (set) or file.
  std::string name;
  KeyCode key = KeyCode::None;              // down, up, tap
  GamepadButton button = GamepadButton::A;  // button
  AxisId axis = AxisId::Horizontal;         // axis
  PressAction action = PressAction::Down;   // down/up/tap, button, touch
  std::array<float, 3> numbers{};           // axis VALUE; look YAW PITCH; aim/teleport X Y Z
  int settingValue = 0;                     // set
  // Device verbs, in full precision: step DT; pointer X Y [BUTTON | DX DY]; wheel NOTCHES;
  // finger X Y; pad VALUE; window size UNITS_W UNITS_H PIXELS_W PIXELS_H. Their sub-word
  // (move, focus-lost, size, gone ...) is in `name`, their down or up in `action`.
  std::array<double, 4> values{};
  std::int64_t id = 0;  // finger: the device's own finger id

  float Value() const { return numbers[0]; }
  float Yaw() const { return numbers[0]; }
  float Pitch() const { return numbers[1]; }
  Vec3 Point() const { return {numbers[0], numbers[1], numbers[2]}; }
};

struct ScriptError {
  std::string file;
  int line = 0;  // 0: the file as a whole
  std::string reason;
  // "file:line: reason" (or "file: reason").
  std::string ToString() const;
};

struct InputScript {
  std::string file;
  std::vector<ScriptCommand> commands;  // in file order, times never decreasing
};

struct ScriptParseResult {
  InputScript script;
  std::optional<ScriptError> error;  // the first bad line; the script is empty then
  bool ok() const { return !error.has_value(); }
};

// `file` only names the text in error messages.
ScriptParseResult ParseInputScript(std::string_view text, std::string_view file);
ScriptParseResult LoadInputScript(const std::string& path);

}  // namespace vigil
