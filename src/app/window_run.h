#pragma once
// Where the picture goes: a window when there is a display (and --headless was not given),
// else an offscreen picture that only screenshots look at.
#include <iosfwd>

#include "app/app.h"

namespace vigil {
class AppServices;
class Engine;
class RenderSystem;
class SdlWindow;
class UiSystem;
}  // namespace vigil

namespace vigil::app {

struct Display {
  RenderSystem* render = nullptr;
  SdlWindow* window = nullptr;  // null when headless; owned by the render system's back end
  bool headless = true;
};

// Adds the render system to the engine. Says in one line on `out` why a run that was not asked
// to be headless is headless.
Display SetUpDisplay(Engine& engine, const Options& options, std::ostream& out);

// Puts the window in the services' mode (full screen or a window) now and whenever it
// changes; nothing without a window.
void FollowWindowMode(Display& display, AppServices& services);

}  // namespace vigil::app
