#pragma once
// The player's devices in a run: a window's SdlDevices polled before every frame (or, in a
// headless replay of a windowed run, a router the recorded events are fed to), the pointer put
// in look mode while a character is being played with no panel up (free otherwise: menus, the
// mission, pause, result and loading panels, a paused game, the touch controls shown, Alt
// held), and a level paused when the window loses focus or is minimised, as the pause button
// would.
#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/devices/device_router.h"

namespace vigil {
class DeviceScript;
class Engine;
class InputSystem;
class RenderSystem;
class SdlDevices;
class SdlWindow;
class SimulatedClock;
}  // namespace vigil

namespace vigil::app {

class WindowDevices {
 public:
  // The picture follows the window's size. With no window, the router alone, sized as the
  // picture.
  WindowDevices(Engine& engine, InputSystem& input, SdlWindow* window, RenderSystem& render);
  ~WindowDevices();

  // Called once per frame before the frame runs: the pointer mode, then the window's events,
  // then the script's device lines due (a replay's; their steps go on `clock`).
  void BeforeFrame(DeviceScript* script, SimulatedClock* clock);

  DeviceRouter& Router() { return *router_; }
  // The window's own events are dropped while a replay plays recorded ones (closing it still
  // counts).
  void IgnoreWindowInput();
  // The window's size now, through the router as a resize (the first line of a record).
  void AnnounceSize();

  // The mode the pointer should have now.
  static PointerMode ChoosePointerMode(Engine& engine);
  // Why the mouse cannot click the interface now (empty when it can).
  static std::string WhyCursorIsCaptured(Engine& engine);
  // Pauses a level that is being played; nothing elsewhere.
  static void PauseForFocusLoss(Engine& engine);

 private:
  Engine& engine_;
  std::unique_ptr<SdlDevices> sdl_;
  std::unique_ptr<DeviceRouter> headless_;
  DeviceRouter* router_ = nullptr;
};

}  // namespace vigil::app
