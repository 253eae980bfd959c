// Scene queries: rays, shape casts, overlaps and checks, and what the character controller
// asks of the world. Rays against boxes, spheres and capsules use the exact primitives.
#include "platform/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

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
#include "platform/physics/physics_records.h"
#include "platform/physics/ray_primitives.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
Transform* RaycastHit::GetTransform() const {
  Collider* c = collider.Get();
  return c ? &c->GetTransform() : nullptr;
}

Transform* Collision::GetTransform() const { return collider ? &collider->GetTransform() : nullptr; }

namespace physics_detail {

// ---- queries ----

namespace {

constexpr float kStartFraction = 1e-6f;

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
                  btVector3& normal) {
  const btCollisionShape* shape = obj.getCollisionShape();
  const btTransform& pose = obj.getWorldTransform();
  const int type = shape->getShapeType();
  handled = type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE;
  if (!handled) return false;
  const Vec3 p = FromBt(pose.invXform(from));
  const Vec3 d = FromBt(pose.getBasis().transpose() * (to - from));
  Vec3 n(0.0f);
  bool hit = false;
  if (type == BOX_SHAPE_PROXYTYPE) {
    const auto* box = static_cast<const btBoxShape*>(shape);
    hit = RayRoundedBox(p, d, FromBt(box->getHalfExtentsWithoutMargin()), box->getMargin(), t, n);
  } else if (type == SPHERE_SHAPE_PROXYTYPE) {
    hit = RaySphere(p, d, Vec3(0.0f), static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
  } else {
    const auto* cap = static_cast<const btCapsuleShape*>(shape);
    Vec3 a(0.0f);
    a[cap->getUpAxis()] = cap->getHalfHeight();
    const float r = cap->getRadius();
    if (SegmentDistance2(p, -a, a) <= r * r) return false;
    hit = RayCapsule(p, d, -a, a, r, t, n);
  }
  if (!hit) return false;
  normal = pose.getBasis() * ToBt(n);
  return true;
}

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

GrownShape Grow(const btCollisionObject& obj, float capsuleHalf, float capsuleRadius) {
  GrownShape g;
  const btCollisionShape* shape = obj.getCollisionShape();
  const btTransform& pose = obj.getWorldTransform();
  const btMatrix3x3& basis = pose.getBasis();
  constexpr btScalar kUpright = btScalar(1) - btScalar(1e-5);
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      // Row 1 of the basis is world up seen in the box's frame.
      int axis = -1;
      for (int i = 0; i < 3; ++i)
        if (std::fabs(basis[1][i]) >= kUpright) axis = i;
      if (axis < 0) return g;
      const auto* box = static_cast<const btBoxShape*>(shape);
      g.kind = GrownShape::Kind::Box;
      g.pose = pose;
      g.axis = axis;
      g.core = FromBt(box->getHalfExtentsWithoutMargin());
      g.extents = g.core;
      g.extents[axis] += capsuleHalf;
      g.shapeRadius = box->getMargin();
      break;
    }
    case SPHERE_SHAPE_PROXYTYPE:
      g.kind = GrownShape::Kind::Segment;
      g.center = FromBt(pose.getOrigin());
      g.segment = capsuleHalf;
      g.shapeRadius = static_cast<const btSphereShape*>(shape)->getRadius();
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* cap = static_cast<const btCapsuleShape*>(shape);
      if (std::fabs(basis[1][cap->getUpAxis()]) < kUpright) return g;
      g.kind = GrownShape::Kind::Segment;
      g.center = FromBt(pose.getOrigin());
      g.otherHalf = cap->getHalfHeight();
      g.segment = capsuleHalf + g.otherHalf;
      g.shapeRadius = cap->getRadius();
      break;
    }
    default:
      return g;
  }
  g.radius = g.shapeRadius + capsuleRadius;
  return g;
}

