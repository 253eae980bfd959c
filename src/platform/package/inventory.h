#pragma once
// The character's inventory: items with an integer id, equip areas made of slots that hold
// at most one item each, and an open/close switch with its event.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

struct Item {
  int id = 0;
  std::string name;
};

struct EquipSlot {
  bool hasItem = false;
  Item item;
  void Clear() {
    hasItem = false;
    item = Item{};
  }
};

// An equip panel. Placing an item into a slot calls the pick-up callback with the area and
// that slot; whoever owns the callback may rearrange the area from inside it.
class EquipSlotArea : public ActionBehaviour {
 public:
  EquipSlotArea() = default;
  explicit EquipSlotArea(int slotCount) : equipSlots(static_cast<std::size_t>(slotCount)) {}

  std::vector<EquipSlot> equipSlots;
  std::function<void(EquipSlotArea&, EquipSlot&)> onPickUpItemCallBack;
  Event<int> onRemoveItem;  // slot index

  // False for a slot index out of range.
  bool AddItem(int slot, const Item& item);
  // Empties the slot; false when it was empty or out of range.
  bool RemoveItem(EquipSlot& slot);
  bool RemoveItem(int slot);
  int IndexOf(const EquipSlot& slot) const;
  int SlotCount() const { return static_cast<int>(equipSlots.size()); }
};

class Inventory : public ActionBehaviour {
 public:
  Inventory() = default;

  std::vector<EquipSlotArea*> areas;  // looked up among the children at start-up
  bool isOpen = false;
  Event<bool> onOpenCloseInventory;

  void SetOpen(bool open);
  void Start() override;
};

}  // namespace vigil
