#pragma once
// The add-on's weapon holder: can equip when it first becomes active, and can switch to the
// equipped or unequipped end state at once.
#include "platform/package/weapon_holder.h"

namespace vigil {

class axSimpleHolder : public WeaponHolder {
 public:
  axSimpleHolder() = default;

  bool equipOnStart = true;

  void Start() override {
    WeaponHolder::Start();
    if (equipOnStart) EquipWeapon();
  }
  virtual void EquipWeaponImmediatly() {
    SetActiveHolder(true);
    SetActiveWeapon(false);
    isEquiped = true;
  }
  virtual void UnequipWeaponImmediatly() {
    SetActiveHolder(false);
    SetActiveWeapon(true);
    isEquiped = false;
  }
};

}  // namespace vigil