// Where the capsule centred at `p` overlaps the grown shape: the push out of it (normal away
// from the shape, depth > 0), or false when apart.
bool GrownPenetration(const GrownShape& g, const Vec3& p, Vec3& normal, float& depth) {
  if (g.kind == GrownShape::Kind::Box) {
    const Vec3 q = FromBt(g.pose.invXform(ToBt(p)));
    const Vec3 closest = glm::clamp(q, -g.extents, g.extents);
    const Vec3 diff = q - closest;
    const float d2 = glm::dot(diff, diff);
    Vec3 n(0.0f);
    if (d2 > 0.0f) {
      const float d = std::sqrt(d2);
      depth = g.radius - d;
      n = diff / d;
    } else {
      int axis = 0;
      float least = g.extents[0] - std::fabs(q[0]);
      for (int i = 1; i < 3; ++i)
        if (g.extents[i] - std::fabs(q[i]) < least) least = g.extents[i] - std::fabs(q[i]), axis = i;
      depth = g.radius + least;
      n[axis] = q[axis] >= 0.0f ? 1.0f : -1.0f;
    }
    if (depth <= 0.0f) return false;
    normal = FromBt(g.pose.getBasis() * ToBt(n));
    return true;
  }
  const Vec3 onAxis(g.center.x, g.center.y + std::clamp(p.y - g.center.y, -g.segment, g.segment), g.center.z);
  const Vec3 diff = p - onAxis;
  const float d = std::sqrt(glm::dot(diff, diff));
  depth = g.radius - d;
  if (depth <= 0.0f) return false;
  normal = d > 0.0f ? diff / d : Vec3(0.0f, p.y >= g.center.y ? 1.0f : -1.0f, 0.0f);
  return true;
}

// The capsule centred at `p` moved by `d` (t in [0, 1]) against the grown shape; the contact
// point is on the shape's own surface. A start already touching is not handled here.
bool GrownSweep(const GrownShape& g, const Vec3& p, const Vec3& d, bool& handled, float& t, Vec3& normal, Vec3& point) {
  Vec3 n(0.0f);
  float depth = 0.0f;
  handled = !GrownPenetration(g, p, n, depth);
  if (!handled) return false;
  if (g.kind == GrownShape::Kind::Box) {
    const Vec3 q = FromBt(g.pose.invXform(ToBt(p)));
    const Vec3 dl = FromBt(g.pose.getBasis().transpose() * ToBt(d));
    if (!RayRoundedBox(q, dl, g.extents, g.radius, t, n)) return false;
    Vec3 surface = q + dl * t - n * g.radius;
    surface[g.axis] = std::clamp(surface[g.axis], -g.core[g.axis], g.core[g.axis]);
    surface += n * g.shapeRadius;
    normal = FromBt(g.pose.getBasis() * ToBt(n));
    point = FromBt(g.pose * ToBt(surface));
    return true;
  }
  const Vec3 half(0.0f, g.segment, 0.0f);
  if (!RayCapsule(p, d, g.center - half, g.center + half, g.radius, t, n)) return false;
  const Vec3 at = p + d * t;
  const Vec3 own(g.center.x, g.center.y + std::clamp(at.y - g.center.y, -g.otherHalf, g.otherHalf), g.center.z);
  normal = n;
  point = own + n * g.shapeRadius;
  return true;
}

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
                 const btTransform& from, const btTransform& to, btCollisionWorld::ConvexResultCallback& cb) {
  if (shape.getShapeType() != SPHERE_SHAPE_PROXYTYPE) {
    world.convexSweepTest(&shape, from, to, cb);
    return;
  }
  btVector3 mn, mx;
  shape.getAabb(btTransform::getIdentity(), mn, mx);
  ControllerSweepWalk walk(shape, from, to, 0.0f, static_cast<const btSphereShape&>(shape).getRadius(), cb);
  broadphase.rayTest(from.getOrigin(), to.getOrigin(), walk, mn, mx);
}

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
             btCollisionWorld::RayResultCallback& cb) {
  PrimitiveRayWalk walk(from, to, cb);
  broadphase.rayTest(from, to, walk);
}
}  // namespace
void Impl::AddScratchHit(ColliderRecord* c, float distance, const Vec3& point, const Vec3& normal) {
  for (ScratchHit& h : hits)
    if (h.collider == c) {
      if (distance < h.distance) h = ScratchHit{c, distance, point, normal};
      return;
    }
  hits.push_back(ScratchHit{c, distance, point, normal});
}

void Impl::FillHit(RaycastHit& hit, const ScratchHit& s) {
  hit.point = s.point;
  hit.normal = s.normal;
  hit.distance = s.distance;
  hit.collider = s.collider->handle;
  hit.rigidbody = s.collider->body ? s.collider->body->handle : Handle<Rigidbody>();
}

int Impl::CopyHits(std::span<RaycastHit> results) {
  std::sort(hits.begin(), hits.end(), [](const ScratchHit& a, const ScratchHit& b) { return a.distance < b.distance; });
  const std::size_t n = std::min(hits.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) FillHit(results[i], hits[i]);
  hits.clear();
  return static_cast<int>(n);
}

