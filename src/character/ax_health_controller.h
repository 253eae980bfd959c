#pragma once
// The add-on's health level: makes changes of the maximum health observable.
#include "platform/core/event.h"
#include "platform/package/health_component.h"

namespace vigil {

class axHealthController : public HealthComponent {
 public:
  axHealthController() = default;

  // Fired after every change of the maximum, with the change (not the new maximum).
  Event<float> onChangeMaxHealth;

  void ChangeMaxHealth(int value) override {
    HealthComponent::ChangeMaxHealth(value);
    onChangeMaxHealth.Invoke(static_cast<float>(value));
  }
};

}  // namespace vigil
