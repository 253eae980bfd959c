#pragma once
// What the two waypoint movers share: the route, the speed, the target and the advance rule.
// Each frame a mover measures its distance to the target before it moves; within 1 m it
// advances to the next point, but never in two frames running (`distance_`), so a point
// closer than 1 m to the previous one is taken one frame later.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class SceneObject;

class WaypointMover : public Component {
 public:
  static constexpr float kReachDistance = 1.0f;

  std::vector<Handle<SceneObject>> waypoints;
  float Speed = 0.0f;
  Handle<SceneObject> targetWaypoint;
  std::int32_t CurrentIndex = 0;
  std::int32_t lastIndex = 0;
  bool distance_ = false;

  // Moves on after CurrentIndex was raised; what happens past the last point is the mover's.
  virtual void TargetWaypoint() = 0;

  void Start() override;

 protected:
  // Distance to the target before moving, then the straight move at Speed. False (after one
  // error line) when the route cannot be followed.
  bool MoveTowardsTarget(float& distanceBefore);
  void AdvanceRule(float distanceBefore);
  // targetWaypoint := waypoints[CurrentIndex], reporting a gap in the route.
  void PickTarget();

  virtual const char* TypeName() const = 0;

 private:
  bool reported_ = false;
};

}  // namespace vigil
