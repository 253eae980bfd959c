#pragma once
// What the devices read, in our own terms: one event as SDL delivered it, after the parts that
// need SDL (key and button tables, the drawable size, opening controllers) are done, before it
// reaches the game. The router turns these into input, pointer presses and window signals;
// records of windowed runs are these events, one script line each (device_script.h).
#include <cstdint>

#include "platform/core/math.h"
#include "platform/input/input_names.h"

namespace vigil {

struct DeviceEvent {
  enum class Kind : std::uint8_t {
    Key,
    MouseMotion,
    MouseButton,
    MouseWheel,
    FingerDown,
    FingerMotion,
    FingerUp,
    PadButton,
    PadAxis,
    PadsGone,  // the last controller went away with its buttons and sticks wherever they were
    Quit,
    FocusLost,
    FocusGained,
    Minimised,
    Restored,
    Resized,
  };
  Kind kind = Kind::Key;
  KeyCode key = KeyCode::None;  // Key
  bool down = false;            // Key, MouseButton, PadButton
  int button = 0;               // MouseButton: 0 left, 1 right, 2 middle, 3.. extra, -1 unnamed
  Vec2 at{0.0f};                // mouse: window units from the top left; fingers: 0..1 of the window
  Vec2 moved{0.0f};             // MouseMotion: window units, y down as the window counts
  float value = 0.0f;           // MouseWheel: notches away from the user; PadAxis: -1..1
  std::int64_t finger = 0;      // Finger*: the device's own id
  GamepadButton padButton = GamepadButton::A;
  AxisId axis = AxisId::LeftStickX;  // PadAxis
  Vec2 units{0.0f};                  // Resized: the window in its own units
  Vec2 pixels{0.0f};                 // Resized: and in pixels
};

}  // namespace vigil
