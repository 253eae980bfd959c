#pragma once
// The add-on's free climb: cooperates with the grappling rope (a climb may start from a rope
// action and then ends it) and mirrors the climb into the animator bool "IsFreeClimb".
#include <cstdint>

#include "platform/animation/animator_hash.h"
#include "platform/package/free_climb.h"

namespace vigil {

class axThirdPersonMotor;

class axFreeClimb : public FreeClimb {
 public:
  axFreeClimb() = default;

  bool allowFromGrapplingRope = true;
  std::int32_t isFreeClimbHash = AnimatorStringToHash("IsFreeClimb");

  bool IsOnAction() const { return dragInfo.inDrag; }
  bool IsFreeClimb() const;
  void IsFreeClimb(bool value);

  virtual bool FreeClimbStartCondition() const;
  virtual void CheckChainedAction();
  virtual void Interrupt();

  void EnterClimb() override;
  void ExitClimb() override;
  void UpdateHandIK() override;

 private:
  axThirdPersonMotor* AxMotor() const;
  bool RopeOnAction() const;
};

}  // namespace vigil
