#pragma once
// The player's devices through SDL: keyboard, mouse, game controllers (plugged in and out
// while the game runs), touch fingers and the window's own events. Poll() drains SDL's queue
// once per frame, before the frame runs; what it reads reaches the input system at that
// frame's begin, through the input system's DeviceInputSource.
//
// The pointer has two modes. Look (while playing): the cursor is hidden and held in the
// window, and its motion turns the camera. Cursor (menus, panels, the on-screen controls): a
// free cursor whose left button presses the interface and the on-screen controls, as a finger
// does. Fingers always go to the interface and the on-screen controls.
//
// Window events: closing asks the engine to quit; losing focus or being minimised releases
// every held input and raises the signal the game pauses on; a new size rescales the
// interface. SDL's types stay in the .cpp.
#include <cstddef>
#include <memory>

#include "platform/core/event.h"
#include "platform/core/math.h"

namespace vigil {

class Engine;
class InputSystem;

enum class PointerMode { Cursor, Look };

enum class WindowSignal { Quit, FocusLost, FocusGained, Minimised, Restored, Resized };

class SdlDevices {
 public:
  // Starts SDL's event and game-controller parts (the video part belongs to the window) and
  // opens every controller already plugged in.
  SdlDevices(Engine& engine, InputSystem& input);
  ~SdlDevices();
  SdlDevices(const SdlDevices&) = delete;
  SdlDevices& operator=(const SdlDevices&) = delete;

  void Poll();

  void SetPointerMode(PointerMode mode);
  PointerMode GetPointerMode() const;

  // The window's size in its own coordinates (mouse positions) and in pixels (what the
  // interface lays out on). Resize events keep both current; the app sets them once at start.
  void SetWindowSize(Vec2 windowUnits, Vec2 pixels);
  Vec2 WindowPixels() const;

  std::size_t GamepadCount() const;
  // Raised after the input side of the event is handled.
  Event<WindowSignal> windowSignal;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vigil
