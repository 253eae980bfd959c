#include "app/window_run.h"

#include <cstdlib>
#include <ostream>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/gl_backend.h"
#include "platform/render/render_system.h"
#include "platform/render/sdl_window.h"
#include "platform/services/app_services.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {

namespace {

bool HasDisplay() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

void Resize(Engine& engine, Display& d, int width, int height) {
  // When the render system does not accept the size, the interface keeps its old one, so the two
  // stay matched.
  if (!d.render->SetSize(width, height)) return;
  if (auto* ui = engine.GetSystem<UiSystem>())
    ui->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
}

}  // namespace

Display SetUpDisplay(Engine& engine, const Options& o, std::ostream& out) {
  Display d;
  std::unique_ptr<RenderBackend> backend;
  std::string whyNot;
  if (!o.headless) {
    if (!HasDisplay()) {
      out << "vigil: no display found; running headless\n";
    } else {
      WindowOptions wo;
      wo.width = o.width;
      wo.height = o.height;
      wo.fullscreen = o.fullscreen;
      std::string error;
      auto window = SdlWindow::Open(wo, error);
      // Ownership moves into the back end below, so the raw pointer is taken first; it reaches the
      // Display only if the back end was created.
      SdlWindow* raw = window.get();
      if (window) {
        auto gl = GlBackend::Create(std::move(window), error);
        if (gl) {
          backend = std::move(gl);
          d.window = raw;
          d.headless = false;
        }
      }
      if (!backend) out << "vigil: cannot open a window (" << error << "); running headless\n";
    }
    out << std::flush;  // before the engine's log lines on stderr
  }
  if (!backend) {
    std::string error;
    backend = GlBackend::CreateOffscreen(error);
    if (!backend) whyNot = error;
  }
  d.render = &engine.AddSystem<RenderSystem>(engine, std::move(backend), whyNot);
  d.render->SetDrawEveryFrame(!d.headless);
  if (d.window) {
    // The window's real pixel size is used, as it can differ from the size requested in the
    // options.
    int w = 0, h = 0;
    d.window->DrawableSize(w, h);
    Resize(engine, d, w, h);
  } else {
    Resize(engine, d, o.width, o.height);
  }
  if (d.render->Backend()) Log::Message("Rendering with " + d.render->Backend()->Describe());
  return d;
}

void FollowWindowMode(Display& display, AppServices& services) {
  SdlWindow* window = display.window;
  if (!window) return;
  const auto apply = [window](bool fullscreen) {
    std::string error;
    if (!window->SetFullscreen(fullscreen, error))
      Log::Error(std::string("The window could not switch to ") + (fullscreen ? "full screen" : "a window") + ": " +
                 error);
  };
  if (window->IsFullscreen() != services.Fullscreen()) apply(services.Fullscreen());
  services.FullscreenChanged().AddListener(apply);
}

}  // namespace vigil::app
