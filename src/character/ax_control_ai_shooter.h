#pragma once
// The add-on's AI shooter level: a shooting rhythm that scene events can change for a while
// and restore, aiming that does not force strafing, and a clean stand-down without a weapon.
#include "character/ax_control_ai.h"

namespace vigil {

class axControlAIShooter : public AIShooterLevel<axControlAICombat> {
 public:
  axControlAIShooter() = default;

  // The rhythm saved by the last ChangeShootingFrequency (all 0 before the first).
  float oldMinTimeShooting = 0.0f;
  float oldMaxTimeShooting = 0.0f;
  float oldMinShotWaiting = 0.0f;
  float oldMaxShotWaiting = 0.0f;

  void UpdateShooterAnimator() override;
  bool CheckCanAiming() override { return AIShooterLevel::CheckCanAiming(); }

  virtual void ChangeShootingFrequency(float minTimeShooting, float maxTimeShooting, float minShotWaiting,
                                       float maxShotWaiting);
  virtual void RestoreShootingFrequency();
};

}  // namespace vigil
