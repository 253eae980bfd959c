#pragma once
// The game's part of the state dump: the level controller, the player and its abilities,
// the analytics events.
#include <nlohmann/json.hpp>

namespace vigil {
class Engine;
}

namespace vigil::app {

void AddGameState(Engine& engine, nlohmann::json& dump);

}  // namespace vigil::app