bool Impl::RayClosest(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
                      const QueryIgnore& ignore, RaycastHit* out) {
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

template <class Fn>
void Impl::ForEachOverlap(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
                          const QueryIgnore& ignore, Fn&& fn) {
  btVector3 mn, mx;
  shape.getAabb(pose, mn, mx);
  candidates.clear();
  CandidateCollector collect(candidates);
  broadphase.aabbTest(mn, mx, collect);
  queryObject.setCollisionShape(const_cast<btConvexShape*>(&shape));
  queryObject.setWorldTransform(pose);
  for (btCollisionObject* obj : candidates) {
    const ObjectInfo* info = InfoOf(obj);
    if (!info) continue;
    auto accept = [&](const ColliderRecord& c) { return Accept(c, mask, triggers); };
    if (!AnyWanted(*info, ignore, accept)) continue;
    if (info->kind == ObjKind::Body) {
      const auto& solids = info->body->solids;
      childHits.assign(solids.size(), 0);
      ContactCollector cc(&queryObject, obj, &childHits);
      world.contactPairTest(&queryObject, obj, cc);
      if (!cc.any) continue;
      if (info->body->direct) childHits[0] = 1;
      for (std::size_t i = 0; i < solids.size(); ++i) {
        if (!childHits[i] || !accept(*solids[i]) || Ignores(ignore, *solids[i])) continue;
        if (!fn(solids[i])) return;
      }
    } else {
      ContactCollector cc(&queryObject, obj, nullptr);
      world.contactPairTest(&queryObject, obj, cc);
      if (cc.any && !fn(info->collider)) return;
    }
  }
}

int Impl::Overlap(const btConvexShape& shape, const btTransform& pose, std::span<Handle<Collider>> results,
                  LayerMask mask, bool triggers, const QueryIgnore& ignore) {
  Flush();
  std::size_t n = 0;
  if (results.empty()) return 0;
  ForEachOverlap(shape, pose, mask, triggers, ignore, [&](ColliderRecord* c) {
    results[n++] = c->handle;
    return n < results.size();
  });
  return static_cast<int>(n);
}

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

// ---- what the controller asks ----

void Flush(PhysicsWorld& world) { world.Internals().Flush(); }

ControllerMoveScope::ControllerMoveScope(PhysicsWorld& world, const Vec3& min, const Vec3& max) : world_(world) {
  Impl& m = world.Internals();
  m.moveCandidates.clear();
  m.moveMin = ToBt(min);
  m.moveMax = ToBt(max);
  CandidateCollector collect(m.moveCandidates);
  m.broadphase.aabbTest(m.moveMin, m.moveMax, collect);
  m.moveScope = true;
}

ControllerMoveScope::~ControllerMoveScope() { world_.Internals().moveScope = false; }

namespace {
// Whether the box min..max lies inside the current Move's gathered region.
bool InMoveScope(const Impl& m, const btVector3& min, const btVector3& max) {
  return m.moveScope && m.moveMin.x() <= min.x() && m.moveMin.y() <= min.y() && m.moveMin.z() <= min.z() &&
         max.x() <= m.moveMax.x() && max.y() <= m.moveMax.y() && max.z() <= m.moveMax.z();
}

// Hands each gathered candidate to a broadphase callback, as the tree walk would.
void VisitMoveCandidates(const Impl& m, btBroadphaseRayCallback& walk) {
  for (btCollisionObject* obj : m.moveCandidates)
    if (!walk.process(obj->getBroadphaseHandle())) return;
}

struct ControllerCapsule {
  float radius;
  float cylinder;
};
ControllerCapsule CapsuleOf(const CharacterController& c) {
  const float radius = c.Radius();
  return {radius, std::max(c.Height() - 2.0f * radius, 0.0f)};
}
}  // namespace

bool ControllerSweep(PhysicsWorld& w, const CharacterController& controller, const Vec3& center, const Vec3& motion,
                     ControllerHit& hit) {
  Impl& m = w.Internals();
  const float len = math::Magnitude(motion);
  if (len < 1e-7f) return false;
  const Vec3 dir = motion / len;
  const ControllerCapsule cap = CapsuleOf(controller);
  btCapsuleShape shape(cap.radius, cap.cylinder);
  const btTransform from(btQuaternion::getIdentity(), ToBt(center));
  const btTransform to(btQuaternion::getIdentity(), ToBt(center + motion));
  SweepCallback cb(m, kAllLayers, false, false, len, ToBt(dir));
  cb.filter.excludeOwner = &controller.GetSceneObject();
  cb.filter.controllerLayer = controller.GetSceneObject().Layer();
  btVector3 mn, mx;
  shape.getAabb(btTransform::getIdentity(), mn, mx);
  ControllerSweepWalk walk(shape, from, to, cap.cylinder * 0.5f, cap.radius, cb);
  btVector3 reachMin = from.getOrigin() + mn, reachMax = from.getOrigin() + mx;
  reachMin.setMin(to.getOrigin() + mn);
  reachMax.setMax(to.getOrigin() + mx);
  if (InMoveScope(m, reachMin, reachMax)) VisitMoveCandidates(m, walk);
  else m.broadphase.rayTest(from.getOrigin(), to.getOrigin(), walk, mn, mx);
  if (!cb.best) return false;
  hit.distance = cb.bestFraction * len;
  hit.normal = FromBt(cb.bestNormal);
  hit.point = FromBt(cb.bestPoint);
  return true;
}

bool ControllerRay(PhysicsWorld& w, const CharacterController& controller, const Vec3& origin, const Vec3& motion,
                   ControllerHit& hit) {
  Impl& m = w.Internals();
  const float len = math::Magnitude(motion);
  if (len < 1e-7f) return false;
  RayCallback cb(m, kAllLayers, false, false, len);
  cb.filter.excludeOwner = &controller.GetSceneObject();
  cb.filter.controllerLayer = controller.GetSceneObject().Layer();
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + motion);
  btVector3 reachMin = cb.from, reachMax = cb.from;
  reachMin.setMin(cb.to);
  reachMax.setMax(cb.to);
  if (InMoveScope(m, reachMin, reachMax)) {
    PrimitiveRayWalk walk(cb.from, cb.to, cb);
    VisitMoveCandidates(m, walk);
  } else {
    RayTest(m.broadphase, cb.from, cb.to, cb);
  }
  if (!cb.best) return false;
  hit.distance = cb.bestFraction * len;
  hit.normal = FromBt(cb.bestNormal);
  hit.point = FromBt(cb.from.lerp(cb.to, cb.bestFraction));
  return true;
}

