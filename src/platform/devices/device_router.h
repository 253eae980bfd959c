#pragma once
// Where every device event goes, with no SDL in sight: keys, mouse buttons, motion and wheel
// and gamepads to the input model (DeviceInputSource, applied at the next frame begin), the
// mouse in cursor mode and fingers to the interface's device pointer path, window events to
// the engine and to `windowSignal`. A window's SdlDevices feeds it what SDL reads; a replay
// feeds it the recorded events, so both take the very same path.
//
// The pointer has two modes. Look (while playing): the cursor is hidden and held in the
// window, and its motion turns the camera. Cursor (menus, panels, the on-screen controls): a
// free cursor whose left button presses the interface and the on-screen controls, as a finger
// does. Fingers always go to the interface and the on-screen controls.
//
// Window events: closing asks the engine to quit; losing focus or being minimised releases
// every held input and raises the signal the game pauses on; a new size rescales the
// interface.
#include <cstdint>
#include <functional>
#include <map>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/devices/device_event.h"

namespace vigil {

class DeviceInputSource;
class Engine;
class InputSystem;

enum class PointerMode { Cursor, Look };

enum class WindowSignal { Quit, FocusLost, FocusGained, Minimised, Restored, Resized };

class DeviceRouter {
 public:
  DeviceRouter(Engine& engine, InputSystem& input);
  DeviceRouter(const DeviceRouter&) = delete;
  DeviceRouter& operator=(const DeviceRouter&) = delete;

  void Handle(const DeviceEvent& event);

  // The one hook on everything the devices read (--record), told before the event is handled.
  void SetObserver(std::function<void(const DeviceEvent&)> observer) { observer_ = std::move(observer); }
  // Told whether the cursor should be held in the window now (look mode with the focus).
  void SetCapture(std::function<void(bool)> capture) { capture_ = std::move(capture); }

  void SetPointerMode(PointerMode mode);
  PointerMode GetPointerMode() const { return mode_; }

  // The window's size in its own coordinates (mouse positions) and in pixels (what the
  // interface lays out on). Resize events keep both current.
  void SetWindowSize(Vec2 windowUnits, Vec2 pixels);
  Vec2 WindowUnits() const { return windowUnits_; }
  Vec2 WindowPixels() const { return pixels_; }

  // Raised after the input side of a window event is handled.
  Event<WindowSignal> windowSignal;

 private:
  Vec2 ToPixels(Vec2 windowPoint) const;
  int FingerPointer(std::int64_t finger, bool create);
  void PointerCancelAll();
  void ApplyMode();
  void LoseFocus();
  void HandleWindow(const DeviceEvent& e);

  Engine& engine_;
  DeviceInputSource* device_ = nullptr;
  PointerMode mode_ = PointerMode::Cursor;
  bool focused_ = true;
  Vec2 windowUnits_{1280.0f, 720.0f};
  Vec2 pixels_{1280.0f, 720.0f};
  std::map<std::int64_t, int> fingers_;  // the device's finger ids to small pointer ids, 0 and up
  std::function<void(const DeviceEvent&)> observer_;
  std::function<void(bool)> capture_;
};

}  // namespace vigil
