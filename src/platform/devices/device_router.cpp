#include "platform/devices/device_router.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/input/device_input_source.h"
#include "platform/input/input_system.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_system.h"

namespace vigil {

namespace {

constexpr AxisId kPadAxes[] = {AxisId::LeftStickX,  AxisId::LeftStickY,  AxisId::RightStickX,
                               AxisId::RightStickY, AxisId::LeftTrigger, AxisId::RightTrigger};

UiSystem* Ui(Engine& engine) { return engine.GetSystem<UiSystem>(); }
TouchControls* Controls(Engine& engine) { return engine.GetScene().FindObjectOfType<TouchControls>(); }

}  // namespace

DeviceRouter::DeviceRouter(Engine& engine, InputSystem& input) : engine_(engine) {
  device_ = input.GetSource<DeviceInputSource>();
  if (!device_) device_ = &input.AddSource<DeviceInputSource>();
}

// Window coordinates (top-left origin) to the input model's pixels (bottom-left origin).
Vec2 DeviceRouter::ToPixels(Vec2 p) const {
  const Vec2 scale = pixels_ / glm::max(windowUnits_, Vec2(1.0f));
  return Vec2(p.x * scale.x, pixels_.y - p.y * scale.y);
}

int DeviceRouter::FingerPointer(std::int64_t finger, bool create) {
  if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
  if (!create) return -1;
  int id = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& f) { return f.second == id; })) ++id;
  fingers_[finger] = id;
  return id;
}

void DeviceRouter::PointerCancelAll() {
  if (TouchControls* c = Controls(engine_)) c->ReleaseAll();
  if (UiSystem* ui = Ui(engine_)) {
    ui->PointerCancel(UiSystem::kMousePointer);
    for (const auto& [finger, id] : fingers_) ui->PointerCancel(id);
  }
  fingers_.clear();
}

void DeviceRouter::ApplyMode() {
  if (capture_) capture_(mode_ == PointerMode::Look && focused_);
}

void DeviceRouter::LoseFocus() {
  // Presses made elsewhere never come back as releases.
  device_->Push(ReleaseAllEvent{});
  PointerCancelAll();
}

void DeviceRouter::Handle(const DeviceEvent& e) {
  if (observer_) observer_(e);
  using Kind = DeviceEvent::Kind;
  UiSystem* ui = Ui(engine_);
  switch (e.kind) {
    case Kind::Quit:
      engine_.RequestQuit();
      windowSignal.Invoke(WindowSignal::Quit);
      break;
    case Kind::Key:
      device_->Push(KeyEvent{e.key, e.down});
      break;
    case Kind::MouseMotion: {
      const Vec2 p = ToPixels(e.at);
      const Vec2 scale = pixels_ / glm::max(windowUnits_, Vec2(1.0f));
      const Vec2 d(e.moved.x * scale.x, -e.moved.y * scale.y);
      if (ui) ui->NoteInput(UiSystem::InputKind::Mouse);
      // A free cursor points; only a held one turns the camera.
      device_->Push(MouseEvent::Motion(p, mode_ == PointerMode::Look ? d : Vec2(0.0f)));
      if (mode_ == PointerMode::Cursor && ui) ui->DevicePointerMove(UiSystem::kMousePointer, p);
      break;
    }
    case Kind::MouseButton: {
      if (ui) ui->NoteInput(UiSystem::InputKind::Mouse);
      // With a free cursor the left button points at the interface and is no attack or
      // throw; its release still goes through, so nothing stays held across a mode change.
      if (e.button >= 0 && (e.button != 0 || mode_ == PointerMode::Look || !e.down))
        device_->Push(MouseEvent::Button(e.button, e.down));
      if (e.button == 0 && mode_ == PointerMode::Cursor && ui) {
        const Vec2 p = ToPixels(e.at);
        if (e.down) {
          ui->DevicePointerDown(UiSystem::kMousePointer, p);
        } else {
          ui->DevicePointerUp(UiSystem::kMousePointer, p);
        }
      }
      break;
    }
    case Kind::MouseWheel:
      device_->Push(MouseEvent::Wheel(e.value));
      break;
    case Kind::FingerDown:
    case Kind::FingerMotion:
    case Kind::FingerUp: {
      const Vec2 p = ToPixels(Vec2(e.at.x * windowUnits_.x, e.at.y * windowUnits_.y));
      if (e.kind == Kind::FingerDown) {
        const int id = FingerPointer(e.finger, true);
        if (ui) ui->DevicePointerDown(id, p);
      } else if (const int id = FingerPointer(e.finger, false); id >= 0) {
        if (e.kind == Kind::FingerMotion) {
          if (ui) ui->DevicePointerMove(id, p);
        } else {
          if (ui) ui->DevicePointerUp(id, p);
          fingers_.erase(e.finger);
        }
      }
      break;
    }
    case Kind::PadButton:
      device_->Push(GamepadButtonEvent{e.padButton, e.down});
      break;
    case Kind::PadAxis:
      device_->Push(AxisEvent{e.axis, e.value});
      break;
    case Kind::PadsGone:
      for (int b = 0; b < kGamepadButtonCount; ++b)
        device_->Push(GamepadButtonEvent{static_cast<GamepadButton>(b), false});
      for (AxisId a : kPadAxes) device_->Push(AxisEvent{a, 0.0f});
      break;
    case Kind::FocusLost:
    case Kind::FocusGained:
    case Kind::Minimised:
    case Kind::Restored:
    case Kind::Resized:
      HandleWindow(e);
      break;
  }
}

void DeviceRouter::HandleWindow(const DeviceEvent& e) {
  using Kind = DeviceEvent::Kind;
  switch (e.kind) {
    case Kind::FocusLost:
      focused_ = false;
      LoseFocus();
      ApplyMode();
      windowSignal.Invoke(WindowSignal::FocusLost);
      break;
    case Kind::FocusGained:
      focused_ = true;
      ApplyMode();
      windowSignal.Invoke(WindowSignal::FocusGained);
      break;
    case Kind::Minimised:
      LoseFocus();
      windowSignal.Invoke(WindowSignal::Minimised);
      break;
    case Kind::Restored:
      windowSignal.Invoke(WindowSignal::Restored);
      break;
    case Kind::Resized:
      if (e.units.x < 1.0f || e.units.y < 1.0f || e.pixels.x < 1.0f || e.pixels.y < 1.0f) break;
      windowUnits_ = e.units;
      pixels_ = e.pixels;
      if (UiSystem* ui = Ui(engine_)) ui->SetScreenSize(pixels_);
      windowSignal.Invoke(WindowSignal::Resized);
      break;
    default:
      break;
  }
}

void DeviceRouter::SetPointerMode(PointerMode mode) {
  if (mode == mode_) return;
  // Leaving the cursor mid-press: the interface would otherwise wait for a release.
  if (mode == PointerMode::Look) {
    if (TouchControls* c = Controls(engine_)) c->PointerCancel(UiSystem::kMousePointer);
    if (UiSystem* ui = Ui(engine_)) ui->PointerCancel(UiSystem::kMousePointer);
  }
  mode_ = mode;
  ApplyMode();
}

void DeviceRouter::SetWindowSize(Vec2 windowUnits, Vec2 pixels) {
  if (windowUnits.x < 1.0f || windowUnits.y < 1.0f || pixels.x < 1.0f || pixels.y < 1.0f) return;
  windowUnits_ = windowUnits;
  pixels_ = pixels;
}

}  // namespace vigil
