/*
 * Swaps the AI's shooting rhythm and passes its weapon and aim state to the animator on each
 * update.
 */
#include "character/ax_control_ai_shooter.h"

#include "platform/animation/animator.h"
#include "platform/package/shooter_weapon.h"

namespace vigil {
namespace {
constexpr std::int32_t kIsAiming = Animator::StringToHash("IsAiming");
constexpr std::int32_t kCanAim = Animator::StringToHash("CanAim");
// Controllers may lack these parameters, so a missing one is skipped.
void SetBoolIfPresent(Animator* a, std::int32_t id, bool v) {
  if (a && a->HasController() && a->HasParameter(id)) a->SetBool(id, v);
}
}  // namespace

void axControlAIShooter::ChangeShootingFrequency(float minTime, float maxTime, float minWait, float maxWait) {
  // Only one rhythm is saved. If minTimeShooting goes 2, 3, 4 through two changes, restoring gives
  // 3.
  oldMinTimeShooting = minTimeShooting;
  oldMaxTimeShooting = maxTimeShooting;
  oldMinShotWaiting = minShotWaiting;
  oldMaxShotWaiting = maxShotWaiting;
  minTimeShooting = minTime;
  maxTimeShooting = maxTime;
  minShotWaiting = minWait;
  maxShotWaiting = maxWait;
}

void axControlAIShooter::RestoreShootingFrequency() {
  minTimeShooting = oldMinTimeShooting;
  maxTimeShooting = oldMaxTimeShooting;
  minShotWaiting = oldMinShotWaiting;
  maxShotWaiting = oldMaxShotWaiting;
}

void axControlAIShooter::UpdateShooterAnimator() {
  ShooterWeapon* weapon = CurrentWeapon();
  Animator* a = MotorAnimator();
  if (!weapon) {
    isReloading = false;
    SetBoolIfPresent(a, kIsAiming, false);
    SetBoolIfPresent(a, kCanAim, false);
    SetAimEnabled(false, nullptr);  // no weapon to tell
    return;
  }
  ReadReloading(*weapon);
  canAim = CheckCanAiming();
  // A reload suspends aiming but leaves isAiming set, so the aim returns once isReloading clears.
  // IsAiming also needs canAim, while SetAimEnabled does not.
  const bool aiming = isAiming && !isReloading;
  SetAimEnabled(aiming, weapon);
  SetBoolIfPresent(a, kIsAiming, aiming && canAim);
  SetBoolIfPresent(a, kCanAim, canAim);
}

}  // namespace vigil
