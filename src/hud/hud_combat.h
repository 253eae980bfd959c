#pragma once
// The HUD's share of a fight: the red edge pulse and the hurt sound when the hero takes a hit,
// the map (streets and buildings from above, the hero's place and heading, a red mark for each
// enemy left), and arrows at the screen's edge pointing to enemies out of view. Every widget is
// made once when the component starts (the map's picture once per level); a frame only moves
// and tints them, so the HUD allocates nothing while a level plays.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace vigil {

class AudioClip;
class AudioSource;
class CharacterCamera;
class GameController;
class HealthComponent;
class Image;
class RectTransform;
class SceneObject;
struct DamageInfo;
struct Texture;

namespace hud {
// Arrow pictures pointing every way: frame k points k * 360 / kArrowFrames degrees clockwise
// from up. White with a dark rim, so a tint colours the arrow and keeps the rim. Made once.
inline constexpr int kArrowFrames = 32;
inline constexpr int kArrowSide = 32;
const std::shared_ptr<const Texture>& ArrowAtlas();
// The frame whose arrow points closest to the screen direction (x right, y up).
int ArrowFrame(const Vec2& direction);
// Every enemy of a level (tagged "Enemy", with health), dead or alive.
void LevelEnemies(const SceneObject& level, std::vector<Handle<HealthComponent>>& out);
// The level the controller plays now, or null.
const SceneObject* ActiveLevel(const GameController* controller);
// An enemy still in the fight.
bool Alive(const HealthComponent* enemy);
}  // namespace hud

// A full-screen picture that is clear in the middle and red at the edges; its strength rises
// fast when the hero is hurt and fades in under a second.
class HurtPulse : public Component {
 public:
  Handle<SceneObject> player;
  Handle<AudioSource> sound;  // the scene's effects source (the sound switch mutes it)
  float riseSeconds = 0.06f;
  float fadeSeconds = 0.55f;

  float Alpha() const { return alpha_; }
  int Pulses() const { return pulses_; }
  int SoundsPlayed() const { return sounds_; }

  void Start() override;
  void Update() override;

 private:
  void Hurt(const DamageInfo& damage);
  Image* image_ = nullptr;
  std::shared_ptr<const AudioClip> hurtClip_;  // made at the start, not at the first hit
  float alpha_ = 0.0f;
  float peak_ = 0.0f;
  float age_ = 10.0f;  // unscaled seconds since the last hit
  int pulses_ = 0;
  int sounds_ = 0;
  bool subscribed_ = false;
};

// The map in the HUD's corner. North (+z) is up; the window follows the hero and stays inside
// the picture, so near the city's edge the hero's arrow leaves the centre. Enemies outside the
// window sit on its rim, so the marks always count the enemies left.
class HudMap : public Component {
 public:
  static constexpr int kMaxMarks = 24;
  Handle<GameController> controller;
  Handle<SceneObject> player;
  Handle<Image> map;  // the map's picture; its marks go on it (default: this object's image)
  Handle<Image> playerMark;
  float pixelsPerMetre = 2.0f;  // of the picture
  float viewMetres = 110.0f;    // across the window

  int Marks() const { return marks_; }
  int Buildings() const { return buildings_; }
  int Streets() const { return streets_; }
  // The hero's arrow on the map, in map units from its centre, and its frame.
  Vec2 PlayerMarkAt() const { return playerAt_; }
  int PlayerFrame() const { return playerFrame_; }
  // Where an enemy's mark is (for tests), by index among the shown marks.
  Vec2 MarkAt(int index) const;
  const Texture* Picture() const { return picture_.get(); }
  // The picture's texel under a world point.
  Vec2 TexelOf(const Vec3& world) const { return ToTexel(world); }

  void Start() override;
  void LateUpdate() override;

 private:
  void Build(const SceneObject& level);
  Vec2 ToTexel(const Vec3& world) const;
  Image* mapImage_ = nullptr;
  std::shared_ptr<Texture> picture_;
  std::shared_ptr<Texture> dot_;
  std::shared_ptr<const Texture> arrows_;
  std::vector<Handle<Image>> markImages_;
  std::vector<Handle<HealthComponent>> enemies_;
  const SceneObject* builtFor_ = nullptr;
  Vec2 worldMin_{0.0f};
  int marks_ = 0;
  int buildings_ = 0;
  int streets_ = 0;
  Vec2 playerAt_{0.0f};
  int playerFrame_ = 0;
};

// Arrows at the screen's edge for enemies out of the camera's view (behind it included).
class EnemyArrows : public Component {
 public:
  static constexpr int kMaxArrows = 16;
  Handle<GameController> controller;
  Handle<CharacterCamera> camera;
  float margin = 56.0f;      // canvas units from the screen's sides and bottom
  float topMargin = 110.0f;  // clear of the bars, the enemy count and the map

  float mergeDistance = 30.0f;  // canvas units: closer arrows are drawn as one

  // Arrows drawn, and the living enemies out of view (more than the arrows when some share one).
  int Shown() const { return shown_; }
  int OffScreen() const { return offScreen_; }
  // The shown arrows' places (canvas units from the screen's centre) and frames, for tests.
  Vec2 ArrowAt(int index) const;
  int FrameOf(int index) const;

  void Start() override;
  void LateUpdate() override;

 private:
  std::shared_ptr<const Texture> arrows_;
  std::vector<Handle<Image>> images_;
  std::vector<Handle<HealthComponent>> enemies_;
  const SceneObject* level_ = nullptr;
  int shown_ = 0;
  int offScreen_ = 0;
};

}  // namespace vigil
