/*
 * Plans a path over the world's navmesh and follows it corner by corner. SetDestination fills
 * corners_, and Advance moves next_ past corners already reached, after planning as well as on
 * each update. While hasPath_ is true, next_ is a valid index into corners_, and the steering and
 * distance methods rely on that.
 */
#include "platform/navigation/nav_mesh_agent.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/navigation/navigation_world.h"

namespace vigil {
namespace {
float FlatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

void NavMeshAgent::Awake() { corners_.reserve(64); }

bool NavMeshAgent::SetDestination(const Vec3& target) {
  const NavigationWorld* nav = NavigationWorld::Of(GetEngine());
  const NavMesh* mesh = nav ? nav->Mesh() : nullptr;
  destination_ = target;
  // Counts attempts, including those that find no way.
  ++pathsPlanned_;
  if (!mesh) {
    ResetPath();
    return false;
  }
  status_ = mesh->FindPath(GetTransform().Position(), target, corners_);
  hasPath_ = status_ != NavPathStatus::NoPath && !corners_.empty();
  // Corner 0 is the start itself, so walking begins at 1 unless it is the only corner.
  next_ = corners_.size() > 1 ? 1 : 0;
  if (!hasPath_) corners_.clear();
  Advance();
  return hasPath_;
}

void NavMeshAgent::ResetPath() {
  corners_.clear();
  hasPath_ = false;
  status_ = NavPathStatus::NoPath;
  next_ = 0;
}

Vec3 NavMeshAgent::SteeringTarget() const {
  if (!hasPath_) return GetTransform().Position();
  return corners_[static_cast<std::size_t>(next_)];
}

float NavMeshAgent::RemainingDistance() const {
  if (!hasPath_) return 0.0f;
  float d = FlatDistance(GetTransform().Position(), corners_[static_cast<std::size_t>(next_)]);
  for (std::size_t i = static_cast<std::size_t>(next_) + 1; i < corners_.size(); ++i)
    d += FlatDistance(corners_[i - 1], corners_[i]);
  return d;
}

Vec3 NavMeshAgent::DesiredVelocity() const {
  if (!hasPath_ || isStopped || HasArrived()) return kVec3Zero;
  Vec3 to = SteeringTarget() - GetTransform().Position();
  to.y = 0.0f;
  return math::Normalize(to) * speed;
}

void NavMeshAgent::Advance() {
  if (!hasPath_) return;
  const Vec3 p = GetTransform().Position();
  // The last corner is never passed, which keeps next_ in range and leaves arrival to
  // stoppingDistance.
  const int last = static_cast<int>(corners_.size()) - 1;
  while (next_ < last && FlatDistance(p, corners_[static_cast<std::size_t>(next_)]) <= cornerReach) ++next_;
}

void NavMeshAgent::Update() {
  Advance();
  if (!updatePosition || !hasPath_ || isStopped) return;
  Transform& tr = GetTransform();
  const float dt = GetTime().DeltaTime();
  const Vec3 target = SteeringTarget();
  Vec3 to = target - tr.Position();
  const float dist = math::Magnitude(to);
  if (dist < 1e-5f || HasArrived()) return;
  // Capped at the distance left so the corner isn't overshot: 3.5 m/s over 0.02 s moves at most
  // 0.07 m.
  const float step = std::min(dist, speed * dt);
  tr.SetPosition(tr.Position() + to * (step / dist));
  to.y = 0.0f;
  // A nearly vertical move has no heading, so the rotation is kept.
  if (math::SqrMagnitude(to) > 1e-8f) tr.SetRotation(math::LookRotation(to));
  Advance();
}

}  // namespace vigil
