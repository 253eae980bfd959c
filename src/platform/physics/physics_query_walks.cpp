// The exact shape tests that stand in for GJK where a query meets a box, sphere or capsule,
// and the broadphase walks that use them.
#include "platform/physics/physics_query_walks.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/ray_primitives.h"

namespace vigil::physics_detail {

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

void RayTest(btBroadphaseInterface& broadphase, const btVector3& from, const btVector3& to,
             btCollisionWorld::RayResultCallback& cb) {
  PrimitiveRayWalk walk(from, to, cb);
  broadphase.rayTest(from, to, walk);
}

}  // namespace vigil::physics_detail
