#pragma once
#include "platform/package/draw_hide_melee_weapons.h"

namespace vigil {

// The melee draw/hide component the rope's melee variant looks for; the package's rules.
class axDrawHideMeleeWeapons : public DrawHideMeleeWeapons {
 public:
  axDrawHideMeleeWeapons() = default;
  bool CanDrawWeapons() override { return DrawHideMeleeWeapons::CanDrawWeapons(); }
  bool DrawWeaponsImmediateConditions() override { return DrawHideMeleeWeapons::DrawWeaponsImmediateConditions(); }
};

}  // namespace vigil
