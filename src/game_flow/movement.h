#pragma once
// A one-pass waypoint mover: walks or drives its object along the route, turning smoothly
// toward each point (pitch included), and switches itself off once the last point is
// reached, with the target already back on the first point.
#include "game_flow/waypoint_mover.h"

namespace vigil {

class Movement : public WaypointMover {
 public:
  static constexpr float kTurnRate = 0.5f;  // slerp factor per second of frame time

  Movement() = default;

  void TargetWaypoint() override;

 protected:
  void Step(float dt) override;
  const char* TypeName() const override { return "Movement"; }
};

}  // namespace vigil
