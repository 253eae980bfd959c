#pragma once
// A health bar over an enemy's head once he is hurt: a dark back and a red fill that shrinks
// from the right, turned to face the camera. Hidden while he is unhurt and once he is dead.
#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class HealthComponent;
class SceneObject;

class EnemyHealthBar : public Component {
 public:
  static constexpr float kWidth = 0.8f;
  static constexpr float kHeight = 2.15f;  // above the feet

  // Shown, and the share of health the fill shows (for the dump and tests).
  bool Shown() const;
  float Fill() const { return fill_; }

  void Start() override;
  void LateUpdate() override;

 private:
  Handle<Component> health_;
  HealthComponent* h_ = nullptr;
  Handle<SceneObject> bar_;
  Handle<SceneObject> fillPart_;
  float fill_ = 1.0f;
};

}  // namespace vigil
