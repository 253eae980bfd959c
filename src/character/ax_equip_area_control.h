#pragma once
// Keeps an item in one slot of an equip area only: placing it into a slot takes it out of
// every other slot of the same area.
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/inventory.h"

namespace vigil {

class axEquipAreaControl : public ActionBehaviour {
 public:
  axEquipAreaControl() = default;

  Handle<EquipSlotArea> area;

  void Start() override;
  virtual void OnOpen(bool value);
  virtual void OnPickUpItemCallBack(EquipSlotArea& area, EquipSlot& slot);
  void OnDestroy() override;

 private:
  Handle<Inventory> inventory_;
  int openListener_ = 0;
};

}  // namespace vigil
