#pragma once
// Private to the physics folder: Bullet's headers and the conversions between its types and
// ours. Only this folder's .cpp files include it; no public header does.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody.h"

namespace vigil::physics_detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// Per-axis factors of a constraint set (0 = frozen).
inline btVector3 LinearFactor(RigidbodyConstraints k) {
  using C = RigidbodyConstraints;
  return btVector3(HasConstraint(k, C::FreezePositionX) ? 0.0f : 1.0f,
                   HasConstraint(k, C::FreezePositionY) ? 0.0f : 1.0f,
                   HasConstraint(k, C::FreezePositionZ) ? 0.0f : 1.0f);
}
inline btVector3 AngularFactor(RigidbodyConstraints k) {
  using C = RigidbodyConstraints;
  return btVector3(HasConstraint(k, C::FreezeRotationX) ? 0.0f : 1.0f,
                   HasConstraint(k, C::FreezeRotationY) ? 0.0f : 1.0f,
                   HasConstraint(k, C::FreezeRotationZ) ? 0.0f : 1.0f);
}

struct Pose {
  Vec3 position{0.0f};
  Quat rotation = kQuatIdentity;
  bool operator==(const Pose& o) const { return position == o.position && rotation == o.rotation; }
};

inline btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
inline Pose FromBt(const btTransform& t) { return Pose{FromBt(t.getOrigin()), FromBt(t.getRotation())}; }
inline Pose ReadPose(const Transform& t) { return Pose{t.Position(), t.Rotation()}; }
// Writes a pose and returns what the transform now reads (parents and normalisation may
// round it), so the next comparison sees no move.
inline Pose WritePose(Transform& t, const Pose& p) {
  t.SetPosition(p.position);
  t.SetRotation(p.rotation);
  return ReadPose(t);
}
inline btTransform Translation(const Vec3& v) { return btTransform(btQuaternion::getIdentity(), ToBt(v)); }
// Whether a child's place on its body changed beyond the rounding of recomputing it.
inline bool Moved(const btTransform& a, const btTransform& b) {
  return (a.getOrigin() - b.getOrigin()).length2() > 1e-8f ||
         a.getRotation().angleShortestPath(b.getRotation()) > 1e-4f;
}

inline bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quat& q) { return math::IsFinite(q); }
inline bool Finite(const Pose& p) { return Finite(p.position) && Finite(p.rotation); }

}  // namespace vigil::physics_detail