int ControllerPenetrations(PhysicsWorld& w, const CharacterController& controller, const Vec3& center,
                           std::span<ControllerPenetration> out) {
  Impl& m = w.Internals();
  const ControllerCapsule cap = CapsuleOf(controller);
  btCapsuleShape shape(cap.radius, cap.cylinder);
  const btTransform pose(btQuaternion::getIdentity(), ToBt(center));
  btVector3 mn, mx;
  shape.getAabb(pose, mn, mx);
  const bool scoped = InMoveScope(m, mn, mx);
  if (!scoped) {
    m.candidates.clear();
    CandidateCollector collect(m.candidates);
    m.broadphase.aabbTest(mn, mx, collect);
  }
  m.queryObject.setCollisionShape(&shape);
  m.queryObject.setWorldTransform(pose);
  const SceneObject* self = &controller.GetSceneObject();
  const int layer = self->Layer();
  int count = 0;
  for (btCollisionObject* obj : scoped ? m.moveCandidates : m.candidates) {
    if (count >= static_cast<int>(out.size())) break;
    const ObjectInfo* info = Impl::InfoOf(obj);
    if (!info || info->owner == self) continue;
    if (info->kind == ObjKind::Body) {
      if (info->body->solids.empty() || !m.LayersCollide(layer, info->layer)) continue;
    } else {
      const ColliderRecord& c = *info->collider;
      if (c.trigger || !m.LayersCollide(layer, c.collider->GetSceneObject().Layer())) continue;
    }
    if (const GrownShape grown = Grow(*obj, cap.cylinder * 0.5f, cap.radius); grown.kind != GrownShape::Kind::None) {
      Vec3 n(0.0f);
      float depth = 0.0f;
      if (GrownPenetration(grown, center, n, depth)) out[static_cast<std::size_t>(count++)] = {n, depth};
      continue;
    }
    ContactCollector cc(&m.queryObject, obj, nullptr);
    cc.penetrations = out.subspan(static_cast<std::size_t>(count));
    m.world.contactPairTest(&m.queryObject, obj, cc);
    count += cc.penetrationCount;
  }
  return count;
}

