#pragma once
// Between the physics kind's query files only: the filters and result callbacks that rays,
// casts and the character controller share, the exact shape tests that stand in for GJK, and
// the broadphase walks that use them. Bullet is named here, so nothing outside this folder
// may include it.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_records.h"

namespace vigil::physics_detail {

inline constexpr float kStartFraction = 1e-6f;

// What a ray or sweep may report: by layer mask and trigger setting, or for a character
// controller by the collision matrix; minus the ignored colliders. Bodies are filtered in
// the broadphase, before any shape test runs.
struct QueryFilter {
  Impl& impl;
  LayerMask mask;
  bool triggers;
  const SceneObject* excludeOwner = nullptr;  // a controller's own object
  int controllerLayer = -1;                   // >= 0: a controller's probe or sweep
  QueryIgnore ignore{};

  bool Accept(const ColliderRecord& c) const {
    if (controllerLayer >= 0)
      return !c.trigger && impl.LayersCollide(controllerLayer, c.collider->GetSceneObject().Layer());
    return Impl::Accept(c, mask, triggers);
  }
  bool Wants(const ColliderRecord& c) const { return Accept(c) && !Impl::Ignores(ignore, c); }
  bool NeedsCollision(btBroadphaseProxy* proxy) const {
    const ObjectInfo* info = Impl::InfoOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!info) return false;
    if (excludeOwner && info->owner == excludeOwner) return false;
    return Impl::AnyWanted(*info, ignore, [this](const ColliderRecord& c) { return Accept(c); });
  }
};

struct RayCallback final : btCollisionWorld::RayResultCallback {
  RayCallback(Impl& impl, LayerMask mask, bool triggers, bool all, float length)
      : filter{impl, mask, triggers}, impl(impl), all(all), length(length) {
    // The GJK ray test is exact on curved shapes; the default one is off by millimetres.
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  QueryFilter filter;
  Impl& impl;
  bool all;
  float length;
  btVector3 from, to;
  ColliderRecord* best = nullptr;
  btScalar bestFraction = 2.0f;
  btVector3 bestNormal{0, 0, 0};

  bool Wants(const ColliderRecord& c) const { return filter.Wants(c); }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.NeedsCollision(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const ObjectInfo* info = Impl::InfoOf(r.m_collisionObject);
    ColliderRecord* c = Impl::ChildOf(*info, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0);
    if (!c || (info->kind == ObjKind::Body && !Wants(*c))) return m_closestHitFraction;
    // A ray that starts on or inside a collider does not see it.
    if (r.m_hitFraction <= kStartFraction) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    if (all) {
      const btVector3 p = from.lerp(to, r.m_hitFraction);
      impl.AddScratchHit(c, r.m_hitFraction * length, FromBt(p), FromBt(n));
      return m_closestHitFraction;
    }
    if (r.m_hitFraction < bestFraction) {
      bestFraction = r.m_hitFraction;
      best = c;
      bestNormal = n;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
    }
    return r.m_hitFraction;
  }
};

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  SweepCallback(Impl& impl, LayerMask mask, bool triggers, bool all, float length, const btVector3& dir)
      : filter{impl, mask, triggers}, impl(impl), all(all), length(length), dir(dir) {}
  QueryFilter filter;
  Impl& impl;
  bool all;
  float length;
  btVector3 dir;
  std::span<ColliderRecord* const> skip;  // colliders the shape starts inside
  ColliderRecord* best = nullptr;
  btScalar bestFraction = 2.0f;
  btVector3 bestNormal{0, 0, 0}, bestPoint{0, 0, 0};

