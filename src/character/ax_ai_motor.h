#pragma once
// The add-on's AI motor level: per-update hooks for scene events and further layers, and
// root motion that, while idle, moves the character's own transform to the animator's root
// pose (the package places the rigid body instead).
#include "character/ax_health_controller.h"
#include "platform/core/event.h"
#include "platform/package/ai_character_motor.h"
#include "platform/package/character_base.h"

namespace vigil {

class axAIMotor : public AIMotorLevel<CharacterBaseLevel<axHealthController>> {
 public:
  axAIMotor() = default;

  Event<> onUpdate;
  Event<> onAnimatorMove;  // after root motion moved the character by speed, and while airborne
  Event<> onLateUpdate;

  void UpdateAI() override;
  void OnAnimatorMove() override;
  // After all per-frame updates.
  void LateUpdate() override;
};

}  // namespace vigil
