#pragma once
// The in-level heads-up display.
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class GameController;
class HealthComponent;
class Image;
class MotorControllerCore;
class Text;
class CharacterInput;
class ShooterManager;
class axGrapplingRope;
class axScreenCrosshair;
class SceneObject;

// The in-level HUD: health and stamina bars, enemies left, coins. Texts are rewritten only
// when their number changes, so a steady frame formats nothing.
class HudDisplay : public Component {
 public:
  Handle<GameController> controller;
  Handle<SceneObject> player;
  Handle<Image> healthBar;
  Handle<Image> staminaBar;
  Handle<Text> enemiesText;
  Handle<Text> coinsText;

  void Start() override;
  void Update() override;

  bool ShowsGunCrosshair() const { return gunCrosshair_; }

 private:
  void UpdateGunCrosshair();
  Handle<HealthComponent> health_;
  MotorControllerCore* motor_ = nullptr;
  Handle<axScreenCrosshair> crosshair_;
  Handle<axGrapplingRope> rope_;
  Handle<ShooterManager> shooter_;
  Handle<CharacterInput> input_;
  bool gunCrosshair_ = false;
  int shownEnemies_ = -1;
  int shownCoins_ = -1;
};

}  // namespace vigil
