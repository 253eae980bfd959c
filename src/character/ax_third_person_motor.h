#pragma once
// The add-on's motor level: knows the grappling rope and the free climb on the same object,
// spares the character damage and ragdoll while the rope pulls it, and offers a few
// operations to the abilities (snap rotation, crouch exit test, fall damage with given
// thresholds).
#include <string>
#include <string_view>

#include "character/ax_character.h"
#include "platform/package/character_motor.h"

namespace vigil {

class axFreeClimb;
class axGrapplingRopeBase;

class axThirdPersonMotor : public MotorLevel<axCharacter> {
 public:
  axThirdPersonMotor() = default;

  // Looked up once at start-up; either may stay empty.
  Handle<axGrapplingRopeBase> grapplingRope;
  Handle<axFreeClimb> freeClimb;

  bool IsGrapplingRopeAvailable() const;
  bool IsGrapplingRopeOnAction() const;
  bool IsGrapplingRopeOnMoveAction() const;
  bool IsVFreeClimbOnAction() const;
  axGrapplingRopeBase* GrapplingRope() const { return grapplingRope.Get(); }
  axFreeClimb* FreeClimb() const { return freeClimb.Get(); }

  virtual bool IgnoreDamageGrapplingRope() const;
  virtual bool IgnoreDamageActiveRagdollGrapplingRope() const;
  // The rules of the other abilities on this object (axActionDamageRules), e.g. flight.
  bool IgnoreDamageActions() const;
  bool IgnoreDamageActiveRagdollActions() const;
  virtual void ResetStamina();
  using MotorCore::RotateToDirection;
  // Turns to face `direction` at once (`immediate` is kept for callers; the turn always is).
  virtual void RotateToDirection(const Vec3& direction, bool immediate);
  virtual bool CanExitCrouch(bool checkByForce);
  virtual void AXSCheckFallDamage(float fallMinHeight, float fallMinVerticalVelocity);

  void Start() override;
  void TakeDamage(DamageInfo& damage) override;
  void CheckGroundDistance() override;
  std::string DebugInfo(std::string_view additionalText = {}) const override;
};

}  // namespace vigil
