// The physics world on Bullet: construction, the pair filter, settings and counts. The rest
// of the world is in physics_bodies.cpp, physics_step.cpp, physics_contacts.cpp and
// physics_queries.cpp; they share physics_records.h.
#include "platform/physics/physics_world.h"

#include <mutex>
#include <new>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/block_pool.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_records.h"
#include "platform/physics/rigidbody.h"

namespace vigil {
namespace physics_detail {

namespace {
BlockPool& BulletBlockPool() {
  // Never destroyed: Bullet objects in other statics may be freed after it would be.
  static BlockPool* const pool = [] {
    auto* p = new BlockPool;
    // Room for the first few objects of each small size the world makes during play.
    p->Prime(4, 1024);
    return p;
  }();
  return *pool;
}

// Bullet allocates through btAlignedAlloc; routing that through the global operator new makes
// its allocations visible to the benchmarks' allocation counter like ours, and the block pool
// lets what Bullet frees during play serve its next requests. Set once, before the first
// Bullet object exists.
void* BulletAlloc(std::size_t size) { return BulletBlockPool().Allocate(size); }
void BulletFree(void* p) { BulletBlockPool().Free(p); }
void RouteBulletAllocations() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustom(&BulletAlloc, &BulletFree); });
}

}  // namespace

void TopUpBulletBlocks() { BulletBlockPool().TopUp(4, 1024); }

// ---- pair filter ----

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const auto* a = Impl::InfoOf(static_cast<btCollisionObject*>(p0->m_clientObject));
  const auto* b = Impl::InfoOf(static_cast<btCollisionObject*>(p1->m_clientObject));
  if (!a || !b) return false;
  return impl_.ShouldPair(*a, *b);
}

bool Impl::ShouldPair(const ObjectInfo& a, const ObjectInfo& b) const {
  if (a.body && a.body == b.body) return false;  // a body and the triggers riding on it
  if ((a.kind == ObjKind::Controller || b.kind == ObjKind::Controller) && a.owner == b.owner) return false;
  if (!LayersCollide(a.layer, b.layer)) return false;
  const bool movesA = a.kind != ObjKind::Static, movesB = b.kind != ObjKind::Static;
  if (!movesA && !movesB) return false;
  if (a.trigger || b.trigger) return true;
  const bool dynamicA = a.kind == ObjKind::Body && !a.body->kinematic;
  const bool dynamicB = b.kind == ObjKind::Body && !b.body->kinematic;
  return dynamicA || dynamicB;
}

// ---- construction ----

Impl::Impl(PhysicsWorld& w)
    : owner(w),
      config(),
      dispatcher(&config),
      broadphase(),
      solver(),
      world(&dispatcher, &broadphase, &solver, &config),
      filter(*this) {
  collides.fill(0xFFFFFFFFu);
  world.setGravity(ToBt(gravity));
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // Static objects sleep in Bullet so it skips their bounds each step; we update the bounds
  // of what we move ourselves.
  world.setForceUpdateAllAabbs(false);
  queryObject.setUserPointer(nullptr);
  // Plenty of points for the closest-point queries; their buffers are reused.
  contacts.reserve(256);
  flipped.reserve(16);
  events.reserve(64);
  prevPairs.reserve(256);
  currPairs.reserve(256);
  hits.reserve(64);
  candidates.reserve(256);
  moveCandidates.reserve(256);
  startOverlaps.reserve(32);
  spareColliders.reserve(kSpareColliders);
}

Impl::~Impl() {
  // Components that outlive the world (they should not) stop pointing at it.
  for (auto& r : colliders) {
    if (r->object) world.removeCollisionObject(r->object.get());
    r->collider->record_ = nullptr;
    r->collider->world_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world.removeRigidBody(b->body.get());
    b->rb->record_ = nullptr;
    b->rb->world_ = nullptr;
  }
  world.getPairCache()->setOverlapFilterCallback(nullptr);
}
}  // namespace physics_detail

using physics_detail::Impl;
using physics_detail::ToBt;

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld() {
  physics_detail::RouteBulletAllocations();
  impl_ = std::make_unique<Impl>(*this);
}

PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(const Vec3& gravity) {
  if (!physics_detail::Finite(gravity)) return;
  impl_->gravity = gravity;
  impl_->world.setGravity(ToBt(gravity));
  for (auto& b : impl_->bodies) b->body->activate(true);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::Error("IgnoreLayerCollision: layers must be 0..31 (got " + std::to_string(a) + ", " + std::to_string(b) + ")");
    return;
  }
  auto set = [&](int row, int col) {
    if (ignore) impl_->collides[row] &= ~(1u << col);
    else impl_->collides[row] |= (1u << col);
  };
  set(a, b);
  set(b, a);
  impl_->matrixChangedLayers |= (1u << a) | (1u << b);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !impl_->LayersCollide(a, b);
}

void PhysicsWorld::SyncTransforms() {
  impl_->Flush();
  impl_->SyncPoses();
}

void PhysicsWorld::GetStaticColliders(std::vector<Collider*>& out) {
  impl_->Flush();  // bodies added since the last step claim their colliders
  for (const auto& r : impl_->colliders) {
    if (r->body || r->isController || r->collider->IsTrigger()) continue;
    out.push_back(r->collider);
  }
}

void PhysicsWorld::OnSceneUnloading() { impl_->topUpBlocks = true; }

int PhysicsWorld::ColliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::BodyCount() const { return static_cast<int>(impl_->bodies.size()); }

PhysicsWorld::PairTestCounts PhysicsWorld::PairTests() const {
  return {impl_->dispatcher.tested, impl_->dispatcher.kept};
}

}  // namespace vigil
