#pragma once
// The melee side of a character: starts light and strong attacks, plays their animator state,
// and while an attack's hit window is open tests the hit box (of the weapon in hand, or the
// character's own fists) every physics step. Each target is hit at most once per swing.
// Damage goes through the target's damage intake, so its rules (rolling, rope, death) apply.
#include <array>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/damage_info.h"
#include "platform/physics/layer_mask.h"

namespace vigil {

class HealthComponent;
class MeleeWeapon;

// One attack move: its animator state, its length and the hit window within it (seconds).
struct MeleeAttack {
  std::string animatorState;
  float duration = 0.6f;
  float hitStart = 0.2f;
  float hitEnd = 0.4f;
  bool strong = false;
};

class MeleeManager : public ActionBehaviour {
 public:
  MeleeManager();

  Handle<MeleeWeapon> rightWeapon;  // found among the children at start-up when unset
  Handle<MeleeWeapon> leftWeapon;
  // Bare hands, in the character's frame.
  int unarmedDamage = 10;
  Vec3 unarmedHitBoxCenter{0.0f, 1.1f, 0.8f};
  Vec3 unarmedHitBoxSize{0.8f, 0.8f, 1.2f};
  MeleeAttack weakAttack{"WeakAttack", 0.6f, 0.2f, 0.4f, false};
  MeleeAttack strongAttack{"StrongAttack", 1.0f, 0.45f, 0.65f, true};
  LayerMask hitLayers = kDefaultRaycastLayers;
  std::vector<std::string> ignoreTags;  // allies: no friendly blows
  // Soft lock-on: an attack turns the character to the nearest target within this reach and
  // this many degrees of its facing (0 range: off), so a blow slightly off or a step short
  // still lands.
  float softLockRange = 2.6f;
  float softLockAngle = 75.0f;
  Handle<HealthComponent> lockedTarget;  // the last attack's, if any

  bool isAttacking = false;
  bool hitWindowOpen = false;
  float attackTimer = 0.0f;
  int attacksStarted = 0;
  int hitsLanded = 0;

  Event<> onStartAttack;
  Event<> onFinishAttack;
  Event<const DamageInfo&> onDamageHit;  // after each blow that landed

  // False while another attack runs, or when the character is dead or knocked down.
  virtual bool StartAttack(bool strong);
  void StartWeakAttack() { StartAttack(false); }
  void StartStrongAttack() { StartAttack(true); }
  virtual void StopAttack();
  const MeleeAttack& CurrentAttack() const { return current_ ? *current_ : weakAttack; }
  MeleeWeapon* CurrentWeapon() const;
  // The live hit box in world space (centre, half extents, rotation).
  void HitBox(Vec3& center, Vec3& halfExtents, Quat& rotation) const;

  void Start() override;
  void FixedUpdate() override;

 private:
  void TestHits();
  void SoftLock();
  const MeleeAttack* current_ = nullptr;
  static constexpr int kMaxTargets = 8;
  std::array<Handle<HealthComponent>, kMaxTargets> struck_{};
  int struckCount_ = 0;
};

}  // namespace vigil
