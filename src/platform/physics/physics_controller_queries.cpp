// What the character controller asks of the world: its capsule swept and probed by the
// collision matrix, its penetrations, and the gathered region of one Move.
#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/core/scene_object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_query_walks.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/physics_world.h"

namespace vigil::physics_detail {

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

}  // namespace vigil::physics_detail