  bool Skipped(const ColliderRecord* c) const { return std::find(skip.begin(), skip.end(), c) != skip.end(); }
  bool Wants(const ColliderRecord& c) const { return filter.Wants(c); }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.NeedsCollision(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const ObjectInfo* info = Impl::InfoOf(r.m_hitCollisionObject);
    ColliderRecord* c = Impl::ChildOf(*info, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0);
    if (!c || (info->kind == ObjKind::Body && !Wants(*c)) || Skipped(c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    if (n.dot(dir) > 0) n = -n;
    if (filter.controllerLayer >= 0 && n.dot(dir) > -1e-4f) return m_closestHitFraction;  // grazing, not blocking
    if (all) {
      impl.AddScratchHit(c, r.m_hitFraction * length, FromBt(r.m_hitPointLocal), FromBt(n));
      return m_closestHitFraction;
    }
    if (r.m_hitFraction < bestFraction) {
      bestFraction = r.m_hitFraction;
      best = c;
      bestNormal = n;
      bestPoint = r.m_hitPointLocal;
      m_closestHitFraction = r.m_hitFraction;
    }
    return r.m_hitFraction;
  }
};

struct CandidateCollector final : btBroadphaseAabbCallback {
  explicit CandidateCollector(std::vector<btCollisionObject*>& out) : out(out) {}
  std::vector<btCollisionObject*>& out;
  bool process(const btBroadphaseProxy* proxy) override {
    out.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// Contacts between the query object and one candidate, at or below zero distance.
struct ContactCollector final : btCollisionWorld::ContactResultCallback {
  ContactCollector(const btCollisionObject* query, const btCollisionObject* other, std::vector<std::uint8_t>* children)
      : query(query), other(other), children(children) {}
  const btCollisionObject* query;
  const btCollisionObject* other;
  std::vector<std::uint8_t>* children;  // per compound child: touched
  bool any = false;
  // Deepest contact, normal pointing out of `other` toward the query.
  float deepest = 0.0f;
  btVector3 deepestNormal{0, 0, 0};
  std::span<ControllerPenetration> penetrations;
  int penetrationCount = 0;

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (cp.getDistance() > 0.0f) return 0;
    const bool queryIs0 = w0->getCollisionObject() == query;
    any = true;
    if (children) {
      const int idx = queryIs0 ? index1 : index0;
      if (idx >= 0 && idx < static_cast<int>(children->size())) (*children)[static_cast<std::size_t>(idx)] = 1;
    }
    // The normal points from object 1 toward object 0.
    const btVector3 n = queryIs0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    const float depth = -cp.getDistance();
    if (depth > deepest) {
      deepest = depth;
      deepestNormal = n;
    }
    if (penetrationCount < static_cast<int>(penetrations.size()) && depth > 0.0f) {
      penetrations[static_cast<std::size_t>(penetrationCount++)] = ControllerPenetration{FromBt(n), depth};
    }
    (void)w1;
    return 0;
  }
};

// Exact hit of the segment from..to on a box, sphere or capsule; false in `handled` for
// shapes left to Bullet. The normal is in world space.
bool RayPrimitive(const btCollisionObject& obj, const btVector3& from, const btVector3& to, bool& handled, btScalar& t,
                  btVector3& normal);

// The character controller's capsule is upright in world axes. Swept against a box with an
// upright axis, a sphere or an upright capsule, it is a ray from its centre against that shape
// grown by the capsule: the box stretched along its upright axis by the capsule's core half
// height and rounded by its radius, a sphere or capsule made a longer capsule. Its overlap is
// the centre's distance to the same grown shape. Other shapes (meshes, compounds, tilted
// ones) are left to Bullet: `handled` says which.
struct GrownShape {
  enum class Kind : std::uint8_t { None, Box, Segment } kind = Kind::None;
  btTransform pose;       // Box: the box's frame
  Vec3 extents{0.0f};     // Box: core half extents, stretched along `axis`
  Vec3 core{0.0f};        // Box: core half extents as built (for contact points)
  int axis = 1;           // Box: the local axis that is upright
  float segment = 0;      // Segment: half length of the grown core, about `center`, upright
  Vec3 center{0.0f};      // Segment
  float shapeRadius = 0;  // the shape's own rounding (box margin, sphere or capsule radius)
  float radius = 0;       // grown: shape's rounding plus the capsule's radius
  float otherHalf = 0;    // Segment: the shape's own core half length
};

GrownShape Grow(const btCollisionObject& obj, float capsuleHalf, float capsuleRadius);
// Where the capsule centred at `p` overlaps the grown shape: the push out of it (normal away
// from the shape, depth > 0), or false when apart.
bool GrownPenetration(const GrownShape& g, const Vec3& p, Vec3& normal, float& depth);
// The capsule centred at `p` moved by `d` (t in [0, 1]) against the grown shape; the contact
// point is on the shape's own surface. A start already touching is not handled here.
bool GrownSweep(const GrownShape& g, const Vec3& p, const Vec3& d, bool& handled, float& t, Vec3& normal, Vec3& point);

// btCollisionWorld::convexSweepTest of the controller's capsule, with the grown shapes above
// in place of GJK where they apply.
struct ControllerSweepWalk final : btBroadphaseRayCallback {
  ControllerSweepWalk(const btConvexShape& shape, const btTransform& from, const btTransform& to, float half,
                      float radius, btCollisionWorld::ConvexResultCallback& cb)
      : shape(shape), fromPose(from), toPose(to), half(half), radius(radius), cb(cb) {
    const btVector3 motion = to.getOrigin() - from.getOrigin();
    const btVector3 dir = motion.fuzzyZero() ? btVector3(0, 0, 0) : motion.normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0;
    }
    m_lambda_max = dir.dot(motion);
  }
  const btConvexShape& shape;
  btTransform fromPose, toPose;
  float half, radius;
  btCollisionWorld::ConvexResultCallback& cb;

  bool process(const btBroadphaseProxy* proxy) override {
    if (cb.m_closestHitFraction == btScalar(0)) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb.needsCollision(obj->getBroadphaseHandle())) return true;
    const GrownShape grown = Grow(*obj, half, radius);
    bool handled = false;
    float t = 0.0f;
    Vec3 n(0.0f), point(0.0f);
    if (grown.kind != GrownShape::Kind::None) {
      const Vec3 p = FromBt(fromPose.getOrigin());
      const Vec3 d = FromBt(toPose.getOrigin() - fromPose.getOrigin());
      if (GrownSweep(grown, p, d, handled, t, n, point)) {
        if (t < cb.m_closestHitFraction) {
          btCollisionWorld::LocalConvexResult r(obj, nullptr, ToBt(n), ToBt(point), t);
          cb.addSingleResult(r, true);
        }
        return true;
      }
    }
    if (!handled)
      btCollisionWorld::objectQuerySingle(&shape, fromPose, toPose, obj, obj->getCollisionShape(),
                                          obj->getWorldTransform(), cb, 0);
    return true;
  }
};

// btCollisionWorld::convexSweepTest, with a sphere cast solved exactly (a capsule of no
// length) against the shapes the walk above knows.
void ConvexSweep(btCollisionWorld& world, btBroadphaseInterface& broadphase, const btConvexShape& shape,
                 const btTransform& from, const btTransform& to, btCollisionWorld::ConvexResultCallback& cb);

// btCollisionWorld::rayTest with the primitives above in place of GJK.
struct PrimitiveRayWalk final : btBroadphaseRayCallback {
  PrimitiveRayWalk(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& cb)
      : from(from), to(to), cb(cb) {
    fromPose.setIdentity();
    fromPose.setOrigin(from);
    toPose.setIdentity();
    toPose.setOrigin(to);
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0;
    }
    m_lambda_max = dir.dot(to - from);
  }
  btVector3 from, to;
  btTransform fromPose, toPose;
  btCollisionWorld::RayResultCallback& cb;

  bool process(const btBroadphaseProxy* proxy) override {
    if (cb.m_closestHitFraction == btScalar(0)) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb.needsCollision(obj->getBroadphaseHandle())) return true;
    bool handled = false;
    btScalar t = 0;
    btVector3 n;
    if (RayPrimitive(*obj, from, to, handled, t, n)) {
      if (t < cb.m_closestHitFraction && n.length2() > btScalar(0.0001)) {
        btCollisionWorld::LocalRayResult r(obj, nullptr, n.normalized(), t);
        cb.addSingleResult(r, true);
      }
    } else if (!handled) {
      btCollisionWorld::rayTestSingle(fromPose, toPose, obj, obj->getCollisionShape(), obj->getWorldTransform(), cb);
    }
    return true;
  }
};

void RayTest(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& cb);

}  // namespace vigil::physics_detail
