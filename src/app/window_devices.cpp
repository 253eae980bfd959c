#include "app/window_devices.h"

#include "game_flow/game_controller.h"
#include "platform/core/engine.h"
#include "platform/package/character_input.h"
#include "platform/ui/touch_controls.h"

namespace vigil::app {

WindowDevices::WindowDevices(Engine& engine, InputSystem& input) : engine_(engine), devices_(engine, input) {
  devices_.windowSignal.AddListener([this](WindowSignal s) {
    if (s == WindowSignal::FocusLost || s == WindowSignal::Minimised) PauseForFocusLoss(engine_);
    if (s == WindowSignal::Resized && onResize) onResize(devices_.WindowPixels());
  });
}

WindowDevices::~WindowDevices() = default;

PointerMode WindowDevices::ChoosePointerMode(Engine& engine) {
  Scene& scene = engine.GetScene();
  if (engine.GetTime().TimeScale() == 0.0f) return PointerMode::Cursor;  // paused: the panel needs a cursor
  if (const auto* controls = scene.FindObjectOfType<TouchControls>(); controls && controls->Visible())
    return PointerMode::Cursor;
  return scene.FindObjectOfType<CharacterInput>() ? PointerMode::Look : PointerMode::Cursor;
}

void WindowDevices::PauseForFocusLoss(Engine& engine) {
  if (engine.GetTime().TimeScale() == 0.0f) return;  // already paused (or a cutscene's stop)
  // A finished level shows its result; a pause panel over it would only be in the way.
  if (auto* level = engine.GetScene().FindObjectOfType<GameController>(); level && !level->LevelEnd) level->Pause();
}

void WindowDevices::BeforeFrame() {
  devices_.SetPointerMode(ChoosePointerMode(engine_));
  devices_.Poll();
}

}  // namespace vigil::app
