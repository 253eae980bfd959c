#pragma once
// Drawing and hiding a character's weapons: they come out at once when the character
// starts to fight (an attack or block press, a swing under way) and go away again after
// `hideWeaponsTimer` seconds without fighting, or when forced. The shooter variant below
// adds firearms (aiming, shooting or reloading draws them).
//
// The shooter level is a mixin over the melee class so another layer can sit between them.
#include <type_traits>

#include "platform/core/event.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class MeleeInputCore;
class MeleeManager;
class ShooterInputCore;
class ShooterManager;

class DrawHideMeleeWeapons : public ActionBehaviour {
 public:
  DrawHideMeleeWeapons() = default;

  bool hideWeaponsAutomatically = true;
  float hideWeaponsTimer = 5.0f;
  bool drawOnStart = false;

  bool isWeaponsDrawn = true;  // becomes the start-up state in Start
  float idleTimer = 0.0f;      // seconds without fighting while drawn

  Event<> onDrawWeapons;
  Event<> onHideWeapons;

  // True when the character has a melee input component and it has a melee manager.
  virtual bool CanDrawWeapons();
  // The fight has started this frame: draw without waiting.
  virtual bool DrawWeaponsImmediateConditions();
  virtual void DrawWeapons();
  virtual void HideWeapons();
  // Puts the weapons away now, whatever the character is doing.
  virtual void ForceHideWeapons();

  MeleeInputCore* MeleeInput() const;
  MeleeManager* Manager() const;

  void Start() override;
  void Update() override;

 protected:
  // Shows or hides the weapon objects this level knows.
  virtual void ShowWeaponObjects(bool shown);
  virtual bool InCombat();
};

template <class Base>
class ShooterDrawHideLevel : public Base {
  static_assert(std::is_base_of_v<DrawHideMeleeWeapons, Base>, "the shooter level sits on the melee draw/hide");

 public:
  // Also true with a firearm in the shooter manager.
  bool CanDrawWeapons() override { return Base::CanDrawWeapons() || ShooterCanDraw(*this); }
  // Aiming, shooting or a reload press.
  virtual bool DrawShooterWeaponImmediateConditions() { return ShooterDrawNow(*this); }
  bool DrawWeaponsImmediateConditions() override {
    return Base::DrawWeaponsImmediateConditions() || DrawShooterWeaponImmediateConditions();
  }

 protected:
  void ShowWeaponObjects(bool shown) override {
    Base::ShowWeaponObjects(shown);
    ShowShooterWeapon(*this, shown);
  }
  bool InCombat() override { return Base::InCombat() || ShooterDrawNow(*this); }

 private:
  // Out of line so this header includes no shooter types.
  static bool ShooterCanDraw(const DrawHideMeleeWeapons& self);
  static bool ShooterDrawNow(const DrawHideMeleeWeapons& self);
  static void ShowShooterWeapon(const DrawHideMeleeWeapons& self, bool shown);
};

namespace draw_hide_detail {
bool ShooterCanDraw(const DrawHideMeleeWeapons& self);
bool ShooterDrawNow(const DrawHideMeleeWeapons& self);
void ShowShooterWeapon(const DrawHideMeleeWeapons& self, bool shown);
}  // namespace draw_hide_detail

template <class Base>
bool ShooterDrawHideLevel<Base>::ShooterCanDraw(const DrawHideMeleeWeapons& self) {
  return draw_hide_detail::ShooterCanDraw(self);
}
template <class Base>
bool ShooterDrawHideLevel<Base>::ShooterDrawNow(const DrawHideMeleeWeapons& self) {
  return draw_hide_detail::ShooterDrawNow(self);
}
template <class Base>
void ShooterDrawHideLevel<Base>::ShowShooterWeapon(const DrawHideMeleeWeapons& self, bool shown) {
  draw_hide_detail::ShowShooterWeapon(self, shown);
}

using DrawHideShooterWeapons = ShooterDrawHideLevel<DrawHideMeleeWeapons>;

}  // namespace vigil
