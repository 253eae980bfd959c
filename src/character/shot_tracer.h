#pragma once
// The streak a shot leaves: for `showTime` seconds after each shot of the firearm on this
// object, a thin line from the muzzle to what the shot hit (or to the end of its range).
#include "platform/core/math.h"
#include "platform/package/action_behaviour.h"

namespace vigil {

class LineRenderer;
class ShooterWeapon;

class ShotTracer : public ActionBehaviour {
 public:
  ShotTracer() = default;

  float showTime = 0.06f;
  float width = 0.03f;
  Vec4 color{1.0f, 0.9f, 0.5f, 1.0f};

  bool IsShowing() const { return timer_ > 0.0f; }

  void Start() override;
  void LateUpdate() override;

 private:
  ShooterWeapon* weapon_ = nullptr;
  LineRenderer* line_ = nullptr;
  int seenShots_ = 0;
  float timer_ = 0.0f;
};

}  // namespace vigil
