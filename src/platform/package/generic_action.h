#pragma once
// Trigger actions: a trigger collider in the world carries a TriggerGenericAction (open a
// door, pull a lever, climb a ladder). While the player stands in it, GenericAction (on the
// player) offers it; the action's input, or entering an automatic one, starts it: the motor
// runs a custom action for the action's duration, the animator plays its state, and the
// trigger's events fire.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/role_ref.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/input_binding.h"

namespace vigil {

class MotorControllerCore;
class HealthComponent;

class TriggerGenericAction : public ActionBehaviour {
 public:
  TriggerGenericAction() = default;
  std::string actionName;
  InputBinding actionInput{"E", "A", "Action"};
  bool autoAction = false;  // starts on entering the trigger
  bool disableAfterUse = false;
  std::string playAnimation;  // animator state cross-faded to, may be empty
  float animationDuration = 1.0f;
  Event<> OnPressActionInput;
  Event<> OnStartAnimation;
  Event<> OnEndAnimation;
};

class GenericAction : public ActionBehaviour {
 public:
  GenericAction() = default;

  Handle<TriggerGenericAction> triggerAction;  // the action on offer
  bool isPlayingAnimation = false;
  float actionTimer = 0.0f;
  Event<> OnStartAction;
  Event<> OnEndAction;

  // Picks the action on offer among the triggers the player stands in.
  virtual void CheckForTriggerAction();
  virtual bool ActionConditions() const;
  virtual void TriggerAction(TriggerGenericAction& action);
  virtual void EndAction();
  MotorControllerCore* Motor() const;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  std::vector<Handle<TriggerGenericAction>> inside_;
  Handle<TriggerGenericAction> running_;
  RoleRef<MotorControllerCore> cc_;
};

}  // namespace vigil
