#pragma once
// A simple weapon holder: a holder object (the weapon sitting in its holster on the body) and
// a weapon object (the loose one), shown and hidden as the character equips. The animated
// equip cross-fades the animator to `equipAnim`, shows the holder, waits `equipDelay`
// seconds and then hides the weapon object and marks the holder equipped.
#include <string>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class Animator;
class SceneObject;

class WeaponHolder : public ActionBehaviour {
 public:
  WeaponHolder() = default;

  Handle<SceneObject> holderObject;
  Handle<SceneObject> weaponObject;
  Handle<Animator> animator;  // the character's, found in the parents at start-up when unset
  std::string equipAnim = "Equip";
  float equipDelay = 0.5f;
  bool isEquiped = false;
  bool inEquip = false;  // an animated equip is under way

  Event<> onActiveHolder;
  Event<> onDisableHolder;
  Event<> onActiveWeapon;
  Event<> onDisableWeapon;

  // The animated equip; nothing when already equipped or equipping.
  virtual void EquipWeapon();
  virtual void SetActiveHolder(bool active);
  virtual void SetActiveWeapon(bool active);

  void Start() override;

 protected:
  Animator* FindAnimator();

 private:
  Routine EquipRoutine();
};

}  // namespace vigil
