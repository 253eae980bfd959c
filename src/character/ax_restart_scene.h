#pragma once
// Developer keys: reload the scene, break, and kill the character on the spot.
#include "platform/core/object.h"
#include "platform/input/input_names.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class HealthComponent;

class axRestartScene : public ActionBehaviour {
 public:
  static constexpr int kKillDamage = 1000000;
  static constexpr const char* kBreakMessage = "[AXS-RestartScene]break";

  axRestartScene() = default;

  KeyCode restartKey = KeyCode::Insert;  // 277
  KeyCode breakKey = KeyCode::Delete;    // 127
  KeyCode deadKey = KeyCode::Home;       // 278
  Handle<HealthComponent> character;

  void Update() override;
};

}  // namespace vigil
