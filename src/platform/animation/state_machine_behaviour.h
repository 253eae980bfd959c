#pragma once
// Behaviours attached to animator states (Animator::AddBehaviour). The animator owns them,
// one object per state it is attached to, and calls them during its update:
//   OnStateEnter   when the state starts playing (by a switch or as a transition's target);
//   OnStateUpdate  every update while it plays, as the current state or inside a transition
//                  (once per playing instance: a state blending into itself is called twice);
//   OnStateExit    when it stops playing (its outgoing transition ended, or a switch).
// Each hook comes twice in a row: the plain overload, then the one with the controller.
#include <cstdint>

#include "platform/animation/animator_state_info.h"

namespace vigil {

class Animator;

// The controller as one animator plays it: the state and transition queries of that animator.
class AnimatorControllerPlayable {
 public:
  explicit AnimatorControllerPlayable(Animator& animator) : animator_(&animator) {}
  Animator& GetAnimator() const { return *animator_; }
  int GetLayerCount() const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
  bool IsInTransition(int layer) const;

 private:
  Animator* animator_;
};

class StateMachineBehaviour {
 public:
  StateMachineBehaviour() = default;
  virtual ~StateMachineBehaviour() = default;
  StateMachineBehaviour(const StateMachineBehaviour&) = delete;
  StateMachineBehaviour& operator=(const StateMachineBehaviour&) = delete;

  virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                            AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                             AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                           AnimatorControllerPlayable& /*controller*/) {}
};

}  // namespace vigil
