#pragma once
// What the page around the browser build may ask the running game (tests and the page's own
// figures): the active scene, the run's state and where a visible button is on the canvas.
// Browser build only.

namespace vigil {
class Engine;
}

namespace vigil::app {

// The engine the page's questions go to, for as long as it runs; null detaches.
void AttachToPage(Engine* engine);
// Hands the page the exit code once main has returned (Module.onExit).
void ExitPageRunLater(int code);

}  // namespace vigil::app
