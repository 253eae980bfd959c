#pragma once
// What a landed hit feels like. HitFlash makes a character who takes a blow or a shot glow
// white for a moment; HitPause holds the game almost still for a few frames when the hero's
// own blow lands, so the impact reads. The pause never stacks: a blow during a pause or right
// after one is not paused again, and a game that is not running at full speed (a menu, a
// panel, a cutscene's stop) is left alone.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class HealthComponent;
class MeshRenderer;
class Scene;
struct DamageInfo;

class HitPause : public Component {
 public:
  float timeScale = 0.05f;        // the game's speed while paused
  float seconds = 4.0f / 60.0f;   // unscaled: four frames at 60 fps
  float cooldownSeconds = 0.15f;  // unscaled gap before the next pause may start

  bool Active() const { return active_; }
  // Frames of unscaled time the current (or last) pause has held the game.
  int FramesHeld() const { return framesHeld_; }
  int Pauses() const { return pauses_; }

  // Starts a pause; false when one runs, one just ended, or the game is not at full speed.
  bool Request();
  // The scene's pause, if it has one.
  static bool RequestIn(Scene& scene);

  void Update() override;
  void OnDisable() override;

 private:
  void End();
  bool active_ = false;
  float left_ = 0.0f;
  float cooldown_ = 0.0f;
  int framesHeld_ = 0;
  int pauses_ = 0;
  unsigned long long startFrame_ = 0;
};

class HitFlash : public Component {
 public:
  Vec3 color{1.0f, 0.92f, 0.8f};  // emissive at the flash's start
  float seconds = 0.12f;          // unscaled, so it shows through a hit pause

  bool Flashing() const { return left_ > 0.0f; }
  int Flashes() const { return flashes_; }

  void Start() override;
  void LateUpdate() override;

 private:
  void Hit(const DamageInfo& damage);
  void Apply(float amount);
  std::vector<Handle<MeshRenderer>> meshes_;
  std::vector<Vec3> base_;
  float left_ = 0.0f;
  bool lit_ = false;
  int flashes_ = 0;
};

}  // namespace vigil
