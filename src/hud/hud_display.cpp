#include "hud/hud_display.h"

#include <algorithm>
#include <string>

#include "game_flow/game_controller.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/package/character_input.h"
#include "platform/package/character_motor.h"
#include "platform/package/health_component.h"
#include "platform/package/shooter_manager.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/graphic.h"
#include "traversal/rope/ax_grappling_rope.h"
#include "traversal/rope/ax_screen_crosshair.h"

namespace vigil {

void HudDisplay::Start() {
  if (SceneObject* p = player.Get()) {
    health_ = p->GetComponent<HealthComponent>();
    motor_ = p->GetComponent<MotorControllerCore>();
    input_ = p->GetComponent<CharacterInput>();
    shooter_ = p->GetComponent<ShooterManager>();
    rope_ = p->GetComponent<axGrapplingRope>();
  }
  crosshair_ = GetScene().FindObjectOfType<axScreenCrosshair>(true);  // the HUD shows after the instruction
}

// The rope's crosshair serves the gun too: shown while the hero aims it, white when the view
// is on something within the gun's range.
void HudDisplay::UpdateGunCrosshair() {
  axScreenCrosshair* cross = crosshair_.Get();
  if (!cross) return;
  CharacterInput* input = input_.Get();
  const auto* aim = dynamic_cast<const ShooterInputCore*>(input);
  const bool ropeAiming = rope_ && rope_->isAiming;
  if (aim && aim->isAiming && !ropeAiming) {
    if (!gunCrosshair_) {
      if (cross->isAimActive) return;  // still the rope's
      if (!cross->characterCamera) cross->Init(motor_);
      cross->SetActiveAim(true);
      gunCrosshair_ = true;
    }
    bool onSomething = false;
    if (ShooterManager* m = shooter_.Get()) m->AimPoint(input->MainCamera(), onSomething);
    cross->SetAimToCenter(onSomething);
  } else if (gunCrosshair_) {
    gunCrosshair_ = false;
    if (!ropeAiming) cross->SetActiveAim(false);  // the rope takes it over as it is
  }
}

void HudDisplay::Update() {
  if (HealthComponent* h = health_.Get()) {
    if (Image* bar = healthBar.Get()) bar->SetFillAmount(h->MaxHealth() > 0 ? h->currentHealth / h->MaxHealth() : 0.0f);
  }
  if (motor_ && health_) {
    if (Image* bar = staminaBar.Get())
      bar->SetFillAmount(motor_->maxStamina > 0 ? motor_->currentStamina / motor_->maxStamina : 0.0f);
  }
  if (GameController* gc = controller.Get()) {
    const int left = std::max(0, gc->deadno);
    if (left != shownEnemies_) {
      shownEnemies_ = left;
      if (Text* t = enemiesText.Get()) t->SetText("Enemies left: " + std::to_string(left));
    }
  }
  UpdateGunCrosshair();
  if (Text* t = coinsText.Get()) {
    const StoredSettings* s = GetEngine().GetSystem<StoredSettings>();
    const int coins = s ? s->GetInt(kKeyPrice) : 0;
    if (coins != shownCoins_) {
      shownCoins_ = coins;
      t->SetText(std::to_string(coins));
    }
  }
}

}  // namespace vigil
