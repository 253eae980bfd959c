#pragma once
// The player's devices in a windowed run: SdlDevices polled before every frame, the pointer
// put in look mode while a character is being played with no panel up (free otherwise: menus,
// the mission, pause, result and loading panels, a paused game, the touch controls shown, Alt
// held), and a level paused when the window loses focus or is minimised, as the pause button
// would.
#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/devices/sdl_devices.h"

namespace vigil {
class Engine;
class InputSystem;
class RenderSystem;
class SdlWindow;
}  // namespace vigil

namespace vigil::app {

class WindowDevices {
 public:
  // The picture follows the window's size.
  WindowDevices(Engine& engine, InputSystem& input, SdlWindow& window, RenderSystem& render);
  ~WindowDevices();

  // Called once per frame before the frame runs.
  void BeforeFrame();

  SdlDevices& Devices() { return devices_; }
  // The mode the pointer should have now.
  static PointerMode ChoosePointerMode(Engine& engine);
  // Why the mouse cannot click the interface now (empty when it can).
  static std::string WhyCursorIsCaptured(Engine& engine);
  // Pauses a level that is being played; nothing elsewhere.
  static void PauseForFocusLoss(Engine& engine);

 private:
  Engine& engine_;
  SdlDevices devices_;
};

}  // namespace vigil::app
