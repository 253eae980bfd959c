#include "game_flow/way_points.h"

#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace vigil {

void WayPoints::Step(float dt) {
  float d = 0.0f;
  if (!MoveTowardsTarget(dt, d)) return;
  Transform& self = GetTransform();
  const Vec3 goal = targetWaypoint->GetTransform().Position();
  // Face the point, then keep only the heading so a point up a slope never tips the car.
  if (math::SqrMagnitude(goal - self.Position()) > 0.0f) self.LookAt(goal);
  self.SetEulerAngles(Vec3(0.0f, self.EulerAngles().y, 0.0f));
  AdvanceRule(d);
}

void WayPoints::TargetWaypoint() {
  if (CurrentIndex > lastIndex) CurrentIndex = 0;
  PickTarget();
}

}  // namespace vigil
