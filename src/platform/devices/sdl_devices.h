#pragma once
// The player's devices through SDL: keyboard, mouse, game controllers (plugged in and out
// while the game runs), touch fingers and the window's own events. Poll() drains SDL's queue
// once per frame, before the frame runs, and hands each event, in our terms, to its
// DeviceRouter (device_router.h has what each does and the pointer's two modes); what reaches
// the input model applies at that frame's begin. SDL's types stay in the .cpp.
#include <cstddef>
#include <memory>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/devices/device_router.h"

namespace vigil {

class Engine;
class InputSystem;

class SdlDevices {
 public:
  // Starts SDL's event and game-controller parts (the video part belongs to the window) and
  // opens every controller already plugged in.
  SdlDevices(Engine& engine, InputSystem& input);
  ~SdlDevices();
  SdlDevices(const SdlDevices&) = delete;
  SdlDevices& operator=(const SdlDevices&) = delete;

  void Poll();
  // Off while a replay plays its recorded events in the window: SDL's own are dropped, all but
  // closing the window.
  void SetLiveInput(bool live);
  DeviceRouter& Router();

  void SetPointerMode(PointerMode mode);
  PointerMode GetPointerMode() const;

  // The window's size in its own coordinates (mouse positions) and in pixels (what the
  // interface lays out on). Resize events keep both current; the app sets them once at start.
  void SetWindowSize(Vec2 windowUnits, Vec2 pixels);
  Vec2 WindowPixels() const;

  std::size_t GamepadCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;

 public:
  // The router's: raised after the input side of a window event is handled.
  Event<WindowSignal>& windowSignal;
};

}  // namespace vigil
