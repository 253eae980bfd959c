// Scene queries: rays, shape casts, overlaps and checks. Rays against boxes, spheres and
// capsules use the exact primitives (physics_query_walks.h); what the character controller
// asks is in physics_controller_queries.cpp.
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_query_walks.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/ray_primitives.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
// The hit keeps a handle rather than a pointer, so the collider is looked up at each call and the
// result is null when the handle yields none.
Transform* RaycastHit::GetTransform() const {
  Collider* c = collider.Get();
  return c ? &c->GetTransform() : nullptr;
}

Transform* Collision::GetTransform() const { return collider ? &collider->GetTransform() : nullptr; }

namespace physics_detail {

void Impl::AddScratchHit(ColliderRecord* c, float distance, const Vec3& point, const Vec3& normal) {
  for (ScratchHit& h : hits)
    if (h.collider == c) {
      if (distance < h.distance) h = ScratchHit{c, distance, point, normal};
      return;
    }
  hits.push_back(ScratchHit{c, distance, point, normal});
}

// Turns the internal record into handles for the caller. A collider without a body gets an empty
// rigidbody handle.
void Impl::FillHit(RaycastHit& hit, const ScratchHit& s) {
  hit.point = s.point;
  hit.normal = s.normal;
  hit.distance = s.distance;
  hit.collider = s.collider->handle;
  hit.rigidbody = s.collider->body ? s.collider->body->handle : Handle<Rigidbody>();
}

// Hands the scratch hits to the caller and empties the list, so it works once per RayAll or
// SweepAll. Returns how many were written, not how many were found.
int Impl::CopyHits(std::span<RaycastHit> results) {
  // Sorting comes before cutting, so a short span gets the nearest hits: distances 7, 2 and 5 with
  // room for two give 2 and 5.
  std::sort(hits.begin(), hits.end(), [](const ScratchHit& a, const ScratchHit& b) { return a.distance < b.distance; });
  const std::size_t n = std::min(hits.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) FillHit(results[i], hits[i]);
  hits.clear();
  return static_cast<int>(n);
}

// Expects a unit `dir` and a positive, capped distance, as OpenCast leaves them. `out` may be null
// for a plain yes or no and is untouched on a miss.
bool Impl::RayClosest(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
                      const QueryIgnore& ignore, RaycastHit* out) {
  // Pending changes have to reach the world first, or the ray would test the old state.
  Flush();
  RayCallback cb(*this, mask, triggers, false, maxDistance);
  cb.filter.ignore = ignore;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + dir * maxDistance);
  RayTest(broadphase, cb.from, cb.to, cb);
  if (!cb.best) return false;
  if (out) {
    FillHit(*out, ScratchHit{cb.best, cb.bestFraction * maxDistance, FromBt(cb.from.lerp(cb.to, cb.bestFraction)),
                             FromBt(cb.bestNormal)});
  }
  return true;
}

// Leaves its hits unsorted in the shared `hits` list and returns their number. CopyHits has to
// follow before another query reuses the list.
int Impl::RayAll(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
                 const QueryIgnore& ignore) {
  Flush();
  hits.clear();
  RayCallback cb(*this, mask, triggers, true, maxDistance);
  cb.filter.ignore = ignore;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + dir * maxDistance);
  RayTest(broadphase, cb.from, cb.to, cb);
  return static_cast<int>(hits.size());
}

