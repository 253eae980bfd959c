#pragma once
#include "character/ax_draw_hide_melee_weapons.h"
#include "platform/package/draw_hide_melee_weapons.h"

namespace vigil {

// The shooter draw/hide component the rope's shooter variant looks for; the package's rules.
class axDrawHideShooterWeapons : public ShooterDrawHideLevel<axDrawHideMeleeWeapons> {
 public:
  axDrawHideShooterWeapons() = default;
  bool CanDrawWeapons() override { return ShooterDrawHideLevel::CanDrawWeapons(); }
  bool DrawShooterWeaponImmediateConditions() override {
    return ShooterDrawHideLevel::DrawShooterWeaponImmediateConditions();
  }
};

}  // namespace vigil
