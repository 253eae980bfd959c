#pragma once
// Small components the scenes need that belong to no other kind: the HUD, a level's mood,
// the cutscene's camera moves and dialogue, and the panel that tells why a level did not load.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/math.h"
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

namespace content {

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

// The mission panel's key hint: one line naming the desktop controls, written from the
// player's own bindings when the level starts, so it says what the keys really do.
class ControlsHint : public Component {
 public:
  Handle<SceneObject> player;
  Handle<Text> text;
  void Start() override;
  // The hint for a player object (empty without one).
  static std::string For(const SceneObject& player);
};

// A level's look: time of day, sky, fog and sun. The renderer reads the active one.
class LevelMood : public Component {
 public:
  std::string timeOfDay = "day";
  Vec4 skyTop{0.35f, 0.55f, 0.85f, 1.0f};
  Vec4 skyHorizon{0.75f, 0.85f, 0.95f, 1.0f};
  Vec4 fogColor{0.75f, 0.85f, 0.95f, 1.0f};
  float fogStart = 60.0f;
  float fogEnd = 260.0f;
  Vec3 sunDirection{-0.4f, -1.0f, 0.3f};
  Vec4 sunColor{1.0f, 0.95f, 0.85f, 1.0f};
  float sunIntensity = 1.0f;
  Vec4 ambient{0.35f, 0.38f, 0.45f, 1.0f};
  Vec4 buildingTint{1.0f, 1.0f, 1.0f, 1.0f};

  void OnEnable() override;
};

// A camera move of a cutscene shot: from `from` to `to` over `seconds` of game time, looking
// at `lookAt`. It runs while the Animator on the same object is enabled (the sequencer
// "starts the animator"); without an Animator it runs as soon as the object is active.
class CameraDolly : public Component {
 public:
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  Vec3 lookAt{0.0f, 0.0f, 10.0f};
  float seconds = 5.0f;

  void OnEnable() override;
  void Update() override;

 private:
  void Place();
  float elapsed_ = 0.0f;
};

// Dialogue lines shown one after the other on a Text while the object is active.
class DialogueLines : public Component {
 public:
  Handle<Text> text;
  std::vector<std::string> lines;
  float secondsPerLine = 5.0f;

  void OnEnable() override;
  void Update() override;

 private:
  void Show(int index);
  float elapsed_ = 0.0f;
  int current_ = -1;
};

// Shows why the last scene could not be loaded (the message stays until one is shown).
class LoadErrorPanel : public Component {
 public:
  Handle<Text> text;
  void Start() override;
  void Close();
};

// The message of the last refused scene file; taken (and cleared) by the panel that shows it.
void SetLoadFailure(std::string message);
const std::string& LoadFailure();
std::string TakeLoadFailure();

}  // namespace content
}  // namespace vigil

namespace vigil::content {

// A picture slot that stays invisible until a picture has been set on its Image (the
// cross-promotion panel offline shows nothing at all).
class PictureReveal : public Component {
 public:
  void Update() override;
};

}  // namespace vigil::content

namespace vigil::content {

// Calls what the file binds when the player enters this object's trigger (a rope pickup
// collects, a walk zone starts its walkers).
class PlayerTrigger : public Component {
 public:
  Event<> onEnter;
  bool once = true;
  void OnTriggerEnter(Collider& other) override;

 private:
  bool fired_ = false;
};

// Applies the active level's mood to the main camera and the sun when the level starts.
void ApplyMood(const LevelMood& mood);

}  // namespace vigil::content

namespace vigil::content {

// A level that plays with a limited rope: the player's rope gets `amount` throws when the
// level starts.
class RopeLimit : public Component {
 public:
  Handle<axGrapplingRope> rope;
  std::int32_t amount = 5;
  void OnEnable() override;
};

}  // namespace vigil::content
