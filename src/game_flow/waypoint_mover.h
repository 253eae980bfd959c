#pragma once
// What the two waypoint movers share: the route, the speed, the target and the advance rule.
// Each frame a mover measures its distance to the target before it moves; within 1 m it
// advances to the next point, but never in two frames running (`distance_`), so a point
// closer than 1 m to the previous one is taken one frame later.
//
// A mover on an object with a Rigidbody (traffic) moves it in the physics step instead, by
// the fixed step: a kinematic body then reads exactly Speed as its velocity, where frames
// and steps of different lengths would make a car's speed jump from step to step (a car at
// 8 m/s could hit at 13 m/s and one at 11 m/s at 9).
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace vigil {

class Rigidbody;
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
  void Update() override;
  void FixedUpdate() override;

 protected:
  // One move of dt seconds: the mover's own turn and advance.
  virtual void Step(float dt) = 0;
  // Distance to the target before moving, then the straight move at Speed. False (after one
  // error line) when the route cannot be followed.
  bool MoveTowardsTarget(float dt, float& distanceBefore);
  void AdvanceRule(float distanceBefore);
  // targetWaypoint := waypoints[CurrentIndex], reporting a gap in the route.
  void PickTarget();

  virtual const char* TypeName() const = 0;

 private:
  Handle<Rigidbody> body_;
  bool reported_ = false;
};

}  // namespace vigil
