/*
 * Switches weapon objects on and off by polling the character's input and managers each frame.
 * Update asks the virtual conditions, then either draws at once or lets idleTimer run up to
 * HideWeapons. isWeaponsDrawn filters repeated calls, so the events fire only on a change of
 * state. The draw_hide_detail functions answer the same questions for a firearm and serve the
 * shooter template in the header.
 */
#include "platform/package/draw_hide_melee_weapons.h"

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/package/character_input.h"
#include "platform/package/melee_manager.h"
#include "platform/package/melee_weapon.h"
#include "platform/package/shooter_manager.h"
#include "platform/package/shooter_weapon.h"

namespace vigil {

MeleeInputCore* DrawHideMeleeWeapons::MeleeInput() const {
  // The cast also finds components of derived input classes; the first match wins.
  for (const auto& c : GetSceneObject().Components())
    if (auto* m = dynamic_cast<MeleeInputCore*>(c.get())) return m;
  return nullptr;
}

MeleeManager* DrawHideMeleeWeapons::Manager() const {
  MeleeInputCore* input = MeleeInput();
  return input ? input->GetMeleeManager() : nullptr;
}

bool DrawHideMeleeWeapons::CanDrawWeapons() { return Manager() != nullptr; }

bool DrawHideMeleeWeapons::DrawWeaponsImmediateConditions() {
  const MeleeInputCore* input = MeleeInput();
  if (!input) return false;
  const MeleeManager* m = Manager();
  return input->isAttacking || input->isBlocking || (m && m->isAttacking);
}

bool DrawHideMeleeWeapons::InCombat() { return DrawWeaponsImmediateConditions(); }

void DrawHideMeleeWeapons::ShowWeaponObjects(bool shown) {
  MeleeManager* m = Manager();
  if (!m) return;
  // A weapon component on the character's own object is skipped, since deactivating that object
  // would switch off the character too.
  for (MeleeWeapon* w : {m->rightWeapon.Get(), m->leftWeapon.Get()})
    if (w && &w->GetSceneObject() != &GetSceneObject()) w->GetSceneObject().SetActive(shown);
}

void DrawHideMeleeWeapons::DrawWeapons() {
  // Reset before the early return, so calling this on each frame of a fight keeps restarting the
  // hide countdown.
  idleTimer = 0.0f;
  if (isWeaponsDrawn) return;
  isWeaponsDrawn = true;
  ShowWeaponObjects(true);
  onDrawWeapons.Invoke();
}

void DrawHideMeleeWeapons::HideWeapons() {
  idleTimer = 0.0f;
  if (!isWeaponsDrawn) return;
  isWeaponsDrawn = false;
  ShowWeaponObjects(false);
  onHideWeapons.Invoke();
}

void DrawHideMeleeWeapons::ForceHideWeapons() {
  // A swing still under way would make the next Update draw again, so it is stopped before hiding.
  if (MeleeManager* m = Manager()) m->StopAttack();
  HideWeapons();
}

void DrawHideMeleeWeapons::Start() {
  isWeaponsDrawn = !drawOnStart;  // so the calls below do their work
  // With drawOnStart false the flag is now true, so HideWeapons hides the objects and fires its
  // event. With drawOnStart true but no manager the flag is false, and HideWeapons only clears the
  // timer.
  if (drawOnStart && CanDrawWeapons()) DrawWeapons();
  else HideWeapons();
}

void DrawHideMeleeWeapons::Update() {
  if (!CanDrawWeapons()) return;
  if (DrawWeaponsImmediateConditions()) {
    DrawWeapons();
    return;
  }
  if (!isWeaponsDrawn || !hideWeaponsAutomatically) return;
  // Being virtual, this lets a derived level hold drawn weapons out for reasons that would not
  // draw them.
  if (InCombat()) {
    idleTimer = 0.0f;
    return;
  }
  idleTimer += GetTime().DeltaTime();
  if (idleTimer >= hideWeaponsTimer) HideWeapons();
}

namespace draw_hide_detail {
namespace {
ShooterInputCore* ShooterInputOf(const DrawHideMeleeWeapons& self) {
  for (const auto& c : self.GetSceneObject().Components())
    if (auto* s = dynamic_cast<ShooterInputCore*>(c.get())) return s;
  return nullptr;
}
ShooterManager* ShooterManagerOf(const DrawHideMeleeWeapons& self) {
  ShooterInputCore* input = ShooterInputOf(self);
  // A shooter input's answer is final, even when null; the object's own component is used only
  // without such an input.
  if (input) return input->GetShooterManager();
  return self.GetSceneObject().GetComponent<ShooterManager>();
}
}  // namespace

bool ShooterCanDraw(const DrawHideMeleeWeapons& self) {
  const ShooterManager* m = ShooterManagerOf(self);
  return m && m->rWeapon;
}

bool ShooterDrawNow(const DrawHideMeleeWeapons& self) {
  const ShooterInputCore* input = ShooterInputOf(self);
  if (!input || !ShooterCanDraw(self)) return false;
  // Aim counts while held, reload only on the press; useInput set to false mutes either.
  const bool wantsAim = input->aimInput.useInput && input->aimInput.GetButton();
  const bool wantsReload = input->reloadInput.useInput && input->reloadInput.GetButtonDown();
  return input->isAiming || input->isShooting || wantsAim || wantsReload;
}

void ShowShooterWeapon(const DrawHideMeleeWeapons& self, bool shown) {
  const ShooterManager* m = ShooterManagerOf(self);
  ShooterWeapon* w = m ? m->rWeapon.Get() : nullptr;
  if (w && &w->GetSceneObject() != &self.GetSceneObject()) w->GetSceneObject().SetActive(shown);
}
}  // namespace draw_hide_detail

}  // namespace vigil
