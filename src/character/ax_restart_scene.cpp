#include "character/ax_restart_scene.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/input_system.h"
#include "platform/package/damage_info.h"
#include "platform/package/health_component.h"

namespace vigil {

void axRestartScene::Update() {
  const InputSystem* input = GetEngine().GetSystem<InputSystem>();
  if (!input) return;
  if (input->GetKeyDown(restartKey)) {
    // Copied: the load replaces the scene this name belongs to.
    const std::string name = GetEngine().ActiveSceneName();
    GetEngine().LoadScene(name);
  }
  // There is no debugger to stop in a shipped game: the request is a line in the log.
  if (input->GetKeyDown(breakKey)) Log::Message(kBreakMessage);
  if (input->GetKeyDown(deadKey)) {
    if (HealthComponent* target = character.Get()) {
      DamageInfo damage(kKillDamage);
      target->TakeDamage(damage);
    }
  }
}

}  // namespace vigil
