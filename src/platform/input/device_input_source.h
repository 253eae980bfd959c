#pragma once
// The source a window back end feeds: it pushes device events as they arrive and the input
// system applies them, in push order, at the next frame begin. Main thread only. The queue
// keeps its capacity, so a steady stream of events allocates nothing.
#include <string>
#include <variant>
#include <vector>

#include "platform/core/math.h"
#include "platform/input/input_names.h"
#include "platform/input/input_source.h"

namespace vigil {

struct KeyEvent {
  KeyCode key = KeyCode::None;
  bool down = false;
};

struct MouseEvent {
  enum class Type { Motion, Button, Wheel };
  Type type = Type::Motion;
  Vec2 position{0.0f, 0.0f};  // Motion: pixels, bottom-left origin
  Vec2 delta{0.0f, 0.0f};     // Motion: pixels, right and up positive
  int button = 0;             // Button: 0 left, 1 right, 2 middle, 3..6 extra
  bool down = false;          // Button
  float wheel = 0.0f;         // Wheel: notches, away from the user positive

  static MouseEvent Motion(Vec2 position, Vec2 delta) { return {Type::Motion, position, delta}; }
  static MouseEvent Button(int button, bool down) { return {Type::Button, {}, {}, button, down}; }
  static MouseEvent Wheel(float notches) { return {Type::Wheel, {}, {}, 0, false, notches}; }
};

struct AxisEvent {
  AxisId axis = AxisId::Horizontal;
  float value = 0.0f;
};

struct GamepadButtonEvent {
  GamepadButton button = GamepadButton::A;
  bool down = false;
};

struct TouchButtonEvent {
  std::string name;
  bool down = false;
};

// Every key and button goes up (the window lost focus; presses made meanwhile never arrive).
struct ReleaseAllEvent {};

class DeviceInputSource final : public InputSource {
 public:
  // False, and nothing queued, for an event that can't mean anything: no key, a mouse button
  // beyond the seven we name, a number that is not finite.
  bool Push(const KeyEvent& event);
  bool Push(const MouseEvent& event);
  bool Push(const AxisEvent& event);
  bool Push(const GamepadButtonEvent& event);
  bool Push(TouchButtonEvent event);
  void Push(ReleaseAllEvent event) { queue_.emplace_back(event); }

  std::size_t Pending() const { return queue_.size(); }
  void Pump(const InputFrameInfo& frame, InputSink& sink) override;

 private:
  using Event = std::variant<KeyEvent, MouseEvent, AxisEvent, GamepadButtonEvent, TouchButtonEvent, ReleaseAllEvent>;
  std::vector<Event> queue_;
};

}  // namespace vigil
