#pragma once
// A small scene that exercises the frame loop headless until the game's own scenes land.
namespace vigil {
class Engine;
}

namespace vigil::app {

inline constexpr const char* kSmokeScene = "Smoke";
void RegisterSmokeScene(Engine& engine);

}  // namespace vigil::app
