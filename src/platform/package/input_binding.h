#pragma once
// A named input of the character package: a keyboard name (a key, mouse button or axis
// name), a joystick name (gamepad button or axis) and an on-screen button name. Any of the
// three can drive it; an empty name is simply unused. `useInput` lets scenes and abilities
// switch a binding off without clearing its names.
//
// Bindings read the input system that the engine's character input registered
// (InputBinding::SetInputSystem); without one every read is false / 0.
#include <optional>
#include <string>
#include <utility>

#include "platform/input/input_names.h"

namespace vigil {

class InputSystem;

class InputBinding {
 public:
  InputBinding() = default;
  InputBinding(std::string keyboard, std::string joystick = {}, std::string onScreen = {})
      : keyboard(std::move(keyboard)), joystick(std::move(joystick)), onScreen(std::move(onScreen)) {}

  std::string keyboard;
  std::string joystick;
  std::string onScreen;
  bool useInput = true;

  // Held this frame.
  bool GetButton() const;
  // Went down / up this frame.
  bool GetButtonDown() const;
  bool GetButtonUp() const;
  // Strongest of the names read as axes (a button reads 1 while held); -1..1.
  float GetAxis() const;
  float GetAxisRaw() const;
  // The same, from the joystick name alone / from every name but the joystick's: a stick
  // is held at a rate while a mouse reports per-frame deltas.
  float GetJoystickAxis() const;
  float GetAxisExceptJoystick() const;

  // Reads ignore `useInput`; callers test it where the game asks for it. These do both.
  bool GetButtonIfUsed() const { return useInput && GetButton(); }
  bool GetButtonDownIfUsed() const { return useInput && GetButtonDown(); }

  static void SetInputSystem(const InputSystem* system);
  static const InputSystem* CurrentInputSystem();
  // Counted use of the input system, for components that come and go: the system is
  // cleared when its last user releases it, so a player respawned in the frame the old
  // one is destroyed keeps its input.
  static void AcquireInputSystem(const InputSystem* system);
  static void ReleaseInputSystem(const InputSystem* system);

 private:
  enum class Read { Held, Down, Up };
  // What a name means, looked up once per name: bindings are read every frame, and the
  // names are public fields, so each read checks the name is still the one resolved.
  struct Resolved {
    std::string name;
    std::optional<KeyCode> key;
    std::optional<GamepadButton> pad;
    std::optional<AxisId> axis;
  };
  static const Resolved& Resolve(const std::string& name, Resolved& cache);
  bool ReadButton(Read read) const;
  enum class AxisNames { All, JoystickOnly, AllButJoystick };
  float ReadAxis(bool raw, AxisNames names = AxisNames::All) const;

  mutable Resolved keyboardNames_, joystickNames_, onScreenNames_;
};

}  // namespace vigil
