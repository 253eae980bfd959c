#pragma once
// Where input comes from. The input system pulls every source once per frame, at frame
// begin, in the order the sources were added; a source hands over what happened since the
// previous frame through the sink, in the order it happened.
#include <cstdint>
#include <string_view>

#include "platform/core/math.h"
#include "platform/input/input_names.h"

namespace vigil {

struct InputFrameInfo {
  double gameTime = 0.0;  // scaled game time of the frame being sampled
  std::uint64_t frame = 0;
  // Unscaled game time since the start: every frame counts, paused or not (scripts run on it).
  double unscaledTime = 0.0;
};

class InputSink {
 public:
  virtual ~InputSink() = default;
  // A down while already held, or an up while not held, changes nothing.
  virtual void Key(KeyCode key, bool down) = 0;
  virtual void Gamepad(GamepadButton button, bool down) = 0;
  // False (and nothing changes) when no on-screen button of that name is declared.
  virtual bool TouchButton(std::string_view name, bool down) = 0;
  // An axis value holds until the next one. False for a value that is not finite.
  virtual bool Axis(AxisId axis, float value) = 0;
  // Pointer position in pixels, bottom-left origin; delta in pixels, right and up positive.
  virtual void MouseMotion(Vec2 position, Vec2 delta) = 0;
  // Wheel notches, away from the user positive.
  virtual void MouseWheel(float notches) = 0;
  // Every key, mouse button, gamepad button and on-screen button goes up (focus lost).
  virtual void ReleaseAll() = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Pump(const InputFrameInfo& frame, InputSink& sink) = 0;
};

}  // namespace vigil
