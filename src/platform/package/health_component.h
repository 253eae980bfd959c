#pragma once
// Health of anything that can be hurt: the player, enemies, props. The root of the
// character class chains (see character_motor.h for how the levels stack).
#include "platform/core/event.h"
#include "platform/package/action_behaviour.h"
#include "platform/package/damage_info.h"

namespace vigil {

class HealthComponent : public ActionBehaviour {
 public:
  HealthComponent();

  // Settings
  int maxHealth = 100;
  float currentHealth = 100.0f;
  bool fillHealthOnStart = true;
  float healthRecovery = 0.0f;       // per second, after the delay
  float healthRecoveryDelay = 0.0f;  // seconds after a hit before recovery starts

  // State
  bool isDead = false;
  float currentHealthRecoveryDelay = 0.0f;

  Event<const DamageInfo&> onReceiveDamage;
  Event<> onDead;
  Event<float> onChangeHealth;

  float MaxHealth() const { return static_cast<float>(maxHealth); }
  bool IsDead() const { return isDead; }

  // Adds `value` (negative hurts), clamped to 0..maxHealth; reaching 0 kills once.
  virtual void ChangeHealth(int value);
  // maxHealth := max(0, maxHealth + value); current health is kept within the new maximum.
  virtual void ChangeMaxHealth(int value);
  virtual void ResetHealth();
  virtual void ResetHealth(float health);
  // Applies a hit to the health. A dead character ignores hits.
  virtual void TakeDamage(DamageInfo& damage);

  void Start() override;
  void Update() override;

 protected:
  // Called once when health reaches 0.
  virtual void OnDeath();
  void CheckHealth();
};

}  // namespace vigil
