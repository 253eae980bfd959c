#pragma once
// A looping waypoint mover for traffic and walkers: faces each point at once, stays upright
// (heading only) and goes round the route for ever.
#include "game_flow/waypoint_mover.h"

namespace vigil {

class WayPoints : public WaypointMover {
 public:
  WayPoints() = default;

  void TargetWaypoint() override;

 protected:
  void Step(float dt) override;
  const char* TypeName() const override { return "WayPoints"; }
};

}  // namespace vigil
