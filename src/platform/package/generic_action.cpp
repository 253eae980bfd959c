#include "platform/package/generic_action.h"

#include <algorithm>

#include "platform/animation/animator.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/character_motor.h"
#include "platform/physics/collider.h"

namespace vigil {

MotorControllerCore* GenericAction::Motor() const { return cc_.Get(); }

void GenericAction::Start() {
  for (const auto& c : GetSceneObject().Components()) {
    if (auto* core = dynamic_cast<MotorControllerCore*>(c.get())) {
      cc_ = RoleRef<MotorControllerCore>(core->Health(), *core);
      break;
    }
  }
  inside_.reserve(4);
}

void GenericAction::OnTriggerEnter(Collider& other) {
  auto* action = other.GetSceneObject().GetComponent<TriggerGenericAction>();
  if (!action) return;
  // An object with several colliders can enter more than once; it is listed only once.
  for (const auto& h : inside_)
    if (h.Get() == action) return;
  inside_.emplace_back(action);
  // An autoAction gets its chance here, on entry; Update passes over it.
  if (action->autoAction && ActionConditions()) TriggerAction(*action);
}

void GenericAction::OnTriggerExit(Collider& other) {
  auto* action = other.GetSceneObject().GetComponent<TriggerGenericAction>();
  // Handles whose trigger is gone are dropped along the way.
  std::erase_if(inside_, [&](const Handle<TriggerGenericAction>& h) { return !h || h.Get() == action; });
  if (triggerAction.Get() == action) triggerAction.Reset();
}

void GenericAction::CheckForTriggerAction() {
  std::erase_if(inside_, [](const Handle<TriggerGenericAction>& h) { return !h || !h->IsActiveAndEnabled(); });
  // With overlapping triggers the one entered last wins; leaving it brings back the one before.
  triggerAction = inside_.empty() ? Handle<TriggerGenericAction>() : inside_.back();
}

bool GenericAction::ActionConditions() const {
  const MotorControllerCore* cc = Motor();
  return cc && !isPlayingAnimation && !cc->customAction && !cc->IsDead() && !cc->isJumping && !cc->isRolling &&
         !cc->Character().ragdolled;
}

void GenericAction::TriggerAction(TriggerGenericAction& action) {
  MotorControllerCore* cc = Motor();
  if (!cc) return;
  running_ = &action;
  isPlayingAnimation = true;
  actionTimer = std::max(0.0f, action.animationDuration);
  // The animation moves the character: the motor's locomotion stands aside until the end.
  MotorActionLocks playing;
  playing.customAction = true;
  cc->BeginAction(*this, playing);
  cc->StopCharacter();
  action.OnPressActionInput.Invoke();
  if (Animator* a = cc->MotorAnimator(); a && a->HasController() && !action.playAnimation.empty())
    a->CrossFadeInFixedTime(action.playAnimation, 0.1f);
  action.OnStartAnimation.Invoke();
  OnStartAction.Invoke();
}

void GenericAction::EndAction() {
  if (!isPlayingAnimation) return;
  isPlayingAnimation = false;
  if (MotorControllerCore* cc = Motor()) cc->EndAction(*this);
  if (TriggerGenericAction* action = running_.Get()) {
    action->OnEndAnimation.Invoke();
    if (action->disableAfterUse) action->SetEnabled(false);
  }
  running_.Reset();
  OnEndAction.Invoke();
}

void GenericAction::Update() {
  if (isPlayingAnimation) {
    actionTimer -= GetTime().DeltaTime();
    if (actionTimer <= 0.0f) EndAction();
    return;
  }
  CheckForTriggerAction();
  TriggerGenericAction* action = triggerAction.Get();
  if (action && !action->autoAction && action->actionInput.useInput && action->actionInput.GetButtonDown() &&
      ActionConditions())
    TriggerAction(*action);
}

}  // namespace vigil