// Calls fn for each wanted collider that touches the shape, until fn returns false. The broadphase
// box narrows the field, then a contact test decides. It relies on the shared candidates,
// queryObject and childHits, so fn must not start another query, and the caller must have flushed.
template <class Fn>
void Impl::ForEachOverlap(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
                          const QueryIgnore& ignore, Fn&& fn) {
  btVector3 mn, mx;
  shape.getAabb(pose, mn, mx);
  candidates.clear();
  CandidateCollector collect(candidates);
  broadphase.aabbTest(mn, mx, collect);
  // Bullet wants a mutable pointer here. queryObject holds on to it afterwards, so a shape has to
  // be set anew before each use.
  queryObject.setCollisionShape(const_cast<btConvexShape*>(&shape));
  queryObject.setWorldTransform(pose);
  for (btCollisionObject* obj : candidates) {
    const ObjectInfo* info = InfoOf(obj);
    if (!info) continue;
    auto accept = [&](const ColliderRecord& c) { return Accept(c, mask, triggers); };
    // Spares the costly contact test for objects on which no collider is wanted.
    if (!AnyWanted(*info, ignore, accept)) continue;
    if (info->kind == ObjKind::Body) {
      const auto& solids = info->body->solids;
      // Cleared for each body, or touches found on the previous one would carry over.
      childHits.assign(solids.size(), 0);
      ContactCollector cc(&queryObject, obj, &childHits);
      world.contactPairTest(&queryObject, obj, cc);
      if (!cc.any) continue;
      // The index Bullet reports is not relied on for such a body, so the touch is booked to its
      // first collider.
      if (info->body->direct) childHits[0] = 1;
      for (std::size_t i = 0; i < solids.size(); ++i) {
        // The body passed because at least one collider is wanted; the others must be sifted out
        // here. If two are touched and the mask admits only the second, only the second is
        // reported.
        if (!childHits[i] || !accept(*solids[i]) || Ignores(ignore, *solids[i])) continue;
        if (!fn(solids[i])) return;
      }
    } else {
      // Any other object stands for one collider, so a touch is enough and no child flags are
      // needed.
      ContactCollector cc(&queryObject, obj, nullptr);
      world.contactPairTest(&queryObject, obj, cc);
      if (cc.any && !fn(info->collider)) return;
    }
  }
}

// Fills `results` in the order the broadphase delivers, with no sorting. When more colliders
// overlap than fit, which ones are left out is not defined by distance.
int Impl::Overlap(const btConvexShape& shape, const btTransform& pose, std::span<Handle<Collider>> results,
                  LayerMask mask, bool triggers, const QueryIgnore& ignore) {
  Flush();
  std::size_t n = 0;
  // Must come before the walk, because the lambda writes an entry first and checks for room
  // afterwards.
  if (results.empty()) return 0;
  ForEachOverlap(shape, pose, mask, triggers, ignore, [&](ColliderRecord* c) {
    results[n++] = c->handle;
    return n < results.size();
  });
  return static_cast<int>(n);
}

// Stops at the first collider found, which makes it cheaper than Overlap when only the answer
// matters.
bool Impl::Check(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
                 const QueryIgnore& ignore) {
  Flush();
  bool found = false;
  ForEachOverlap(shape, pose, mask, triggers, ignore, [&](ColliderRecord*) {
    found = true;
    return false;
  });
  return found;
}

bool Impl::Sweep(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
                 float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore, RaycastHit* out) {
  Flush();
  const btTransform from(orientation, ToBt(origin));
  const btTransform to(orientation, ToBt(origin + dir * maxDistance));
  // Colliders the shape starts inside are not hits of a closest cast.
  startOverlaps.clear();
  ForEachOverlap(shape, from, mask, triggers, ignore, [&](ColliderRecord* c) {
    startOverlaps.push_back(c);
    return true;
  });
  SweepCallback cb(*this, mask, triggers, false, maxDistance, ToBt(dir));
  cb.filter.ignore = ignore;
  cb.skip = startOverlaps;
  ConvexSweep(world, broadphase, shape, from, to, cb);
  if (!cb.best) return false;
  if (out)
    FillHit(*out, ScratchHit{cb.best, cb.bestFraction * maxDistance, FromBt(cb.bestPoint), FromBt(cb.bestNormal)});
  return true;
}

int Impl::SweepAll(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
                   float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore) {
  Flush();
  hits.clear();
  const btTransform from(orientation, ToBt(origin));
  const btTransform to(orientation, ToBt(origin + dir * maxDistance));
  startOverlaps.clear();
  ForEachOverlap(shape, from, mask, triggers, ignore, [&](ColliderRecord* c) {
    startOverlaps.push_back(c);
    return true;
  });
  for (ColliderRecord* c : startOverlaps) AddScratchHit(c, 0.0f, origin, -dir);
  SweepCallback cb(*this, mask, triggers, true, maxDistance, ToBt(dir));
  cb.filter.ignore = ignore;
  cb.skip = startOverlaps;
  ConvexSweep(world, broadphase, shape, from, to, cb);
  return static_cast<int>(hits.size());
}

}  // namespace physics_detail

using physics_detail::FromBt;
using physics_detail::Impl;
using physics_detail::ToBt;

