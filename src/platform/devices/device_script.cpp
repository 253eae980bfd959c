#include "platform/devices/device_script.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/time.h"
#include "platform/devices/device_router.h"

namespace vigil {

namespace {

// Frame times are sums of float intervals, as the scripted source allows for too.
constexpr double kTimeTolerance = 1e-6;

std::string Number(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// Floats written with 9 digits read back as the same float.
std::string F(float value) { return Number(value, 9); }

const char* DownUp(bool down) { return down ? "down" : "up"; }

}  // namespace

std::string StepLine(double seconds) { return "step " + Number(seconds, 17); }

std::string DeviceEventLine(const DeviceEvent& e) {
  using Kind = DeviceEvent::Kind;
  const std::string at = F(e.at.x) + " " + F(e.at.y);
  switch (e.kind) {
    case Kind::Key:
      return "key " + std::string(KeyName(e.key)) + " " + DownUp(e.down);
    case Kind::MouseMotion:
      return "pointer " + at + " move " + F(e.moved.x) + " " + F(e.moved.y);
    case Kind::MouseButton:
      return "pointer " + at + " " + DownUp(e.down) + (e.button == 0 ? "" : " " + std::to_string(e.button));
    case Kind::MouseWheel:
      return "wheel " + F(e.value);
    case Kind::FingerDown:
      return "finger " + std::to_string(e.finger) + " " + at + " down";
    case Kind::FingerMotion:
      return "finger " + std::to_string(e.finger) + " " + at + " move";
    case Kind::FingerUp:
      return "finger " + std::to_string(e.finger) + " " + at + " up";
    case Kind::PadButton:
      return "pad " + std::string(GamepadButtonName(e.padButton)) + " " + DownUp(e.down);
    case Kind::PadAxis:
      return "pad " + std::string(AxisName(e.axis)) + " " + F(e.value);
    case Kind::PadsGone:
      return "pad gone";
    case Kind::Quit:
      return "window quit";
    case Kind::FocusLost:
      return "window focus-lost";
    case Kind::FocusGained:
      return "window focus-gained";
    case Kind::Minimised:
      return "window minimised";
    case Kind::Restored:
      return "window restored";
    case Kind::Resized:
      return "window size " + F(e.units.x) + " " + F(e.units.y) + " " + F(e.pixels.x) + " " + F(e.pixels.y);
  }
  return {};
}

std::optional<DeviceEvent> DeviceEventFromCommand(const ScriptCommand& c) {
  using Kind = DeviceEvent::Kind;
  DeviceEvent e;
  const auto f = [&c](std::size_t i) { return static_cast<float>(c.values[i]); };
  const bool down = c.action == PressAction::Down;
  switch (c.verb) {
    case ScriptVerb::Key:
      e.kind = Kind::Key;
      e.key = c.key;
      e.down = down;
      return e;
    case ScriptVerb::Pointer:
      e.at = Vec2(f(0), f(1));
      if (c.name == "move") {
        e.kind = Kind::MouseMotion;
        e.moved = Vec2(f(2), f(3));
      } else {
        e.kind = Kind::MouseButton;
        e.down = down;
        e.button = static_cast<int>(c.values[2]);
      }
      return e;
    case ScriptVerb::Wheel:
      e.kind = Kind::MouseWheel;
      e.value = f(0);
      return e;
    case ScriptVerb::Finger:
      e.kind = c.name == "down" ? Kind::FingerDown : c.name == "up" ? Kind::FingerUp : Kind::FingerMotion;
      e.finger = c.id;
      e.at = Vec2(f(0), f(1));
      return e;
    case ScriptVerb::Pad:
      if (c.name == "gone") {
        e.kind = Kind::PadsGone;
      } else if (GamepadButtonFromName(c.name)) {
        e.kind = Kind::PadButton;
        e.padButton = c.button;
        e.down = down;
      } else {
        e.kind = Kind::PadAxis;
        e.axis = c.axis;
        e.value = std::clamp(f(0), -1.0f, 1.0f);
      }
      return e;
    case ScriptVerb::Window:
      if (c.name == "size") {
        e.kind = Kind::Resized;
        e.units = Vec2(f(0), f(1));
        e.pixels = Vec2(f(2), f(3));
      } else {
        e.kind = c.name == "quit"           ? Kind::Quit
                 : c.name == "focus-lost"   ? Kind::FocusLost
                 : c.name == "focus-gained" ? Kind::FocusGained
                 : c.name == "minimised"    ? Kind::Minimised
                                            : Kind::Restored;
      }
      return e;
    default:
      return std::nullopt;
  }
}

DeviceScript DeviceScript::TakeFrom(InputScript& script) {
  DeviceScript d;
  auto& all = script.commands;
  for (ScriptCommand& c : all) {
    if (!IsDeviceVerb(c.verb)) continue;
    d.hasSteps_ = d.hasSteps_ || c.verb == ScriptVerb::Step;
    d.commands_.push_back(std::move(c));
  }
  std::erase_if(all, [](const ScriptCommand& c) { return IsDeviceVerb(c.verb); });
  return d;
}

void DeviceScript::BeforeFrame(DeviceRouter& router, double now, SimulatedClock* clock) {
  while (next_ < commands_.size() && commands_[next_].time <= now + kTimeTolerance) {
    const ScriptCommand& c = commands_[next_++];
    if (c.verb == ScriptVerb::Step) {
      if (clock) clock->SetInterval(c.values[0]);
      return;
    }
    if (auto e = DeviceEventFromCommand(c)) router.Handle(*e);
  }
}

}  // namespace vigil
