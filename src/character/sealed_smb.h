#pragma once
// Base of the add-on's state behaviours: the plain state hooks are closed, so behaviours
// work only through the hooks that also receive the controller.
#include "platform/animation/state_machine_behaviour.h"

namespace vigil {

class SealedSMB : public StateMachineBehaviour {
 public:
  using StateMachineBehaviour::OnStateEnter;
  using StateMachineBehaviour::OnStateExit;
  using StateMachineBehaviour::OnStateUpdate;

  void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) final {}
  void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) final {}
  void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) final {}
};

}  // namespace vigil