namespace {

// The opening every ray and cast shares: a usable direction (made unit), a length capped to
// what "unlimited" means, finite points and a positive size. Anything else finds nothing.
struct Cast {
  // A unit vector once OpenCast has returned true.
  Vec3 dir{0.0f};
  float length = 0.0f;
};
bool OpenCast(const Vec3& direction, float maxDistance, std::initializer_list<Vec3> points, float size, Cast& cast) {
  // Written as !(size > 0) so that NaN fails as well. Queries without a size to check pass 1.
  if (!physics_detail::Finite(direction) || std::isnan(maxDistance) || !(size > 0.0f)) return false;
  for (const Vec3& p : points)
    if (!physics_detail::Finite(p)) return false;
  cast.dir = math::Normalize(direction);
  // An infinite distance is allowed and becomes kMaxQueryDistance, which keeps the end point
  // finite. Zero and negative values pass through and fail in the return below.
  cast.length = std::min(maxDistance, physics_detail::kMaxQueryDistance);
  return cast.dir != kVec3Zero && cast.length > 0.0f;
}

// Bullet's capsule stands along its local Y axis around its centre, so up is turned onto the axis
// and the origin put halfway. Points (0, 0, 0) and (0, 2, 0) give the centre (0, 1, 0).
btTransform CapsulePose(const Vec3& p1, const Vec3& p2) {
  const Vec3 axis = p2 - p1;
  const Quat q = math::FromToRotation(kVec3Up, axis);
  return btTransform(ToBt(q), ToBt((p1 + p2) * 0.5f));
}

// Negative extents are mirrored and tiny ones raised to kMinExtent, so a flat box still has
// volume.
btBoxShape QueryBox(const Vec3& halfExtents) {
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  // Caps the margin without raising it, so a smaller one that Bullet chose for a thin box remains.
  // The outer size stays the same.
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
  return shape;
}

}  // namespace

// `hit` is left untouched when the input is unusable or nothing is hit, so read it only after a
// true result.
bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return false;
  return impl_->RayClosest(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore, &hit);
}

// Same search as above; the null pointer skips filling in a hit.
bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return false;
  return impl_->RayClosest(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore, nullptr);
}

// The ray gathers everything first and CopyHits then keeps the nearest that fit, so a short span
// does not make the search cheaper.
int PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results,
                             float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                             const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return 0;
  impl_->RayAll(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 LayerMask layerMask, QueryTriggerInteraction triggers,
                                                 const QueryIgnore& ignore) {
  std::vector<RaycastHit> out;
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return out;
  const int n = impl_->RayAll(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore);
  // CopyHits writes only as many hits as there is room for, so the vector must have its full size
  // first.
  out.resize(static_cast<std::size_t>(n));
  impl_->CopyHits(out);
  return out;
}

// The distance is how far the sphere's centre travels, not how far away the hit point is. A sphere
// of radius 1 starting 5 m from a wall and heading straight at it reports 4.
bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                              float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                              const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, radius, c)) return false;
  btSphereShape shape(radius);
  return impl_->Sweep(shape, btQuaternion::getIdentity(), origin, c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

// Colliders the sphere starts inside come first, at distance 0, whereas SphereCast leaves them
// out.
int PhysicsWorld::SphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> results,
                                float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                                const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, radius, c)) return 0;
  btSphereShape shape(radius);
  impl_->SweepAll(shape, btQuaternion::getIdentity(), origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers),
                  ignore);
  return impl_->CopyHits(results);
}

