#pragma once
// The character level shared by the player and AI characters: the animator, the ragdoll
// request event, and the ragdoll switch over the health level below it.
#include <type_traits>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/package/health_component.h"

namespace vigil {

class Animator;

// What the level adds, outside the template so it is compiled once.
class CharacterBaseCore {
 public:
  explicit CharacterBaseCore(HealthComponent& self) : self_(&self) {}
  virtual ~CharacterBaseCore() = default;
  CharacterBaseCore(const CharacterBaseCore&) = delete;
  CharacterBaseCore& operator=(const CharacterBaseCore&) = delete;

  // The animator on the character's object or its children, found at start-up.
  Handle<Animator> animator;
  bool ragdolled = false;
  // A hit or a fall asks the ragdoll component to take over the body.
  Event<const DamageInfo&> onActiveRagdoll;
  Event<> onResetRagdoll;
  // Hit reaction: a hit that hurt and asks for one plays the animator state "HitReaction"
  // (when the controller has it) and staggers the character for hitReactionTime seconds.
  float hitReactionTime = 0.4f;
  double hitReactionUntil = -1.0;
  int hitReactions = 0;

  Animator* GetAnimator() const { return animator.Get(); }
  HealthComponent& Health() const { return *self_; }

  virtual void Init();
  // Fires onActiveRagdoll (the ragdoll component listens).
  virtual void EnableRagdoll(const DamageInfo& damage);
  virtual void ResetRagdoll();
  virtual void HitReaction(const DamageInfo& damage);
  bool IsInHitReaction() const;

 protected:
  HealthComponent* self_;
};

template <class Base>
class CharacterBaseLevel : public Base, public CharacterBaseCore {
  static_assert(std::is_base_of_v<HealthComponent, Base>, "the character level sits on a health level");

 public:
  CharacterBaseLevel() : CharacterBaseCore(static_cast<HealthComponent&>(*this)) {}

  void Start() override {
    Base::Start();
    CharacterBaseCore::Init();
  }
  // Health first, then the ragdoll request of the hit.
  void TakeDamage(DamageInfo& damage) override {
    const float before = this->currentHealth;
    Base::TakeDamage(damage);
    if (damage.hitReaction && this->currentHealth < before && !this->isDead && !damage.activeRagdoll)
      HitReaction(damage);
    if (damage.activeRagdoll) EnableRagdoll(damage);
  }
};

using CharacterBase = CharacterBaseLevel<HealthComponent>;

}  // namespace vigil
