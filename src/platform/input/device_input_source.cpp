/*
 * Checks device events as they are pushed, queues the accepted ones and replays them to the sink
 * when Pump runs. Bad values are stopped at the push, so Pump forwards what it finds without
 * testing it again. Mouse buttons leave as key codes and so share the sink's Key call with the
 * keyboard.
 */
#include "platform/input/device_input_source.h"

#include <cmath>

namespace vigil {
namespace {

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Joins the lambdas into one callable, so std::visit picks the overload for the event's type;
// without the using line the inherited calls would be ambiguous.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

bool DeviceInputSource::Push(const KeyEvent& event) {
  // A code outside the key table has an empty name: 65 is refused, since A is 97.
  if (event.key == KeyCode::None || KeyName(event.key).empty()) return false;
  queue_.emplace_back(event);
  return true;
}

bool DeviceInputSource::Push(const MouseEvent& event) {
  switch (event.type) {
    case MouseEvent::Type::Motion:
      if (!Finite(event.position) || !Finite(event.delta)) return false;
      break;
    case MouseEvent::Type::Button:
      // Keeps MouseButtonKey in Pump within Mouse0..Mouse6.
      if (event.button < 0 || event.button >= kMouseButtonCount) return false;
      break;
    case MouseEvent::Type::Wheel:
      if (!std::isfinite(event.wheel)) return false;
      break;
  }
  queue_.emplace_back(event);
  return true;
}

bool DeviceInputSource::Push(const AxisEvent& event) {
  // The enum is unsigned, so only the upper bound needs a test.
  if (static_cast<int>(event.axis) >= kAxisCount || !std::isfinite(event.value)) return false;
  queue_.emplace_back(event);
  return true;
}

bool DeviceInputSource::Push(const GamepadButtonEvent& event) {
  if (static_cast<int>(event.button) >= kGamepadButtonCount) return false;
  queue_.emplace_back(event);
  return true;
}

bool DeviceInputSource::Push(TouchButtonEvent event) {
  if (event.name.empty()) return false;
  queue_.emplace_back(std::move(event));
  return true;
}

void DeviceInputSource::Pump(const InputFrameInfo& /*frame*/, InputSink& sink) {
  // The sink must not push to this source meanwhile: a growing vector would invalidate the loop.
  for (const Event& e : queue_) {
    std::visit(Overloaded{
                   [&](const KeyEvent& k) { sink.Key(k.key, k.down); },
                   [&](const MouseEvent& m) {
                     switch (m.type) {
                       case MouseEvent::Type::Motion:
                         sink.MouseMotion(m.position, m.delta);
                         break;
                       case MouseEvent::Type::Button:
                         sink.Key(MouseButtonKey(m.button), m.down);
                         break;
                       case MouseEvent::Type::Wheel:
                         sink.MouseWheel(m.wheel);
                         break;
                     }
                   },
                   [&](const AxisEvent& a) { sink.Axis(a.axis, a.value); },
                   [&](const GamepadButtonEvent& g) { sink.Gamepad(g.button, g.down); },
                   // An unknown control name is reported once by the system.
                   [&](const TouchButtonEvent& t) { sink.TouchButton(t.name, t.down); },
                   [&](const ReleaseAllEvent&) { sink.ReleaseAll(); },
               },
               e);
  }
  queue_.clear();
}

}  // namespace vigil
