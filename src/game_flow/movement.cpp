#include "game_flow/movement.h"

#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"

namespace vigil {

void Movement::Step(float dt) {
  float d = 0.0f;
  if (!MoveTowardsTarget(dt, d)) return;
  Transform& self = GetTransform();
  const Vec3 toTarget = targetWaypoint->GetTransform().Position() - self.Position();
  // Standing on the point there is no direction to turn to: keep the heading.
  if (math::SqrMagnitude(toTarget) > 0.0f)
    self.SetRotation(math::Slerp(self.Rotation(), math::LookRotation(toTarget), dt * kTurnRate));
  AdvanceRule(d);
}

void Movement::TargetWaypoint() {
  if (CurrentIndex > lastIndex) {
    CurrentIndex = 0;
    SetEnabled(false);
  }
  PickTarget();
}

}  // namespace vigil
