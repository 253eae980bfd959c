#pragma once
// A state behaviour linked to one scene component of type T, with finer hooks than enter /
// update / exit. A component links every such behaviour of its animator to itself with
// SceneLinkedSMB<T>::Initialise(animator, this) once the animator is there.
//
// For a state entered through a transition and left through another the hooks come as:
//   OnSLStateEnter; OnSLTransitionToStateUpdate each update of the incoming blend;
//   OnSLStatePostEnter on the first update after it; OnSLStateNoTransitionUpdate on every
//   later one; OnSLStatePreExit and OnSLTransitionFromStateUpdate on the first update of the
//   outgoing blend, OnSLTransitionFromStateUpdate on the rest; OnSLStateExit.
// Each hook is delivered twice in a row: without, then with the controller.
#include <vector>

#include "character/sealed_smb.h"
#include "platform/animation/animator.h"
#include "platform/core/object.h"

namespace vigil {

template <class T>
class SceneLinkedSMB : public SealedSMB {
 public:
  using SealedSMB::OnStateEnter;
  using SealedSMB::OnStateExit;
  using SealedSMB::OnStateUpdate;

  // Links every SceneLinkedSMB<T> on any state of the animator, in the animator's order.
  static void Initialise(Animator& animator, T* component) {
    std::vector<SceneLinkedSMB<T>*> behaviours;
    animator.GetBehaviours(behaviours);
    for (SceneLinkedSMB<T>* b : behaviours) b->InternalInitialise(animator, component);
  }

  void InternalInitialise(Animator& animator, T* component) {
    behaviour = Handle<T>(component);
    OnStart(animator);
  }

  void OnStateEnter(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex,
                    AnimatorControllerPlayable& controller) final {
    isFirstFrame = false;
    OnSLStateEnter(animator, stateInfo, layerIndex);
    OnSLStateEnter(animator, stateInfo, layerIndex, controller);
  }

  void OnStateUpdate(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex,
                     AnimatorControllerPlayable& controller) final {
    if (!animator.GetSceneObject().ActiveSelf()) return;
    if (animator.IsInTransition(layerIndex) &&
        animator.GetNextAnimatorStateInfo(layerIndex).fullPathHash == stateInfo.fullPathHash) {
      OnSLTransitionToStateUpdate(animator, stateInfo, layerIndex);
      OnSLTransitionToStateUpdate(animator, stateInfo, layerIndex, controller);
    }
    if (!animator.IsInTransition(layerIndex) && isFirstFrame) {
      OnSLStateNoTransitionUpdate(animator, stateInfo, layerIndex);
      OnSLStateNoTransitionUpdate(animator, stateInfo, layerIndex, controller);
    }
    if (animator.IsInTransition(layerIndex) && !isLastFrame && isFirstFrame) {
      isLastFrame = true;
      OnSLStatePreExit(animator, stateInfo, layerIndex);
      OnSLStatePreExit(animator, stateInfo, layerIndex, controller);
    }
    if (!animator.IsInTransition(layerIndex) && !isFirstFrame) {
      isFirstFrame = true;
      OnSLStatePostEnter(animator, stateInfo, layerIndex);
      OnSLStatePostEnter(animator, stateInfo, layerIndex, controller);
    }
    if (animator.IsInTransition(layerIndex) &&
        animator.GetCurrentAnimatorStateInfo(layerIndex).fullPathHash == stateInfo.fullPathHash) {
      OnSLTransitionFromStateUpdate(animator, stateInfo, layerIndex);
      OnSLTransitionFromStateUpdate(animator, stateInfo, layerIndex, controller);
    }
  }

  void OnStateExit(Animator& animator, const AnimatorStateInfo& stateInfo, int layerIndex,
                   AnimatorControllerPlayable& controller) final {
    isLastFrame = false;
    OnSLStateExit(animator, stateInfo, layerIndex);
    OnSLStateExit(animator, stateInfo, layerIndex, controller);
  }

  virtual void OnStart(Animator& /*animator*/) {}

  virtual void OnSLStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnSLStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                              AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLTransitionToStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                           int /*layerIndex*/) {}
  virtual void OnSLTransitionToStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                           int /*layerIndex*/, AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLStatePostEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnSLStatePostEnter(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                                  AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLStateNoTransitionUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                           int /*layerIndex*/) {}
  virtual void OnSLStateNoTransitionUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                           int /*layerIndex*/, AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLStatePreExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnSLStatePreExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                                AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLTransitionFromStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                             int /*layerIndex*/) {}
  virtual void OnSLTransitionFromStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/,
                                             int /*layerIndex*/, AnimatorControllerPlayable& /*controller*/) {}
  virtual void OnSLStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/) {}
  virtual void OnSLStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*stateInfo*/, int /*layerIndex*/,
                             AnimatorControllerPlayable& /*controller*/) {}

 protected:
  Handle<T> behaviour;        // the linked scene component (not owned)
  bool isFirstFrame = false;  // a non-transition update of this entry has happened
  bool isLastFrame = false;   // the outgoing transition has been seen
};

}  // namespace vigil
