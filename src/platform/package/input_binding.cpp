/*
 * Reads a binding's three names from one input system shared by every binding. The public getters
 * choose a kind of read and pass it to ReadButton, which stops at the first active name, or
 * ReadAxis, which keeps the strongest value. Both go through Resolve, which caches what a name
 * means. Components pair AcquireInputSystem with ReleaseInputSystem to keep the shared pointer
 * set.
 */
#include "platform/package/input_binding.h"

#include <cmath>

#include "platform/input/input_system.h"

namespace vigil {
namespace {
const InputSystem* g_input = nullptr;
int g_inputUsers = 0;

// `read` is the number behind InputBinding::Read: 0 held, 1 down, otherwise up. Reordering that
// enum would change these helpers.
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
// Compares magnitudes but keeps the sign: 0.5 against -0.8 gives -0.8. On a tie the earlier value
// stays.
void Stronger(float& best, float v) {
  if (std::fabs(v) > std::fabs(best)) best = v;
}
}  // namespace

void InputBinding::SetInputSystem(const InputSystem* system) {
  g_input = system;
  g_inputUsers = 0;
}

void InputBinding::AcquireInputSystem(const InputSystem* system) {
  // Switching to another system restarts the count at 0. When a second player acquires the same
  // system the count is 2, and the first one's release leaves 1, so input continues.
  if (g_input != system) SetInputSystem(system);
  ++g_inputUsers;
}

void InputBinding::ReleaseInputSystem(const InputSystem* system) {
  // A late release of a system already replaced must not lower the count of the new one.
  if (g_input != system) return;
  if (--g_inputUsers <= 0) SetInputSystem(nullptr);
}
const InputSystem* InputBinding::CurrentInputSystem() { return g_input; }

const InputBinding::Resolved& InputBinding::Resolve(const std::string& name, Resolved& cache) {
  if (cache.name != name) {
    cache.name = name;
    cache.key = KeyCodeFromName(name);
    cache.pad = GamepadButtonFromName(name);
    cache.axis = AxisFromName(name);
  }
  return cache;
}

bool InputBinding::ReadButton(Read read) const {
  const InputSystem* in = g_input;
  if (!in) return false;
  const int r = static_cast<int>(read);
  if (!keyboard.empty()) {
    const Resolved& k = Resolve(keyboard, keyboardNames_);
    if (k.key) {
      // An axis counts as a button only for held reads, since its current value alone cannot tell
      // when it went down or up.
      if (ReadKey(*in, *k.key, r)) return true;
    } else if (k.axis && r == 0) {
      if (in->GetAxisRaw(*k.axis) != 0.0f) return true;
    }
  }
  if (!joystick.empty()) {
    const Resolved& j = Resolve(joystick, joystickNames_);
    if (j.pad) {
      if (ReadPad(*in, *j.pad, r)) return true;
    } else if (j.axis && r == 0) {
      if (in->GetAxisRaw(*j.axis) != 0.0f) return true;
    }
  }
  if (!onScreen.empty() && ReadTouch(*in, onScreen, r)) return true;
  return false;
}

float InputBinding::ReadAxis(bool raw, AxisNames names) const {
  const InputSystem* in = g_input;
  if (!in) return 0.0f;
  float best = 0.0f;
  // Here the axis meaning comes first, whereas ReadButton prefers the key or pad button.
  auto readName = [&](const Resolved& n) {
    if (n.axis) {
      Stronger(best, raw ? in->GetAxisRaw(*n.axis) : in->GetAxis(*n.axis));
    } else if (n.key) {
      if (in->GetKey(*n.key)) Stronger(best, 1.0f);
    } else if (n.pad) {
      if (in->GetGamepadButton(*n.pad)) Stronger(best, 1.0f);
    }
  };
  const bool joystickNames = names != AxisNames::AllButJoystick;
  const bool otherNames = names != AxisNames::JoystickOnly;
  if (otherNames && !keyboard.empty()) readName(Resolve(keyboard, keyboardNames_));
  if (joystickNames && !joystick.empty()) readName(Resolve(joystick, joystickNames_));
  if (otherNames && !onScreen.empty()) {
    const Resolved& o = Resolve(onScreen, onScreenNames_);
    // An on-screen name that is no axis is read as a touch button.
    if (o.axis) readName(o);
    else if (ReadTouch(*in, onScreen, 0)) Stronger(best, 1.0f);
  }
  return best;
}

bool InputBinding::GetButton() const { return ReadButton(Read::Held); }
bool InputBinding::GetButtonDown() const { return ReadButton(Read::Down); }
bool InputBinding::GetButtonUp() const { return ReadButton(Read::Up); }
float InputBinding::GetAxis() const { return ReadAxis(false); }
float InputBinding::GetAxisRaw() const { return ReadAxis(true); }
float InputBinding::GetJoystickAxis() const { return ReadAxis(false, AxisNames::JoystickOnly); }
float InputBinding::GetAxisExceptJoystick() const { return ReadAxis(false, AxisNames::AllButJoystick); }

}  // namespace vigil
