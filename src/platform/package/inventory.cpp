/*
 * Fills and empties equip slots, reporting each change through the area's callback or event, and
 * switches the inventory open or closed.
 */
#include "platform/package/inventory.h"

#include "platform/core/scene_object.h"

namespace vigil {

int EquipSlotArea::IndexOf(const EquipSlot& slot) const {
  // Matches by address, so a copy of a slot, or a slot of another area, gives -1.
  for (std::size_t i = 0; i < equipSlots.size(); ++i)
    if (&equipSlots[i] == &slot) return static_cast<int>(i);
  return -1;
}

bool EquipSlotArea::AddItem(int slot, const Item& item) {
  if (slot < 0 || slot >= SlotCount()) return false;
  EquipSlot& s = equipSlots[static_cast<std::size_t>(slot)];
  // An occupied slot is overwritten without onRemoveItem. The item is stored first so the callback
  // sees it in place.
  s.item = item;
  s.hasItem = true;
  if (onPickUpItemCallBack) {
    // A copy: the callback may replace itself.
    auto callback = onPickUpItemCallBack;
    callback(*this, s);
  }
  return true;
}

bool EquipSlotArea::RemoveItem(EquipSlot& slot) {
  const int index = IndexOf(slot);
  if (index < 0 || !slot.hasItem) return false;
  slot.Clear();
  onRemoveItem.Invoke(index);
  return true;
}

bool EquipSlotArea::RemoveItem(int slot) {
  if (slot < 0 || slot >= SlotCount()) return false;
  return RemoveItem(equipSlots[static_cast<std::size_t>(slot)]);
}

void Inventory::Start() {
  // Areas assigned beforehand are kept.
  if (areas.empty()) GetSceneObject().GetComponentsInChildren(areas, true);
}

void Inventory::SetOpen(bool open) {
  if (isOpen == open) return;
  isOpen = open;
  onOpenCloseInventory.Invoke(open);
}

}  // namespace vigil
