#pragma once
// A character's way across the navmesh: SetDestination plans a path (the only step that may
// allocate, and only when the path is longer than any before), and each frame the agent
// moves on to the next corner once its object has come near the current one. With
// updatePosition it walks the object itself at `speed`; a character with its own motor
// leaves that off and steers by DesiredVelocity.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/navigation/nav_mesh.h"

namespace vigil {

class NavMeshAgent : public Component {
 public:
  NavMeshAgent() = default;

  float speed = 3.5f;             // m/s when it walks the object itself
  float stoppingDistance = 0.5f;  // counts as arrived this close to the destination
  float cornerReach = 0.35f;      // a corner this close (horizontally) is passed
  bool updatePosition = true;
  bool isStopped = false;

  // Plans from the object's position; false when there is no navmesh or no way at all
  // (a partial way, ending as near as the mesh allows, still counts).
  bool SetDestination(const Vec3& target);
  void ResetPath();

  bool HasPath() const { return hasPath_; }
  NavPathStatus PathStatus() const { return status_; }
  const std::vector<Vec3>& Corners() const { return corners_; }
  int NextCornerIndex() const { return next_; }
  Vec3 Destination() const { return destination_; }
  // The corner being walked to (the object's position when there is no path).
  Vec3 SteeringTarget() const;
  // Horizontal length of the rest of the path; 0 without a path.
  float RemainingDistance() const;
  bool HasArrived() const { return hasPath_ && RemainingDistance() <= stoppingDistance; }
  // Flat unit direction toward the steering target times speed; zero when stopped or arrived.
  Vec3 DesiredVelocity() const;
  int PathsPlanned() const { return pathsPlanned_; }

  void Awake() override;
  void Update() override;

 private:
  void Advance();
  std::vector<Vec3> corners_;
  Vec3 destination_{0.0f};
  NavPathStatus status_ = NavPathStatus::NoPath;
  int next_ = 0;
  int pathsPlanned_ = 0;
  bool hasPath_ = false;
};

}  // namespace vigil
