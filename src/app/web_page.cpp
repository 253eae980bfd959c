#include "app/web_page.h"

#include <emscripten.h>

#include <string>

#include "app/script_verbs.h"
#include "app/state_dump.h"
#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace vigil::app {
namespace {
Engine* g_engine = nullptr;
}

void AttachToPage(Engine* engine) { g_engine = engine; }

}  // namespace vigil::app

// main's last frame runs inside the loop's resumed stack (a promise callback of the browser's):
// an exit() there throws Emscripten's ExitStatus where nothing catches it, and the page sees an
// error instead of the game's end. The exit runs as a task of its own instead, where the
// ExitStatus it throws is the expected way out; the page's onExit gets the code. Not when the
// runtime already ended (main returned before its first frame: Emscripten exited then).
// The script below is JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(void, vigil_page_exit_later, (int code), {
  setTimeout(() => {
    if (ABORT) return;
    try { Module._vigil_page_exit(code); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
  });
});
// clang-format on

namespace vigil::app {
void ExitPageRunLater(int code) { vigil_page_exit_later(code); }
}  // namespace vigil::app

extern "C" {

EMSCRIPTEN_KEEPALIVE void vigil_page_exit(int code) { emscripten_force_exit(code); }

// The run's state as the desktop's --dump writes it (JSON).
EMSCRIPTEN_KEEPALIVE const char* vigil_page_state() {
  static std::string text;
  text = vigil::app::g_engine ? vigil::app::DumpState(*vigil::app::g_engine) : std::string("null");
  return text.c_str();
}

// The active scene's name ("" before the first one).
EMSCRIPTEN_KEEPALIVE const char* vigil_page_scene() {
  static std::string name;
  name = vigil::app::g_engine ? vigil::app::g_engine->ActiveSceneName() : std::string();
  return name.c_str();
}

// Left, top, width and height in interface pixels from the top-left corner, then the
// interface's width and height; null when no visible button has that name.
EMSCRIPTEN_KEEPALIVE const float* vigil_page_button(const char* name) {
  static float rect[6];
  vigil::Engine* engine = vigil::app::g_engine;
  if (!engine) return nullptr;
  std::string why;
  vigil::Button* button = vigil::app::FindVisibleButton(*engine, name, why);
  auto* ui = engine->GetSystem<vigil::UiSystem>();
  if (!button || !ui) return nullptr;
  const auto* rt = button->GetSceneObject().GetComponent<vigil::RectTransform>();
  if (!rt) return nullptr;
  const vigil::Rect r = rt->ScreenRect();
  const vigil::Vec2 screen = ui->ScreenSize();
  const vigil::Vec2 lo = r.min, hi = r.Max();
  rect[0] = lo.x;
  rect[1] = screen.y - hi.y;
  rect[2] = hi.x - lo.x;
  rect[3] = hi.y - lo.y;
  rect[4] = screen.x;
  rect[5] = screen.y;
  return rect;
}
}
