/*
 * Keeps health between 0 and the maximum and turns reaching 0 into a single death. Hits, changes
 * and resets clamp the value, raise onChangeHealth and end in CheckHealth, which sets isDead and
 * reports the death. Recovery in Update raises no event.
 */
#include "platform/package/health_component.h"

#include <algorithm>

#include "platform/core/math.h"
#include "platform/core/time.h"

namespace vigil {

HealthComponent::HealthComponent() = default;

void HealthComponent::Start() {
  if (fillHealthOnStart) currentHealth = MaxHealth();
  currentHealthRecoveryDelay = 0.0f;
}

void HealthComponent::Update() {
  if (isDead || healthRecovery <= 0.0f || currentHealth >= MaxHealth()) return;
  const float dt = GetTime().DeltaTime();
  // The frame that uses up the delay still returns, so recovery starts on the next one.
  if (currentHealthRecoveryDelay > 0.0f) {
    currentHealthRecoveryDelay -= dt;
    return;
  }
  currentHealth = std::min(MaxHealth(), currentHealth + healthRecovery * dt);
}

void HealthComponent::ChangeHealth(int value) {
  currentHealth = std::clamp(currentHealth + static_cast<float>(value), 0.0f, MaxHealth());
  onChangeHealth.Invoke(currentHealth);
  CheckHealth();
}

void HealthComponent::ChangeMaxHealth(int value) {
  maxHealth = std::max(0, math::SaturatingAdd(maxHealth, value));
  if (currentHealth > MaxHealth()) currentHealth = MaxHealth();
  CheckHealth();
}

void HealthComponent::ResetHealth() { ResetHealth(MaxHealth()); }

void HealthComponent::ResetHealth(float health) {
  currentHealth = std::clamp(health, 0.0f, MaxHealth());
  // Only a positive value revives; resetting a dead character to 0 leaves it dead without a second
  // death.
  if (currentHealth > 0.0f) isDead = false;
  onChangeHealth.Invoke(currentHealth);
  CheckHealth();
}

void HealthComponent::TakeDamage(DamageInfo& damage) {
  if (isDead || currentHealth <= 0.0f) return;
  // A negative value heals, but never past the maximum.
  currentHealth = math::Clamp(currentHealth - static_cast<float>(damage.damageValue), 0.0f, MaxHealth());
  // Every accepted hit restarts the full wait.
  currentHealthRecoveryDelay = healthRecoveryDelay;
  onChangeHealth.Invoke(currentHealth);
  onReceiveDamage.Invoke(damage);
  CheckHealth();
}

void HealthComponent::CheckHealth() {
  if (currentHealth <= 0.0f && !isDead) {
    // Set before the callbacks, so a health change made inside them cannot report the death again.
    isDead = true;
    OnDeath();
    onDead.Invoke();
  }
}

void HealthComponent::OnDeath() {}

}  // namespace vigil
