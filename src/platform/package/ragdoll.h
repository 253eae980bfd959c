#pragma once
// The ragdoll: on the character's ragdoll request the body stops being an upright,
// animated capsule and tumbles as a free physics body (rotation unlocked, a push from the
// hit, animator and motor stood down). Once it has settled and `ragdollTime` has passed a
// living character stands up again where it lies; a dead one stays down.
#include "platform/core/object.h"
#include "platform/core/role_ref.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/damage_info.h"

namespace vigil {

class MotorControllerCore;
class HealthComponent;

class Ragdoll : public ActionBehaviour {
 public:
  Ragdoll() = default;

  float ragdollTime = 2.0f;  // at least this long on the ground
  float settleSpeed = 0.3f;  // m/s below which the body counts as settled
  float hitImpulse = 4.0f;   // m/s of push along the hit
  float tumbleSpeed = 8.0f;  // rad/s of spin given at the start
  bool removePhysicsAfterDie = false;

  bool isActive = false;
  float timer = 0.0f;

  virtual void ActivateRagdoll(const DamageInfo& damage);
  void ActivateRagdoll() { ActivateRagdoll(DamageInfo(0, true)); }
  virtual void ResetRagdoll();
  MotorControllerCore* Motor() const;

  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  RoleRef<MotorControllerCore> cc_;
  int listener_ = 0;
  bool animatorWasEnabled_ = true;
  float savedFriction_ = 0.0f;
  bool spinPending_ = false;
  float savedAngularDrag_ = 0.05f;
};

}  // namespace vigil