bool PhysicsWorld::BoxCast(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, RaycastHit& hit,
                           const Quat& orientation, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  // The half extents go in with the points purely for the finite check. They need no size check,
  // since QueryBox lifts zero and negative values.
  if (!OpenCast(direction, maxDistance, {center, halfExtents}, 1.0f, c) || !physics_detail::Finite(orientation))
    return false;
  btBoxShape shape = QueryBox(halfExtents);
  // Normalized because Bullet expects a unit quaternion for a rotation.
  return impl_->Sweep(shape, ToBt(math::Normalize(orientation)), center, c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

// Uses the input checks of BoxCast, then gathers all hits, start overlaps included, and copies the
// nearest that fit.
int PhysicsWorld::BoxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                             std::span<RaycastHit> results, const Quat& orientation, float maxDistance,
                             LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {center, halfExtents}, 1.0f, c) || !physics_detail::Finite(orientation))
    return 0;
  btBoxShape shape = QueryBox(halfExtents);
  impl_->SweepAll(shape, ToBt(math::Normalize(orientation)), center, c.dir, c.length, layerMask,
                  impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

bool PhysicsWorld::CapsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                               RaycastHit& hit, float maxDistance, LayerMask layerMask,
                               QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {point1, point2}, radius, c)) return false;
  // The points are the centres of the round ends, so their distance is the cylinder's length.
  // Points 2 m apart with radius 0.5 make a capsule 3 m long.
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  const btTransform pose = CapsulePose(point1, point2);
  // Sweep takes rotation and origin separately; the origin is the midpoint, and the distance is
  // measured by its travel.
  return impl_->Sweep(shape, pose.getRotation(), FromBt(pose.getOrigin()), c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

// Builds the shape and pose as CapsuleCast does, with the list handling of the other cast-all
// queries.
int PhysicsWorld::CapsuleCastAll(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                                 std::span<RaycastHit> results, float maxDistance, LayerMask layerMask,
                                 QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {point1, point2}, radius, c)) return 0;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  const btTransform pose = CapsulePose(point1, point2);
  impl_->SweepAll(shape, pose.getRotation(), FromBt(pose.getOrigin()), c.dir, c.length, layerMask,
                  impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

// Has no direction or length, so it checks its input itself instead of calling OpenCast.
int PhysicsWorld::OverlapSphere(const Vec3& center, float radius, std::span<Handle<Collider>> results,
                                LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return 0;
  // A radius of 0 is accepted and works as a point test with the smallest allowed size.
  btSphereShape shape(std::max(radius, physics_detail::kMinExtent));
  return impl_->Overlap(shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), results, layerMask,
                        impl_->HitTriggers(triggers), ignore);
}

// Non-finite input finds nothing, while zero or negative extents still give a thin box through
// QueryBox.
int PhysicsWorld::OverlapBox(const Vec3& center, const Vec3& halfExtents, std::span<Handle<Collider>> results,
                             const Quat& orientation, LayerMask layerMask, QueryTriggerInteraction triggers,
                             const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) || !physics_detail::Finite(orientation))
    return 0;
  btBoxShape shape = QueryBox(halfExtents);
  return impl_->Overlap(shape, btTransform(ToBt(math::Normalize(orientation)), ToBt(center)), results, layerMask,
                        impl_->HitTriggers(triggers), ignore);
}

int PhysicsWorld::OverlapCapsule(const Vec3& point1, const Vec3& point2, float radius,
                                 std::span<Handle<Collider>> results, LayerMask layerMask,
                                 QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  // Unlike OverlapSphere, a radius of 0 is turned away here rather than raised to a minimum.
  if (!physics_detail::Finite(point1) || !physics_detail::Finite(point2) || !(radius > 0.0f) || !std::isfinite(radius))
    return 0;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  return impl_->Overlap(shape, CapsulePose(point1, point2), results, layerMask, impl_->HitTriggers(triggers), ignore);
}

// Accepts the same input as OverlapSphere, zero radius included; unusable input reads as nothing
// there.
bool PhysicsWorld::CheckSphere(const Vec3& center, float radius, LayerMask layerMask, QueryTriggerInteraction triggers,
                               const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return false;
  btSphereShape shape(std::max(radius, physics_detail::kMinExtent));
  return impl_->Check(shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask,
                      impl_->HitTriggers(triggers), ignore);
}

// A false result can mean free space or non-finite input; the two are not told apart.
bool PhysicsWorld::CheckBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation, LayerMask layerMask,
                            QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) || !physics_detail::Finite(orientation))
    return false;
  btBoxShape shape = QueryBox(halfExtents);
  return impl_->Check(shape, btTransform(ToBt(math::Normalize(orientation)), ToBt(center)), layerMask,
                      impl_->HitTriggers(triggers), ignore);
}

// Follows the rules of OverlapCapsule: the radius must be above zero, and the two points may
// coincide, which leaves a sphere.
bool PhysicsWorld::CheckCapsule(const Vec3& point1, const Vec3& point2, float radius, LayerMask layerMask,
                                QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(point1) || !physics_detail::Finite(point2) || !(radius > 0.0f) || !std::isfinite(radius))
    return false;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  return impl_->Check(shape, CapsulePose(point1, point2), layerMask, impl_->HitTriggers(triggers), ignore);
}
}  // namespace vigil
