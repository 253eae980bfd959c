/*
 * Moves an object along a route of scene objects. Start looks up the body and picks the first
 * target; after that Update or FixedUpdate, depending on the body, calls the mover's Step, which
 * builds on MoveTowardsTarget and AdvanceRule.
 */
#include "game_flow/waypoint_mover.h"

#include <string>

#include "game_flow/scene_reference.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

void WaypointMover::Start() {
  body_ = GetSceneObject().GetComponent<Rigidbody>();
  // An empty route gives -1, so PickTarget rejects even index 0.
  lastIndex = static_cast<std::int32_t>(waypoints.size()) - 1;
  PickTarget();
}

void WaypointMover::PickTarget() {
  if (CurrentIndex < 0 || CurrentIndex > lastIndex) {
    targetWaypoint.Reset();
    // The flag is shared with MoveTowardsTarget, so a mover logs one route error in its life.
    if (!reported_) {
      reported_ = true;
      Log::Error("NullReferenceException: " + std::string(TypeName()) + " on " + GetSceneObject().Name() +
                 ": no waypoint " + std::to_string(CurrentIndex) + " (route of " + std::to_string(waypoints.size()) +
                 ")");
    }
    return;
  }
  targetWaypoint = waypoints[static_cast<std::size_t>(CurrentIndex)];
}

void WaypointMover::Update() {
  if (!body_) Step(GetTime().DeltaTime());
}

void WaypointMover::FixedUpdate() {
  if (body_) Step(GetTime().FixedDeltaTime());
}

bool WaypointMover::MoveTowardsTarget(float dt, float& distanceBefore) {
  SceneObject* target = targetWaypoint.Get();
  if (!target) {
    // A point removed from the scene, or a route that never had one: stand still.
    if (!reported_) {
      reported_ = true;
      ReportFieldNotSet(TypeName(), "targetWaypoint");
    }
    return false;
  }
  Transform& self = GetTransform();
  const Vec3 goal = target->GetTransform().Position();
  const Vec3 here = self.Position();
  distanceBefore = math::Distance(goal, here);
  self.SetPosition(math::MoveTowards(here, goal, Speed * dt));
  return true;
}

void WaypointMover::AdvanceRule(float distanceBefore) {
  // With the next point 0.5 m away, this frame advances and sets the flag, the next only clears
  // it, and the third can advance again.
  if (distanceBefore <= kReachDistance && !distance_) {
    CurrentIndex += 1;
    TargetWaypoint();
    distance_ = true;
  } else {
    distance_ = false;
  }
}

}  // namespace vigil
