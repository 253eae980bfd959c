#include "app/window_devices.h"

#include "game_flow/game_controller.h"
#include "platform/core/engine.h"
#include "platform/devices/device_script.h"
#include "platform/devices/sdl_devices.h"
#include "platform/input/input_system.h"
#include "platform/package/character_input.h"
#include "platform/render/render_system.h"
#include "platform/render/sdl_window.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui_system.h"

#ifdef __EMSCRIPTEN__
#include "app/web_page.h"
#endif

namespace vigil::app {

WindowDevices::WindowDevices(Engine& engine, InputSystem& input, SdlWindow* window, RenderSystem& render)
    : engine_(engine) {
  if (window) {
#ifdef __EMSCRIPTEN__
    AttachToPage(&engine);
#endif
    sdl_ = std::make_unique<SdlDevices>(engine, input);
    router_ = &sdl_->Router();
    int units[2] = {0, 0}, pixels[2] = {0, 0};
    window->WindowSize(units[0], units[1]);
    window->DrawableSize(pixels[0], pixels[1]);
    router_->SetWindowSize(Vec2(static_cast<float>(units[0]), static_cast<float>(units[1])),
                           Vec2(static_cast<float>(pixels[0]), static_cast<float>(pixels[1])));
  } else {
    headless_ = std::make_unique<DeviceRouter>(engine, input);
    router_ = headless_.get();
    const Vec2 size(static_cast<float>(render.Width()), static_cast<float>(render.Height()));
    router_->SetWindowSize(size, size);
  }
  router_->windowSignal.AddListener([this, &render](WindowSignal s) {
    if (s == WindowSignal::FocusLost || s == WindowSignal::Minimised) PauseForFocusLoss(engine_);
    if (s == WindowSignal::Resized) {
      const Vec2 px = router_->WindowPixels();
      render.SetSize(static_cast<int>(px.x), static_cast<int>(px.y));
    }
  });
}

WindowDevices::~WindowDevices() {
#ifdef __EMSCRIPTEN__
  if (sdl_) AttachToPage(nullptr);
#endif
}

void WindowDevices::IgnoreWindowInput() {
  if (sdl_) sdl_->SetLiveInput(false);
}

void WindowDevices::AnnounceSize() {
  router_->Handle(
      {.kind = DeviceEvent::Kind::Resized, .units = router_->WindowUnits(), .pixels = router_->WindowPixels()});
}

PointerMode WindowDevices::ChoosePointerMode(Engine& engine) {
  Scene& scene = engine.GetScene();
  if (engine.GetTime().TimeScale() == 0.0f) return PointerMode::Cursor;  // paused: the panel needs a cursor
  if (const auto* controls = scene.FindObjectOfType<TouchControls>(); controls && controls->Visible())
    return PointerMode::Cursor;
  // A player on a touch screen presses the HUD; a mouse can press it too.
  if (const auto* ui = engine.GetSystem<UiSystem>(); ui && ui->TouchControlsShown()) return PointerMode::Cursor;
  // Mission, pause, result or loading: the panel needs the cursor.
  if (const auto* level = scene.FindObjectOfType<GameController>(); level && level->PanelShown())
    return PointerMode::Cursor;
  // Alt held frees the cursor for the HUD's own buttons (the pause button, say).
  if (const auto* input = engine.GetSystem<InputSystem>();
      input && (input->GetKey(KeyCode::LeftAlt) || input->GetKey(KeyCode::RightAlt)))
    return PointerMode::Cursor;
  return scene.FindObjectOfType<CharacterInput>() ? PointerMode::Look : PointerMode::Cursor;
}

std::string WindowDevices::WhyCursorIsCaptured(Engine& engine) {
  if (ChoosePointerMode(engine) == PointerMode::Cursor) return {};
  return "the mouse is looking around (a level with no panel up; hold Alt to free the cursor)";
}

void WindowDevices::PauseForFocusLoss(Engine& engine) {
  if (engine.GetTime().TimeScale() == 0.0f) return;  // already paused (or a cutscene's stop)
  // A finished level shows its result; a pause panel over it would only be in the way.
  if (auto* level = engine.GetScene().FindObjectOfType<GameController>(); level && !level->LevelEnd) level->Pause();
}

void WindowDevices::BeforeFrame(DeviceScript* script, SimulatedClock* clock) {
  router_->SetPointerMode(ChoosePointerMode(engine_));
  if (sdl_) sdl_->Poll();
  if (script) script->BeforeFrame(*router_, engine_.GetTime().UnscaledTime(), clock);
}

}  // namespace vigil::app