void ControllerPlaced(PhysicsWorld& w, CharacterController& controller) { w.Internals().PlaceController(controller); }

}  // namespace physics_detail

using physics_detail::FromBt;
using physics_detail::Impl;
using physics_detail::ToBt;

namespace {

// The opening every ray and cast shares: a usable direction (made unit), a length capped to
// what "unlimited" means, finite points and a positive size. Anything else finds nothing.
struct Cast {
  Vec3 dir{0.0f};
  float length = 0.0f;
};
bool OpenCast(const Vec3& direction, float maxDistance, std::initializer_list<Vec3> points, float size, Cast& cast) {
  if (!physics_detail::Finite(direction) || std::isnan(maxDistance) || !(size > 0.0f)) return false;
  for (const Vec3& p : points)
    if (!physics_detail::Finite(p)) return false;
  cast.dir = math::Normalize(direction);
  cast.length = std::min(maxDistance, physics_detail::kMaxQueryDistance);
  return cast.dir != kVec3Zero && cast.length > 0.0f;
}

btTransform CapsulePose(const Vec3& p1, const Vec3& p2) {
  const Vec3 axis = p2 - p1;
  const Quat q = math::FromToRotation(kVec3Up, axis);
  return btTransform(ToBt(q), ToBt((p1 + p2) * 0.5f));
}

btBoxShape QueryBox(const Vec3& halfExtents) {
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
  return shape;
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return false;
  return impl_->RayClosest(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore, &hit);
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, 1.0f, c)) return false;
  return impl_->RayClosest(origin, c.dir, c.length, layerMask, impl_->HitTriggers(triggers), ignore, nullptr);
}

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
  out.resize(static_cast<std::size_t>(n));
  impl_->CopyHits(out);
  return out;
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                              float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                              const QueryIgnore& ignore) {
  Cast c;
  if (!OpenCast(direction, maxDistance, {origin}, radius, c)) return false;
  btSphereShape shape(radius);
  return impl_->Sweep(shape, btQuaternion::getIdentity(), origin, c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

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
  if (!OpenCast(direction, maxDistance, {center, halfExtents}, 1.0f, c) || !physics_detail::Finite(orientation))
    return false;
  btBoxShape shape = QueryBox(halfExtents);
  return impl_->Sweep(shape, ToBt(math::Normalize(orientation)), center, c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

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
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  const btTransform pose = CapsulePose(point1, point2);
  return impl_->Sweep(shape, pose.getRotation(), FromBt(pose.getOrigin()), c.dir, c.length, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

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

int PhysicsWorld::OverlapSphere(const Vec3& center, float radius, std::span<Handle<Collider>> results,
                                LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return 0;
  btSphereShape shape(std::max(radius, physics_detail::kMinExtent));
  return impl_->Overlap(shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), results, layerMask,
                        impl_->HitTriggers(triggers), ignore);
}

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
  if (!physics_detail::Finite(point1) || !physics_detail::Finite(point2) || !(radius > 0.0f) || !std::isfinite(radius))
    return 0;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  return impl_->Overlap(shape, CapsulePose(point1, point2), results, layerMask, impl_->HitTriggers(triggers), ignore);
}

bool PhysicsWorld::CheckSphere(const Vec3& center, float radius, LayerMask layerMask, QueryTriggerInteraction triggers,
                               const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return false;
  btSphereShape shape(std::max(radius, physics_detail::kMinExtent));
  return impl_->Check(shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask,
                      impl_->HitTriggers(triggers), ignore);
}

bool PhysicsWorld::CheckBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation, LayerMask layerMask,
                            QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) || !physics_detail::Finite(orientation))
    return false;
  btBoxShape shape = QueryBox(halfExtents);
  return impl_->Check(shape, btTransform(ToBt(math::Normalize(orientation)), ToBt(center)), layerMask,
                      impl_->HitTriggers(triggers), ignore);
}

bool PhysicsWorld::CheckCapsule(const Vec3& point1, const Vec3& point2, float radius, LayerMask layerMask,
                                QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(point1) || !physics_detail::Finite(point2) || !(radius > 0.0f) || !std::isfinite(radius))
    return false;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  return impl_->Check(shape, CapsulePose(point1, point2), layerMask, impl_->HitTriggers(triggers), ignore);
}
}  // namespace vigil
