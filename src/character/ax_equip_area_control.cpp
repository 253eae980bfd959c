/*
 * Listens for items placed in an equip area and clears the same item from its other slots. Start
 * hooks up the callbacks and OnDestroy releases them.
 */
#include "character/ax_equip_area_control.h"

#include <array>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

void axEquipAreaControl::Start() {
  if (EquipSlotArea* a = area.Get()) {
    a->onPickUpItemCallBack = [this](EquipSlotArea& where, EquipSlot& slot) { OnPickUpItemCallBack(where, slot); };
  }
  // Climbs from this object towards the root and stops at the nearest inventory; there may be
  // none.
  for (Transform* t = &GetTransform(); t && !inventory_; t = t->Parent())
    inventory_ = t->GetSceneObject().GetComponent<Inventory>();
  if (Inventory* inv = inventory_.Get())
    openListener_ = inv->onOpenCloseInventory.AddListener([this](bool v) { OnOpen(v); });
}

void axEquipAreaControl::OnDestroy() {
  if (Inventory* inv = inventory_.Get()) inv->onOpenCloseInventory.RemoveListener(openListener_);
  // The area may outlive this control; it must not call into a destroyed one.
  if (EquipSlotArea* a = area.Get()) a->onPickUpItemCallBack = nullptr;
}

void axEquipAreaControl::OnOpen(bool /*value*/) {}

void axEquipAreaControl::OnPickUpItemCallBack(EquipSlotArea& where, EquipSlot& slot) {
  if (!slot.hasItem) return;
  const int id = slot.item.id;
  // Collect first, then remove, in list order.
  std::vector<int> same;
  for (std::size_t i = 0; i < where.equipSlots.size(); ++i) {
    const EquipSlot& other = where.equipSlots[i];
    // Slots are told apart by address, since the ids match. If item 7 lands in slot 2 while slots
    // 0 and 4 hold it, same becomes {0, 4} and slot 2 keeps it.
    if (&other != &slot && other.hasItem && other.item.id == id) same.push_back(static_cast<int>(i));
  }
  for (int index : same) where.RemoveItem(index);
}

}  // namespace vigil
