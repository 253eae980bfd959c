#include "platform/package/input_binding.h"

#include <cmath>

#include "platform/input/input_system.h"

namespace vigil {
namespace {
const InputSystem* g_input = nullptr;

bool ReadKey(const InputSystem& in, KeyCode key, int read) {
  return read == 0 ? in.GetKey(key) : read == 1 ? in.GetKeyDown(key) : in.GetKeyUp(key);
}
bool ReadPad(const InputSystem& in, GamepadButton b, int read) {
  return read == 0 ? in.GetGamepadButton(b) : read == 1 ? in.GetGamepadButtonDown(b) : in.GetGamepadButtonUp(b);
}
bool ReadTouch(const InputSystem& in, const std::string& name, int read) {
  if (!in.IsTouchButtonDeclared(name)) return false;
  return read == 0 ? in.GetTouchButton(name) : read == 1 ? in.GetTouchButtonDown(name) : in.GetTouchButtonUp(name);
}
void Stronger(float& best, float v) {
  if (std::fabs(v) > std::fabs(best)) best = v;
}
}  // namespace

void InputBinding::SetInputSystem(const InputSystem* system) { g_input = system; }
const InputSystem* InputBinding::CurrentInputSystem() { return g_input; }

bool InputBinding::ReadButton(Read read) const {
  const InputSystem* in = g_input;
  if (!in) return false;
  const int r = static_cast<int>(read);
  if (!keyboard.empty()) {
    if (auto key = KeyCodeFromName(keyboard)) {
      if (ReadKey(*in, *key, r)) return true;
    } else if (auto axis = AxisFromName(keyboard); axis && r == 0) {
      if (in->GetAxisRaw(*axis) != 0.0f) return true;
    }
  }
  if (!joystick.empty()) {
    if (auto pad = GamepadButtonFromName(joystick)) {
      if (ReadPad(*in, *pad, r)) return true;
    } else if (auto axis = AxisFromName(joystick); axis && r == 0) {
      if (in->GetAxisRaw(*axis) != 0.0f) return true;
    }
  }
  if (!onScreen.empty() && ReadTouch(*in, onScreen, r)) return true;
  return false;
}

float InputBinding::ReadAxis(bool raw) const {
  const InputSystem* in = g_input;
  if (!in) return 0.0f;
  float best = 0.0f;
  auto readName = [&](const std::string& name) {
    if (name.empty()) return;
    if (auto axis = AxisFromName(name)) {
      Stronger(best, raw ? in->GetAxisRaw(*axis) : in->GetAxis(*axis));
    } else if (auto key = KeyCodeFromName(name)) {
      if (in->GetKey(*key)) Stronger(best, 1.0f);
    } else if (auto pad = GamepadButtonFromName(name)) {
      if (in->GetGamepadButton(*pad)) Stronger(best, 1.0f);
    }
  };
  readName(keyboard);
  readName(joystick);
  if (!onScreen.empty()) {
    if (AxisFromName(onScreen)) readName(onScreen);
    else if (ReadTouch(*in, onScreen, 0)) Stronger(best, 1.0f);
  }
  return best;
}

bool InputBinding::GetButton() const { return ReadButton(Read::Held); }
bool InputBinding::GetButtonDown() const { return ReadButton(Read::Down); }
bool InputBinding::GetButtonUp() const { return ReadButton(Read::Up); }
float InputBinding::GetAxis() const { return ReadAxis(false); }
float InputBinding::GetAxisRaw() const { return ReadAxis(true); }

}  // namespace vigil
