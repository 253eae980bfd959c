// The physics world on Bullet. Everything that touches Bullet lives in this file: the world
// and its objects, the per-step sync with the scene, contact events, queries, and the parts
// of Rigidbody and Collider that read or write simulation state.
//
// How scene components map onto Bullet:
//   - a Rigidbody is one btRigidBody whose shape is a compound of its solid colliders, with
//     the body's origin at the centre of mass;
//   - a static collider, a CharacterController and every trigger are their own
//     btCollisionObject; a trigger on a body follows the body each step;
//   - a broadphase filter decides which pairs may ever touch (layer matrix, owners, motion
//     kinds), so Bullet never builds contacts we would throw away.
#include "platform/physics/physics_world.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/rigidbody.h"

namespace vigil {

Transform* RaycastHit::GetTransform() const {
  Collider* c = collider.Get();
  return c ? &c->GetTransform() : nullptr;
}

Transform* Collision::GetTransform() const { return collider ? &collider->GetTransform() : nullptr; }

namespace physics_detail {
namespace {

// Bullet allocates through btAlignedAlloc; routing that through the global operator new makes
// its allocations visible to the benchmarks' allocation counter like ours. Set once, before
// the first Bullet object exists.
void* BulletAlloc(std::size_t size) { return ::operator new(size); }
void BulletFree(void* p) { ::operator delete(p); }
void RouteBulletAllocations() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustom(&BulletAlloc, &BulletFree); });
}

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// Per-axis factors of a constraint set (0 = frozen).
inline btVector3 LinearFactor(RigidbodyConstraints k) {
  using C = RigidbodyConstraints;
  return btVector3(HasConstraint(k, C::FreezePositionX) ? 0.0f : 1.0f, HasConstraint(k, C::FreezePositionY) ? 0.0f : 1.0f,
                   HasConstraint(k, C::FreezePositionZ) ? 0.0f : 1.0f);
}
inline btVector3 AngularFactor(RigidbodyConstraints k) {
  using C = RigidbodyConstraints;
  return btVector3(HasConstraint(k, C::FreezeRotationX) ? 0.0f : 1.0f, HasConstraint(k, C::FreezeRotationY) ? 0.0f : 1.0f,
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
  return (a.getOrigin() - b.getOrigin()).length2() > 1e-8f || a.getRotation().angleShortestPath(b.getRotation()) > 1e-4f;
}

inline bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quat& q) { return math::IsFinite(q); }
inline bool Finite(const Pose& p) { return Finite(p.position) && Finite(p.rotation); }

constexpr float kMaxQueryDistance = 100000.0f;  // what an unlimited ray or cast means
constexpr float kTriggerDistance = 0.0f;        // a trigger pair overlaps at this distance or closer
constexpr float kMinExtent = 1e-4f;
constexpr float kBoxMargin = 0.002f;

}  // namespace

enum class ObjKind : std::uint8_t { Static, Body, BodyTrigger, Controller };

// The user pointer of every Bullet object of ours.
struct ObjectInfo {
  ObjKind kind = ObjKind::Static;
  ColliderRecord* collider = nullptr;  // Static, BodyTrigger, Controller
  BodyRecord* body = nullptr;          // Body, BodyTrigger
  const SceneObject* owner = nullptr;   // the object the Bullet object stands for
  int layer = 0;
  bool trigger = false;
};

struct ColliderRecord {
  Collider* collider = nullptr;
  Handle<Collider> handle;
  std::uint32_t id = 0;
  bool isController = false;
  bool isMesh = false;
  bool dirty = false;     // rebuild before the next query or step
  bool built = false;     // shape exists and is in the world (as object or compound child)
  bool trigger = false;   // as built
  bool everBuilt = false;
  BodyRecord* body = nullptr;
  ColliderShape desc;     // as built
  Vec3 builtScale{1.0f};
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<int> meshIndices;
  std::unique_ptr<btCollisionObject> object;  // Static, BodyTrigger, Controller
  ObjectInfo info;
  btTransform offset = btTransform::getIdentity();  // collider frame in its object's frame (scaled centre)
  btTransform childLocal = btTransform::getIdentity();  // body children: in the body object's frame
  Pose lastPose;         // the object pose last given to Bullet (Static, Controller)
  float volume = 0.0f;
  bool reportedBadPose = false;
};

struct BodyRecord {
  Rigidbody* rb = nullptr;
  Handle<Rigidbody> handle;
  std::uint32_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  ObjectInfo info;
  std::vector<ColliderRecord*> solids;    // compound children in this order
  std::vector<ColliderRecord*> triggers;  // followers
  // Shapes of children that left; the compound points at them until it is rebuilt.
  std::vector<std::unique_ptr<btCollisionShape>> retired;
  bool compoundDirty = true;
  bool inWorld = false;
  // One solid child sitting at the centre of mass is the body's shape itself: Bullet only
  // sweeps convex shapes against tunnelling, and a compound is not one.
  bool direct = false;
  Vec3 com{0.0f};                // centre of mass in the object's frame
  Vec3 inertiaPerKg{1.0f};       // diagonal, body frame
  // Settings as applied to Bullet.
  bool kinematic = false;
  bool gravityOn = false;
  float mass = 1.0f;
  // Poses of the object (pivot) after the last two steps, and what we last wrote.
  Pose prev, curr, written;
  Vec3 velocityAtContact{0.0f};  // linear velocity entering the last step
  bool reportedBadPose = false;
};

// A NaN or infinity in a pose would spread through the simulation: it is refused, once
// reported per object.
static void ReportBadPose(bool& reported, const SceneObject& go, std::string_view what) {
  if (reported) return;
  reported = true;
  Log::Error("Physics: '" + go.Name() + "' " + std::string(what));
}

// Bullet's solver grows its working arrays to each new peak of contacts; starting them at a
// size a busy level needs keeps steady steps free of heap allocations.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  Solver() {
    m_tmpSolverBodyPool.reserve(256);
    m_tmpSolverContactConstraintPool.reserve(512);
    m_tmpSolverContactFrictionConstraintPool.reserve(1024);
    m_tmpSolverContactRollingFrictionConstraintPool.reserve(128);
    m_tmpSolverNonContactConstraintPool.reserve(64);
    m_orderTmpConstraintPool.reserve(512);
    m_orderFrictionConstraintPool.reserve(1024);
    m_orderNonContactConstraintPool.reserve(64);
    m_tmpConstraintSizesPool.reserve(64);
  }
};

// Decides which Bullet object pairs may touch at all.
class PairFilter final : public btOverlapFilterCallback {
 public:
  explicit PairFilter(Impl& impl) : impl_(impl) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

 private:
  Impl& impl_;
};

struct PairState {
  std::uint64_t key = 0;
  ColliderRecord* a = nullptr;  // lower id
  ColliderRecord* b = nullptr;
  const btPersistentManifold* manifold = nullptr;
  float minDistance = 0.0f;
  bool trigger = false;
  bool operator<(const PairState& o) const { return key < o.key; }
};

enum class EventType : std::uint8_t { TriggerEnter, TriggerExit, CollisionEnter };

struct PendingEvent {
  EventType type = EventType::TriggerEnter;
  Handle<Collider> a, b;
  std::uint32_t contactStart = 0, contactCount = 0;  // contacts seen from a
  Vec3 velocityA{0.0f}, velocityB{0.0f};
  Vec3 impulseOnA{0.0f};
  bool done = false;  // taken for delivery
};

struct ScratchHit {
  ColliderRecord* collider = nullptr;
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
};

struct Impl {
  explicit Impl(PhysicsWorld& w);
  ~Impl();

  PhysicsWorld& owner;
  Engine* engine = nullptr;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  Solver solver;
  btDiscreteDynamicsWorld world;
  PairFilter filter;
  btCollisionObject queryObject;
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  std::array<std::uint32_t, 32> collides{};  // bit j of row i: layers i and j collide
  std::uint32_t matrixChangedLayers = 0;

  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<ColliderRecord*> dirtyColliders;
  bool attachmentsDirty = false;
  bool anyBodyDirty = false;
  std::uint32_t nextId = 1;

  std::vector<PairState> prevPairs, currPairs;
  std::vector<PendingEvent> events;
  int delivering = 0;  // depth of Deliver (callbacks may destroy colliders inside it)
  std::vector<ContactPoint> contacts;
  std::vector<ContactPoint> flipped;

  std::vector<ScratchHit> hits;
  std::vector<btCollisionObject*> candidates;
  std::vector<ColliderRecord*> startOverlaps;
  std::vector<std::uint8_t> childHits;

  // ---- records ----
  void SetEngine(Component& c) {
    if (!engine) engine = &c.GetEngine();
  }
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void MarkDirty(ColliderRecord* r) {
    if (!r->dirty) {
      r->dirty = true;
      dirtyColliders.push_back(r);
    }
  }
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);

  // ---- building ----
  void Flush();
  BodyRecord* ResolveBody(const ColliderRecord& r) const;
  void Unbuild(ColliderRecord& r);
  void Build(ColliderRecord& r);
  bool BuildShape(ColliderRecord& r, const Vec3& scale);
  void CreateBody(BodyRecord& b);
  void RebuildCompound(BodyRecord& b);
  void ApplyMassProps(BodyRecord& b);
  void AddObject(btCollisionObject* o) { world.addCollisionObject(o, 1, -1); }
  void ReAdd(ObjectInfo& info, btCollisionObject* o);
  // Static objects sleep in Bullet, and a pair of sleeping objects is never tested: what
  // appears, changes or goes around a sleeping body must wake it.
  void WakeBodiesIn(const btVector3& min, const btVector3& max);
  void WakeBodiesAround(const btCollisionObject& o);
  void PlaceStatic(ColliderRecord& r, const Pose& objectPose);
  void PlaceFollowers(BodyRecord& b);
  void PlaceController(CharacterController& controller);
  Pose BodyObjectPose(const BodyRecord& b) const {
    return FromBt(b.body->getWorldTransform() * Translation(-b.com));
  }

  // ---- stepping ----
  void ApplySettings();
  void SyncPoses();
  void ApplyForces(float dt);
  void WriteBack();
  void CollectContacts();
  void DropPairs(ColliderRecord& r, bool queueExits);
  void Deliver();
  void DeliverEvent(std::size_t index);
  void DeliverTriggerEventsOf(const Collider& c);

  // ---- filtering ----
  bool LayersCollide(int a, int b) const {
    return a >= 0 && a < 32 && b >= 0 && b < 32 && ((collides[a] >> b) & 1u) != 0;
  }
  bool ShouldPair(const ObjectInfo& a, const ObjectInfo& b) const;
  static bool Accept(const ColliderRecord& r, LayerMask mask, bool triggers) {
    return mask.Contains(r.collider->GetSceneObject().Layer()) && (triggers || !r.trigger);
  }
  bool HitTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && owner.queriesHitTriggers);
  }
  static ObjectInfo* InfoOf(const btCollisionObject* o) { return static_cast<ObjectInfo*>(o->getUserPointer()); }
  static ColliderRecord* ChildOf(const ObjectInfo& info, int index) {
    if (info.kind != ObjKind::Body) return info.collider;
    const auto& solids = info.body->solids;
    if (info.body->direct) return solids.empty() ? nullptr : solids.front();
    if (index < 0 || index >= static_cast<int>(solids.size())) return nullptr;
    return solids[static_cast<std::size_t>(index)];
  }
  static const SceneObject* OwnerOf(const ObjectInfo& info) { return info.owner; }
  static bool InHierarchy(const SceneObject& go, const SceneObject& root) {
    return &go == &root || go.GetTransform().IsChildOf(root.GetTransform());
  }
  // Whether a query with this filter passes over the collider.
  static bool Ignores(const QueryIgnore& ignore, const ColliderRecord& c) {
    if (ignore.body && c.body && c.body->rb == ignore.body) return true;
    return ignore.root && InHierarchy(c.collider->GetSceneObject(), *ignore.root);
  }
  // Whether any collider of a Bullet object can be a hit, decided before Bullet tests its
  // shape: a body is one object for all its colliders, and a cast from inside one of them
  // (a character's own capsule) costs a penetration solve even when the hit is dropped.
  template <class Wants>
  static bool AnyWanted(const ObjectInfo& info, const QueryIgnore& ignore, Wants&& wants) {
    if (info.kind != ObjKind::Body) return wants(*info.collider) && !Ignores(ignore, *info.collider);
    if (ignore.body && info.body->rb == ignore.body) return false;
    if (ignore.root && InHierarchy(*info.owner, *ignore.root)) return false;  // its colliders sit below it
    for (const ColliderRecord* c : info.body->solids)
      if (wants(*c) && !Ignores(ignore, *c)) return true;
    return false;
  }

  // ---- queries ----
  bool RayClosest(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
                  const QueryIgnore& ignore, RaycastHit* out);
  int RayAll(const Vec3& origin, const Vec3& dir, float maxDistance, LayerMask mask, bool triggers,
             const QueryIgnore& ignore);
  // Overlaps: calls fn(record) for each overlapping collider until it returns false.
  template <class Fn>
  void ForEachOverlap(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
                      const QueryIgnore& ignore, Fn&& fn);
  int Overlap(const btConvexShape& shape, const btTransform& pose, std::span<Handle<Collider>> results,
              LayerMask mask, bool triggers, const QueryIgnore& ignore);
  bool Check(const btConvexShape& shape, const btTransform& pose, LayerMask mask, bool triggers,
             const QueryIgnore& ignore);
  // Shape casts. all: every hit into `hits` (sorted); else the closest into out.
  bool Sweep(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
             float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore, RaycastHit* out);
  int SweepAll(const btConvexShape& shape, const btQuaternion& orientation, const Vec3& origin, const Vec3& dir,
               float maxDistance, LayerMask mask, bool triggers, const QueryIgnore& ignore);
  int CopyHits(std::span<RaycastHit> results);
  void AddScratchHit(ColliderRecord* c, float distance, const Vec3& point, const Vec3& normal);
  static void FillHit(RaycastHit& hit, const ScratchHit& s);
};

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
  startOverlaps.reserve(32);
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

// ---- records ----

void Impl::AddCollider(Collider& c) {
  SetEngine(c);
  auto rec = std::make_unique<ColliderRecord>();
  rec->collider = &c;
  rec->handle = Handle<Collider>(&c);
  rec->id = nextId++;
  rec->isController = dynamic_cast<CharacterController*>(&c) != nullptr;
  rec->isMesh = dynamic_cast<MeshCollider*>(&c) != nullptr;
  c.record_ = rec.get();
  MarkDirty(rec.get());
  rec->body = ResolveBody(*rec);
  if (rec->body) rec->body->compoundDirty = anyBodyDirty = true;
  colliders.push_back(std::move(rec));
}

void Impl::RemoveCollider(Collider& c) {
  ColliderRecord* r = c.record_;
  if (!r) return;
  DropPairs(*r, true);
  Unbuild(*r);
  std::erase(dirtyColliders, r);
  c.record_ = nullptr;
  auto it = std::find_if(colliders.begin(), colliders.end(), [&](const auto& p) { return p.get() == r; });
  if (it != colliders.end()) {
    std::swap(*it, colliders.back());
    colliders.pop_back();
  }
}

void Impl::AddBody(Rigidbody& rb) {
  SetEngine(rb);
  auto rec = std::make_unique<BodyRecord>();
  rec->rb = &rb;
  rec->handle = Handle<Rigidbody>(&rb);
  rec->id = nextId++;
  rb.record_ = rec.get();
  CreateBody(*rec);
  bodies.push_back(std::move(rec));
  attachmentsDirty = true;
}

void Impl::RemoveBody(Rigidbody& rb) {
  BodyRecord* b = rb.record_;
  if (!b) return;
  // Its colliders become static (or join another body) at the next flush.
  if (b->inWorld) {
    world.removeRigidBody(b->body.get());
    b->inWorld = false;
  }
  for (auto& c : colliders)
    if (c->body == b) {
      Unbuild(*c);
      c->body = nullptr;
      MarkDirty(c.get());
    }
  rb.record_ = nullptr;
  // What was collected for the next step goes with it, not into the step after a re-enable.
  rb.pending_ = Rigidbody::Pending{};
  rb.hasMovePosition_ = rb.hasMoveRotation_ = false;
  attachmentsDirty = true;
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == b; });
  if (it != bodies.end()) {
    std::swap(*it, bodies.back());
    bodies.pop_back();
  }
}

BodyRecord* Impl::ResolveBody(const ColliderRecord& r) const {
  if (r.isController || r.isMesh) return nullptr;
  for (const Transform* t = &r.collider->GetTransform(); t; t = t->Parent()) {
    if (Rigidbody* rb = t->GetSceneObject().GetComponent<Rigidbody>()) return rb->record_;
  }
  return nullptr;
}

// ---- building ----

void Impl::Flush() {
  if (attachmentsDirty) {
    attachmentsDirty = false;
    for (auto& c : colliders) {
      BodyRecord* b = ResolveBody(*c);
      if (b != c->body) {
        Unbuild(*c);
        c->body = b;
        MarkDirty(c.get());
      }
    }
  }
  if (!dirtyColliders.empty()) {
    // Index loop: Build never adds to the list, but keep it robust.
    for (std::size_t i = 0; i < dirtyColliders.size(); ++i) {
      ColliderRecord* r = dirtyColliders[i];
      r->dirty = false;
      Unbuild(*r);
      Build(*r);
    }
    dirtyColliders.clear();
  }
  if (anyBodyDirty) {
    anyBodyDirty = false;
    for (auto& b : bodies)
      if (b->compoundDirty) RebuildCompound(*b);
  }
}

void Impl::Unbuild(ColliderRecord& r) {
  if (r.object) {
    if (r.info.kind == ObjKind::Static) WakeBodiesAround(*r.object);
    world.removeCollisionObject(r.object.get());
    r.object.reset();
  }
  if (r.body) {
    BodyRecord& b = *r.body;
    if (std::erase(b.solids, &r) > 0) {
      b.compoundDirty = anyBodyDirty = true;
      if (r.shape) b.retired.push_back(std::move(r.shape));
    }
    std::erase(b.triggers, &r);
  }
  r.built = false;
}

bool Impl::BuildShape(ColliderRecord& r, const Vec3& scaleIn) {
  const ColliderShape& d = r.desc;
  const Vec3 s = glm::abs(scaleIn);
  const Vec3 center = d.center * scaleIn;
  r.offset = Translation(center);
  r.shape.reset();
  r.meshArray.reset();
  r.meshIndices.clear();
  constexpr float kPi = math::kPi;
  switch (d.kind) {
    case ColliderShape::Kind::Box: {
      const Vec3 half = glm::max(glm::abs(d.size) * s * 0.5f, Vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // Bullet rounds convex edges by the margin (4 cm by default) for rays and casts; boxes
      // here keep sharp edges. Box contacts use their own algorithms and do not need it.
      box->setMargin(std::min(kBoxMargin, box->getMargin()));
      r.shape = std::move(box);
      r.volume = 8.0f * half.x * half.y * half.z;
      break;
    }
    case ColliderShape::Kind::Sphere: {
      const float radius = std::max(d.radius * std::max({s.x, s.y, s.z}), kMinExtent);
      r.shape = std::make_unique<btSphereShape>(radius);
      r.volume = 4.0f / 3.0f * kPi * radius * radius * radius;
      break;
    }
    case ColliderShape::Kind::Capsule: {
      const int axis = static_cast<int>(d.direction);
      const float axisScale = s[axis];
      const float crossScale = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float radius = std::max(d.radius * crossScale, kMinExtent);
      const float total = std::max(d.height * axisScale, 0.0f);
      const float cylinder = std::max(total - 2.0f * radius, 0.0f);
      if (axis == 0) r.shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
      else if (axis == 2) r.shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
      else r.shape = std::make_unique<btCapsuleShape>(radius, cylinder);
      r.volume = kPi * radius * radius * cylinder + 4.0f / 3.0f * kPi * radius * radius * radius;
      break;
    }
    case ColliderShape::Kind::Mesh: {
      const TriangleMesh* mesh = d.mesh.get();
      if (!mesh || mesh->vertices.empty()) return false;
      const auto vertexCount = static_cast<std::uint32_t>(mesh->vertices.size());
      for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
        const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        r.meshIndices.push_back(static_cast<int>(a));
        r.meshIndices.push_back(static_cast<int>(b));
        r.meshIndices.push_back(static_cast<int>(c));
      }
      if (r.meshIndices.empty()) return false;
      r.meshArray = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(r.meshIndices.size() / 3), r.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(vertexCount), const_cast<btScalar*>(&mesh->vertices[0].x), static_cast<int>(sizeof(Vec3)));
      auto shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true);
      shape->setLocalScaling(ToBt(scaleIn));
      r.shape = std::move(shape);
      r.offset = btTransform::getIdentity();
      r.volume = 0.0f;
      break;
    }
  }
  return r.shape != nullptr;
}

void Impl::Build(ColliderRecord& r) {
  Collider& c = *r.collider;
  const bool wasTrigger = r.trigger;
  r.desc = c.Describe();
  const bool trigger = c.IsTrigger();
  // A collider that turns into a trigger (or back) starts its pairs afresh.
  if (r.everBuilt && trigger != wasTrigger) DropPairs(r, wasTrigger);
  r.trigger = trigger;
  Transform& t = c.GetTransform();
  // A controller is upright and unscaled, its centre in world axes (see CharacterController).
  r.builtScale = r.isController ? Vec3(1.0f) : t.LossyScale();
  if (!BuildShape(r, r.builtScale)) return;
  r.everBuilt = true;
  r.shape->setUserPointer(&r);
  r.info = ObjectInfo{};
  r.info.collider = &r;
  r.info.owner = &c.GetSceneObject();
  r.info.layer = c.GetSceneObject().Layer();
  r.info.trigger = trigger;

  if (r.body && !trigger) {
    // A compound child: placed by RebuildCompound.
    r.body->solids.push_back(&r);
    r.body->compoundDirty = anyBodyDirty = true;
    r.built = true;
    return;
  }
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(r.shape.get());
  obj->setUserPointer(&r.info);
  obj->setFriction(c.Friction());
  obj->setRestitution(c.Bounciness());
  int flags = 0;
  if (r.isController) {
    r.info.kind = ObjKind::Controller;
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  } else if (r.body) {
    r.info.kind = ObjKind::BodyTrigger;
    r.info.body = r.body;
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    r.info.kind = ObjKind::Static;
    flags = btCollisionObject::CF_STATIC_OBJECT;
  }
  if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  r.object = std::move(obj);
  if (r.info.kind == ObjKind::BodyTrigger) {
    r.body->triggers.push_back(&r);
    r.object->forceActivationState(DISABLE_DEACTIVATION);
    // Placed relative to the body's object.
    const btTransform bodyFrame = ToBt(ReadPose(r.body->rb->GetTransform()));
    r.childLocal = bodyFrame.inverse() * ToBt(ReadPose(t)) * r.offset;
    r.object->setWorldTransform(ToBt(BodyObjectPose(*r.body)) * r.childLocal);
    AddObject(r.object.get());
  } else if (r.info.kind == ObjKind::Controller) {
    r.object->forceActivationState(DISABLE_DEACTIVATION);
    const Pose pose = ReadPose(t);
    r.lastPose = pose;
    r.object->setWorldTransform(Translation(pose.position + r.desc.center));
    AddObject(r.object.get());
  } else {
    PlaceStatic(r, ReadPose(t));
    AddObject(r.object.get());
    r.object->forceActivationState(ISLAND_SLEEPING);
    world.updateSingleAabb(r.object.get());
    WakeBodiesAround(*r.object);
  }
  r.built = true;
}

void Impl::PlaceStatic(ColliderRecord& r, const Pose& objectPose) {
  r.lastPose = objectPose;
  r.object->setWorldTransform(ToBt(objectPose) * r.offset);
}

void Impl::CreateBody(BodyRecord& b) {
  b.compound = std::make_unique<btCompoundShape>(false, 0);
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.compound.get(), btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  b.info.kind = ObjKind::Body;
  b.info.body = &b;
  b.info.owner = &b.rb->GetSceneObject();
  b.info.layer = b.rb->GetSceneObject().Layer();
  b.body->setUserPointer(&b.info);
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.body->setDamping(0.0f, 0.0f);
  b.body->setSleepingThresholds(0.1f, 0.1f);
  const Pose pose = ReadPose(b.rb->GetTransform());
  b.prev = b.curr = b.written = pose;
  b.body->setWorldTransform(ToBt(pose));
  b.body->setInterpolationWorldTransform(ToBt(pose));
  b.kinematic = b.rb->isKinematic;
  b.compoundDirty = anyBodyDirty = true;
}

void Impl::ApplyMassProps(BodyRecord& b) {
  btRigidBody& body = *b.body;
  const float m = b.rb->mass;
  b.mass = (std::isfinite(m) && m > 0.0f) ? m : 1e-7f;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    body.setMassProps(b.mass, ToBt(b.inertiaPerKg * b.mass));
    body.setCollisionFlags(flags);
    body.updateInertiaTensor();
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
  }
}

void Impl::RebuildCompound(BodyRecord& b) {
  b.compoundDirty = false;
  Pose objectPose = b.inWorld ? BodyObjectPose(b) : ReadPose(b.rb->GetTransform());
  if (b.inWorld) {
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  const Pose bodyObject = ReadPose(b.rb->GetTransform());
  const btTransform bodyFrameInv = ToBt(bodyObject).inverse();
  // Children in the body object's frame; volumes weigh them.
  float totalVolume = 0.0f;
  btVector3 weighted(0, 0, 0);
  for (ColliderRecord* c : b.solids) {
    const SceneObject& go = c->collider->GetSceneObject();
    if (&go == &b.rb->GetSceneObject()) {
      c->childLocal = c->offset;
    } else {
      c->childLocal = bodyFrameInv * ToBt(ReadPose(go.GetTransform())) * c->offset;
    }
    const float v = std::max(c->volume, 1e-9f);
    totalVolume += v;
    weighted += c->childLocal.getOrigin() * v;
  }
  b.com = totalVolume > 0.0f ? FromBt(weighted / totalVolume) : Vec3(0.0f);

  auto compound = std::make_unique<btCompoundShape>(b.solids.size() > 4, static_cast<int>(b.solids.size()));
  const btTransform toCom = Translation(-b.com);
  btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (ColliderRecord* c : b.solids) {
    const btTransform local = toCom * c->childLocal;
    compound->addChildShape(local, c->shape.get());
    const float share = totalVolume > 0.0f ? std::max(c->volume, 1e-9f) / totalVolume : 0.0f;
    btVector3 diag(0, 0, 0);
    c->shape->calculateLocalInertia(share, diag);
    const btMatrix3x3 R = local.getBasis();
    btMatrix3x3 I = R.scaled(diag) * R.transpose();
    const btVector3 d = local.getOrigin();
    // Parallel axis: share * (|d|^2 E - d d^T).
    const btScalar dd = d.length2();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) I[i][j] += share * ((i == j ? dd : 0.0f) - d[i] * d[j]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) inertia[i][j] += I[i][j];
  }
  if (b.solids.empty()) {
    b.inertiaPerKg = Vec3(0.1f);
  } else {
    b.inertiaPerKg = Vec3(std::max(inertia[0][0], 1e-6f), std::max(inertia[1][1], 1e-6f), std::max(inertia[2][2], 1e-6f));
  }
  b.direct = b.solids.size() == 1 && compound->getChildTransform(0).getOrigin().length2() < 1e-12f &&
             compound->getChildTransform(0).getBasis() == btMatrix3x3::getIdentity();
  b.body->setCollisionShape(b.direct ? b.solids.front()->shape.get() : compound.get());
  b.compound = std::move(compound);
  b.retired.clear();
  b.kinematic = b.rb->isKinematic;
  ApplyMassProps(b);
  if (!b.solids.empty()) {
    const Collider& first = *b.solids.front()->collider;
    b.body->setFriction(first.Friction());
    b.body->setRestitution(first.Bounciness());
    // Fast bodies sweep a sphere a bit smaller than their thinnest extent each step, so they
    // do not pass through walls.
    btVector3 mn, mx;
    b.body->getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
    const btVector3 ext = mx - mn;
    const float thinnest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    b.body->setCcdMotionThreshold(thinnest * 0.5f);
    b.body->setCcdSweptSphereRadius(thinnest * 0.45f);
  } else {
    b.body->setCcdMotionThreshold(0.0f);
  }
  const btTransform worldPose = ToBt(objectPose) * Translation(b.com);
  b.body->setWorldTransform(worldPose);
  b.body->setInterpolationWorldTransform(worldPose);
  b.info.layer = b.rb->GetSceneObject().Layer();
  world.addRigidBody(b.body.get(), 1, -1);
  b.inWorld = true;
  b.gravityOn = b.rb->useGravity && !b.kinematic;
  b.body->setGravity(b.gravityOn ? ToBt(gravity) : btVector3(0, 0, 0));
  // Re-adding dropped its contacts; a sleeping body would not find them again, so its
  // pairs would end (false exits) and start again when it wakes.
  if (b.kinematic) b.body->forceActivationState(DISABLE_DEACTIVATION);
  else b.body->activate(true);
  PlaceFollowers(b);
}

void Impl::PlaceFollowers(BodyRecord& b) {
  if (b.triggers.empty()) return;
  const btTransform pose = ToBt(BodyObjectPose(b));
  for (ColliderRecord* c : b.triggers) {
    const btTransform placed = pose * c->childLocal;
    if (placed == c->object->getWorldTransform()) continue;
    c->object->setWorldTransform(placed);
    // Bullet refreshes bounds only inside a step; queries between steps read these.
    world.updateSingleAabb(c->object.get());
  }
}

void Impl::PlaceController(CharacterController& controller) {
  ColliderRecord* r = controller.record_;
  if (!r || !r->object) return;
  const Pose pose = ReadPose(controller.GetTransform());
  r->lastPose = pose;
  r->object->setWorldTransform(Translation(pose.position + r->desc.center));
  world.updateSingleAabb(r->object.get());
}

void Impl::ReAdd(ObjectInfo& info, btCollisionObject* o) {
  if (info.kind == ObjKind::Body) {
    world.removeRigidBody(info.body->body.get());
    world.addRigidBody(info.body->body.get(), 1, -1);
    if (info.body->kinematic) info.body->body->forceActivationState(DISABLE_DEACTIVATION);
    else info.body->body->activate(true);
  } else {
    const int state = o->getActivationState();
    world.removeCollisionObject(o);
    AddObject(o);
    o->forceActivationState(state);
    world.updateSingleAabb(o);
    if (info.kind == ObjKind::Static) WakeBodiesAround(*o);
  }
}

namespace {
struct BodyWaker final : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const ObjectInfo* info = Impl::InfoOf(o);
    if (info && info->kind == ObjKind::Body && !info->body->kinematic && o->getActivationState() == ISLAND_SLEEPING)
      o->activate(true);
    return true;
  }
};
}  // namespace

void Impl::WakeBodiesIn(const btVector3& min, const btVector3& max) {
  BodyWaker waker;
  broadphase.aabbTest(min, max, waker);
}

void Impl::WakeBodiesAround(const btCollisionObject& o) {
  if (const btBroadphaseProxy* proxy = o.getBroadphaseHandle()) WakeBodiesIn(proxy->m_aabbMin, proxy->m_aabbMax);
}

// ---- stepping ----

void Impl::ApplySettings() {
  const std::uint32_t changed = matrixChangedLayers;
  matrixChangedLayers = 0;
  auto layerChanged = [&](ObjectInfo& info, int now) {
    const bool moved = info.layer != now;
    info.layer = now;
    return moved || (changed != 0 && ((changed >> now) & 1u) != 0);
  };
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    bool reAdd = false;
    if (rb.isKinematic != b.kinematic) {
      b.kinematic = rb.isKinematic;
      ApplyMassProps(b);
      const btTransform t = b.body->getWorldTransform();
      b.body->setInterpolationWorldTransform(t);
      if (!b.kinematic) {
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
        b.body->forceActivationState(ACTIVE_TAG);
        b.body->setDeactivationTime(0.0f);
      }
      reAdd = true;
      for (ColliderRecord* c : b.triggers) ReAdd(c->info, c->object.get());
    } else if (!b.kinematic && rb.mass != b.mass) {
      ApplyMassProps(b);
    }
    if (layerChanged(b.info, rb.GetSceneObject().Layer())) reAdd = true;
    if (reAdd) ReAdd(b.info, b.body.get());
    const bool gravityOn = rb.useGravity && !b.kinematic;
    if (gravityOn != b.gravityOn) {
      b.gravityOn = gravityOn;
      if (!b.kinematic) b.body->activate(true);  // a body asleep in the air must fall
    }
    b.body->setGravity(gravityOn ? ToBt(gravity) : btVector3(0, 0, 0));
    b.body->setLinearFactor(LinearFactor(rb.constraints));
    b.body->setAngularFactor(AngularFactor(rb.constraints));
  }
  for (auto& cp : colliders) {
    ColliderRecord& c = *cp;
    if (!c.object) continue;
    if (layerChanged(c.info, c.collider->GetSceneObject().Layer())) ReAdd(c.info, c.object.get());
  }
}

void Impl::SyncPoses() {
  for (auto& cp : colliders) {
    ColliderRecord& c = *cp;
    if (!c.built) continue;
    Transform& t = c.collider->GetTransform();
    if (!c.isController && t.LossyScale() != c.builtScale) {
      MarkDirty(&c);
      continue;
    }
    if (!c.object) {
      // A compound child. One on a child of its body's object follows that child's own motion.
      BodyRecord& b = *c.body;
      if (&c.collider->GetSceneObject() == &b.rb->GetSceneObject() || !b.inWorld) continue;
      const btTransform rel = ToBt(ReadPose(b.rb->GetTransform())).inverse() * ToBt(ReadPose(t)) * c.offset;
      if (Moved(rel, c.childLocal)) b.compoundDirty = anyBodyDirty = true;
    } else if (c.info.kind == ObjKind::Static) {
      const Pose now = ReadPose(t);
      if (!Finite(now)) {
        ReportBadPose(c.reportedBadPose, c.collider->GetSceneObject(),
                      "has a non-finite transform; its collider stays where it was");
      } else if (!(now == c.lastPose)) {
        const btBroadphaseProxy* proxy = c.object->getBroadphaseHandle();
        const btVector3 oldMin = proxy->m_aabbMin, oldMax = proxy->m_aabbMax;
        PlaceStatic(c, now);
        world.updateSingleAabb(c.object.get());
        // Bodies asleep where it was or where it is now.
        btVector3 min = proxy->m_aabbMin, max = proxy->m_aabbMax;
        min.setMin(oldMin);
        max.setMax(oldMax);
        WakeBodiesIn(min, max);
      }
    } else if (c.info.kind == ObjKind::Controller) {
      const Pose now = ReadPose(t);
      if (!Finite(now.position)) {
        ReportBadPose(c.reportedBadPose, c.collider->GetSceneObject(),
                      "has a non-finite transform; its controller stays where it was");
      } else if (now.position != c.lastPose.position) {
        c.lastPose = now;
        c.object->setWorldTransform(Translation(now.position + c.desc.center));
        world.updateSingleAabb(c.object.get());
      }
    } else if (c.info.kind == ObjKind::BodyTrigger && &c.collider->GetSceneObject() != &c.body->rb->GetSceneObject()) {
      const btTransform rel = ToBt(ReadPose(c.body->rb->GetTransform())).inverse() * ToBt(ReadPose(t)) * c.offset;
      if (Moved(rel, c.childLocal)) c.childLocal = rel;
    }
  }
  if (!dirtyColliders.empty() || anyBodyDirty) Flush();
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    const Pose now = ReadPose(rb.GetTransform());
    if (!Finite(now)) {
      ReportBadPose(b.reportedBadPose, rb.GetSceneObject(), "has a non-finite transform; its body keeps its last pose");
      b.written = WritePose(rb.GetTransform(), b.curr);
      continue;
    }
    Pose target = b.curr;
    bool moved = false;
    if (!(now == b.written)) {
      target = now;
      moved = true;
    }
    if (rb.hasMovePosition_) {
      target.position = rb.movePosition_;
      rb.hasMovePosition_ = false;
      moved = true;
    }
    if (rb.hasMoveRotation_) {
      target.rotation = math::Normalize(rb.moveRotation_);
      rb.hasMoveRotation_ = false;
      moved = true;
    }
    if (!moved) continue;
    const btTransform pose = ToBt(target) * Translation(b.com);
    b.body->setWorldTransform(pose);
    if (!b.kinematic) {
      // A teleport: no velocity from the jump, and interpolation starts over.
      b.body->setInterpolationWorldTransform(pose);
      b.body->activate(true);
      b.prev = target;
    }
    b.curr = target;
    // The transform already shows it when game code moved it; MovePosition writes after the step.
    if (now == target) b.written = now;
    world.updateSingleAabb(b.body.get());
  }
  for (auto& bp : bodies)
    if (bp->inWorld) PlaceFollowers(*bp);
}

void Impl::ApplyForces(float dt) {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    Rigidbody& rb = *b.rb;
    Rigidbody::Pending p = rb.pending_;
    rb.pending_ = Rigidbody::Pending{};
    btRigidBody& body = *b.body;
    if (b.kinematic) {
      // Bullet gives a kinematic body the velocity of this step's move only inside the step;
      // contacts made in the step must see that one, not the last step's.
      btVector3 linear, angular;
      btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(), body.getWorldTransform(), dt, linear,
                                         angular);
      b.velocityAtContact = FromBt(linear);
      continue;
    }
    const float drag = std::isfinite(rb.drag) ? std::max(rb.drag, 0.0f) : 0.0f;
    const float angularDrag = std::isfinite(rb.angularDrag) ? std::max(rb.angularDrag, 0.0f) : 0.0f;
    btVector3 v = body.getLinearVelocity() / (1.0f + drag * dt);
    btVector3 w = body.getAngularVelocity() / (1.0f + angularDrag * dt);
    if (p.any) {
      v += ToBt(p.impulse) / b.mass + ToBt(p.velocityChange);
      w += body.getInvInertiaTensorWorld() * ToBt(p.angularImpulse) + ToBt(p.angularVelocityChange);
    }
    v *= body.getLinearFactor();
    w *= body.getAngularFactor();
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    if (p.any) {
      body.applyCentralForce(ToBt(p.force + p.acceleration * b.mass));
      const btMatrix3x3& R = body.getWorldTransform().getBasis();
      const btMatrix3x3 inertiaWorld = R.scaled(ToBt(b.inertiaPerKg * b.mass)) * R.transpose();
      body.applyTorque(ToBt(p.torque) + inertiaWorld * ToBt(p.angularAcceleration));
      body.activate(true);
    }
    b.velocityAtContact = FromBt(v);
  }
}

void Impl::WriteBack() {
  for (auto& bp : bodies) {
    BodyRecord& b = *bp;
    if (!b.inWorld) continue;
    b.prev = b.curr;
    if (b.kinematic || b.body->isActive()) {
      const Pose next = BodyObjectPose(b);
      if (Finite(next) && Finite(FromBt(b.body->getLinearVelocity())) && Finite(FromBt(b.body->getAngularVelocity()))) {
        b.curr = next;
      } else {
        ReportBadPose(b.reportedBadPose, b.rb->GetSceneObject(), "left the simulation's range; its body is put back at rest");
        const btTransform back = ToBt(b.curr) * Translation(b.com);
        b.body->setWorldTransform(back);
        b.body->setInterpolationWorldTransform(back);
        b.body->setLinearVelocity(btVector3(0, 0, 0));
        b.body->setAngularVelocity(btVector3(0, 0, 0));
      }
    }
    Transform& t = b.rb->GetTransform();
    if (!(ReadPose(t) == b.curr) || !(b.written == b.curr)) b.written = WritePose(t, b.curr);
    PlaceFollowers(b);
  }
}

void Impl::DropPairs(ColliderRecord& r, bool queueExits) {
  std::erase_if(prevPairs, [&](const PairState& p) {
    if (p.a != &r && p.b != &r) return false;
    if (queueExits && p.trigger) {
      PendingEvent e;
      e.type = EventType::TriggerExit;
      e.a = p.a->handle;
      e.b = p.b->handle;
      events.push_back(e);
    }
    return true;
  });
}

void Impl::CollectContacts() {
  currPairs.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    const ObjectInfo* i0 = InfoOf(m->getBody0());
    const ObjectInfo* i1 = InfoOf(m->getBody1());
    if (!i0 || !i1) continue;
    const std::size_t first = currPairs.size();
    for (int k = 0; k < n; ++k) {
      const btManifoldPoint& cp = m->getContactPoint(k);
      ColliderRecord* c0 = ChildOf(*i0, cp.m_index0);
      ColliderRecord* c1 = ChildOf(*i1, cp.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      ColliderRecord* a = c0->id < c1->id ? c0 : c1;
      ColliderRecord* b = a == c0 ? c1 : c0;
      const std::uint64_t key = (std::uint64_t(a->id) << 32) | b->id;
      PairState* found = nullptr;
      for (std::size_t j = first; j < currPairs.size(); ++j)
        if (currPairs[j].key == key) found = &currPairs[j];
      if (!found) {
        PairState s;
        s.key = key;
        s.a = a;
        s.b = b;
        s.manifold = m;
        s.minDistance = cp.getDistance();
        s.trigger = a->trigger || b->trigger;
        currPairs.push_back(s);
      } else {
        found->minDistance = std::min(found->minDistance, cp.getDistance());
      }
    }
  }
  std::sort(currPairs.begin(), currPairs.end());
  std::size_t out = 0;
  for (std::size_t i = 0; i < currPairs.size(); ++i) {
    if (out > 0 && currPairs[out - 1].key == currPairs[i].key) {
      currPairs[out - 1].minDistance = std::min(currPairs[out - 1].minDistance, currPairs[i].minDistance);
      continue;
    }
    currPairs[out++] = currPairs[i];
  }
  currPairs.resize(out);
  // Solid pairs count from their first contact point (Bullet keeps points from 2 cm apart, and
  // its solver already acts on them, so this is the step that sees the velocities of the
  // approach); trigger pairs only while the volumes really overlap.
  std::erase_if(currPairs, [&](const PairState& p) { return p.trigger && p.minDistance > kTriggerDistance; });

  // New pairs become enter events, trigger pairs gone become exits.
  std::size_t i = 0, j = 0;
  while (i < currPairs.size() || j < prevPairs.size()) {
    if (j >= prevPairs.size() || (i < currPairs.size() && currPairs[i].key < prevPairs[j].key)) {
      const PairState& p = currPairs[i++];
      PendingEvent e;
      e.type = p.trigger ? EventType::TriggerEnter : EventType::CollisionEnter;
      e.a = p.a->handle;
      e.b = p.b->handle;
      if (!p.trigger) {
        auto velocityOf = [](const ColliderRecord* c) {
          if (c->body) return c->body->velocityAtContact;
          if (c->isController) return static_cast<const CharacterController*>(c->collider)->Velocity();
          return Vec3(0.0f);
        };
        e.velocityA = velocityOf(p.a);
        e.velocityB = velocityOf(p.b);
        e.contactStart = static_cast<std::uint32_t>(contacts.size());
        const btPersistentManifold* m = p.manifold;
        const ObjectInfo* i0 = InfoOf(m->getBody0());
        const ObjectInfo* i1 = InfoOf(m->getBody1());
        for (int k = 0; k < m->getNumContacts(); ++k) {
          const btManifoldPoint& cp = m->getContactPoint(k);
          ColliderRecord* c0 = ChildOf(*i0, cp.m_index0);
          ColliderRecord* c1 = ChildOf(*i1, cp.m_index1);
          bool aIsBody0;
          if (c0 == p.a && c1 == p.b) aIsBody0 = true;
          else if (c0 == p.b && c1 == p.a) aIsBody0 = false;
          else continue;
          // Bullet's normal points from body 1 to body 0.
          const Vec3 n = FromBt(cp.m_normalWorldOnB) * (aIsBody0 ? 1.0f : -1.0f);
          ContactPoint c;
          c.point = FromBt((cp.m_positionWorldOnA + cp.m_positionWorldOnB) * 0.5f);
          c.normal = n;
          c.separation = cp.getDistance();
          c.thisCollider = p.a->collider;
          c.otherCollider = p.b->collider;
          contacts.push_back(c);
          e.impulseOnA += n * cp.m_appliedImpulse;
        }
        e.contactCount = static_cast<std::uint32_t>(contacts.size()) - e.contactStart;
      }
      events.push_back(e);
    } else if (i >= currPairs.size() || prevPairs[j].key < currPairs[i].key) {
      const PairState& p = prevPairs[j++];
      if (p.trigger) {
        PendingEvent e;
        e.type = EventType::TriggerExit;
        e.a = p.a->handle;
        e.b = p.b->handle;
        events.push_back(e);
      }
    } else {
      ++i;
      ++j;
    }
  }
  std::swap(prevPairs, currPairs);
}

namespace {

// The components that hear about a collider: those on its object, and on its body's object
// when that is another one. Only active, enabled components. Any callback may destroy
// scene objects (an immediate scene load), so the object and both colliders are looked up
// again through their handles before every call, and nothing is read once one is gone.
template <class Fn>
void ForReceivers(const Handle<Collider>& self, const Handle<Collider>& other, Fn&& fn) {
  Collider* c = self.Get();
  if (!c || !other.Get()) return;
  const Handle<SceneObject> own(&c->GetSceneObject());
  Handle<SceneObject> bodyObject;
  if (Rigidbody* rb = c->AttachedRigidbody(); rb && &rb->GetSceneObject() != &c->GetSceneObject())
    bodyObject = Handle<SceneObject>(&rb->GetSceneObject());
  auto visit = [&](const Handle<SceneObject>& target) {
    SceneObject* go = target.Get();
    if (!go) return;
    const std::size_t n = go->Components().size();  // not those added by the callbacks
    for (std::size_t i = 0; i < n; ++i) {
      go = target.Get();
      Collider* me = self.Get();
      Collider* them = other.Get();
      if (!go || !me || !them || !go->ActiveInHierarchy() || go->IsBeingDestroyed()) return;
      const auto& comps = go->Components();
      if (i >= comps.size()) return;
      Component* comp = comps[i].get();
      if (comp->IsActiveAndEnabled()) fn(*comp, *me, *them);
    }
  };
  visit(own);
  visit(bodyObject);
}

}  // namespace

void Impl::Deliver() {
  ++delivering;
  // Index loop: callbacks may disable colliders, which queues more exits.
  for (std::size_t i = 0; i < events.size(); ++i) DeliverEvent(i);
  --delivering;
  if (delivering > 0) return;
  events.clear();
  contacts.clear();
}

void Impl::DeliverEvent(std::size_t index) {
  if (events[index].done) return;
  events[index].done = true;
  const PendingEvent e = events[index];  // the queue may grow during the callbacks
  switch (e.type) {
    case EventType::TriggerEnter:
      ForReceivers(e.a, e.b, [](Component& c, Collider&, Collider& other) { c.OnTriggerEnter(other); });
      ForReceivers(e.b, e.a, [](Component& c, Collider&, Collider& other) { c.OnTriggerEnter(other); });
      break;
    case EventType::TriggerExit:
      ForReceivers(e.a, e.b, [](Component& c, Collider&, Collider& other) { c.OnTriggerExit(other); });
      ForReceivers(e.b, e.a, [](Component& c, Collider&, Collider& other) { c.OnTriggerExit(other); });
      break;
    case EventType::CollisionEnter: {
      // The contacts name both colliders: read only while both handles are live.
      const std::span<const ContactPoint> seenFromA(contacts.data() + e.contactStart, e.contactCount);
      ForReceivers(e.a, e.b, [&](Component& c, Collider& self, Collider& other) {
        Collision ca;
        ca.collider = &other;
        ca.rigidbody = other.AttachedRigidbody();
        ca.sceneObject = &other.GetSceneObject();
        ca.thisCollider = &self;
        ca.contacts = seenFromA;
        ca.otherVelocity = e.velocityB;
        ca.relativeVelocity = e.velocityB - e.velocityA;
        ca.impulse = e.impulseOnA;
        c.OnCollisionEnter(ca);
      });
      flipped.clear();
      for (const ContactPoint& seen : seenFromA) {
        ContactPoint p = seen;
        p.normal = -p.normal;
        std::swap(p.thisCollider, p.otherCollider);
        flipped.push_back(p);
      }
      const std::span<const ContactPoint> seenFromB(flipped.data(), flipped.size());
      ForReceivers(e.b, e.a, [&](Component& c, Collider& self, Collider& other) {
        Collision cb;
        cb.collider = &other;
        cb.rigidbody = other.AttachedRigidbody();
        cb.sceneObject = &other.GetSceneObject();
        cb.thisCollider = &self;
        cb.contacts = seenFromB;
        cb.otherVelocity = e.velocityA;
        cb.relativeVelocity = e.velocityA - e.velocityB;
        cb.impulse = -e.impulseOnA;
        c.OnCollisionEnter(cb);
      });
      break;
    }
  }
}

void Impl::DeliverTriggerEventsOf(const Collider& c) {
  // Once it is gone its handle reads empty and Deliver would drop these: they go now, while
  // it can still be read. Collision events stay with Deliver, which owns the contact buffers.
  bool any = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const PendingEvent& e = events[i];
    if (e.done || e.type == EventType::CollisionEnter || (e.a.Get() != &c && e.b.Get() != &c)) continue;
    DeliverEvent(i);
    any = true;
  }
  if (any && delivering == 0) std::erase_if(events, [](const PendingEvent& e) { return e.done; });
}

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


// Rays against boxes, spheres and capsules, solved exactly. Bullet's general ray test runs
// GJK on these (about a microsecond each); this finds the same surface (a box rounded by its
// margin, a sphere, a capsule) in a few dozen flops. Other shapes go to Bullet.
// Ray p + t d, t in [0, 1]; `t` and `n` (unit, local) are written only on a hit.
bool RaySphere(const btVector3& p, const btVector3& d, const btVector3& c, btScalar r, btScalar& t, btVector3& n) {
  const btVector3 m = p - c;
  const btScalar a = d.length2();
  const btScalar b = m.dot(d);
  const btScalar k = m.length2() - r * r;
  if (k <= 0 || a <= 0 || b >= 0) return false;  // starts inside, or points away
  const btScalar disc = b * b - a * k;
  if (disc < 0) return false;
  const btScalar hit = (-b - std::sqrt(disc)) / a;
  if (hit > 1) return false;
  t = hit;
  n = (m + d * hit) / r;
  return true;
}

// Capsule of segment a..b and radius r. The caller has ruled out a start inside.
bool RayCapsule(const btVector3& p, const btVector3& d, const btVector3& a, const btVector3& b, btScalar r,
                btScalar& t, btVector3& n) {
  const btVector3 axis = b - a;
  const btScalar ll = axis.length2();
  if (ll <= 0) return RaySphere(p, d, a, r, t, n);
  // The side: the part of the ray and offset across the axis.
  const btVector3 m = p - a;
  const btScalar md = m.dot(axis) / ll, dd = d.dot(axis) / ll;
  const btVector3 mp = m - axis * md, dp = d - axis * dd;
  const btScalar qa = dp.length2(), qb = mp.dot(dp), qc = mp.length2() - r * r;
  bool found = false;
  if (qa > 0 && qc > 0 && qb < 0) {
    const btScalar disc = qb * qb - qa * qc;
    if (disc >= 0) {
      const btScalar hit = (-qb - std::sqrt(disc)) / qa;
      const btScalar s = md + dd * hit;
      if (hit <= 1 && s >= 0 && s <= 1) {
        t = hit;
        n = (mp + dp * hit) / r;
        found = true;
      }
    }
  }
  if (found) return true;
  btScalar best = 2;
  btVector3 bn;
  btScalar ht;
  btVector3 hn;
  if (RaySphere(p, d, a, r, ht, hn) && ht < best) best = ht, bn = hn;
  if (RaySphere(p, d, b, r, ht, hn) && ht < best) best = ht, bn = hn;
  if (best > 1) return false;
  t = best;
  n = bn;
  return true;
}

// Distance from q to the segment a..b, squared.
btScalar SegmentDistance2(const btVector3& q, const btVector3& a, const btVector3& b) {
  const btVector3 ab = b - a;
  const btScalar ll = ab.length2();
  const btScalar s = ll > 0 ? std::clamp(btScalar((q - a).dot(ab) / ll), btScalar(0), btScalar(1)) : btScalar(0);
  return (q - (a + ab * s)).length2();
}

// A box of core half extents e rounded by r (Bullet's box with its margin).
bool RayRoundedBox(const btVector3& p, const btVector3& d, const btVector3& e, btScalar r, btScalar& t, btVector3& n) {
  // Starting inside sees nothing.
  btVector3 out(0, 0, 0);
  for (int i = 0; i < 3; ++i) out[i] = std::max(std::fabs(p[i]) - e[i], btScalar(0));
  if (out.length2() <= r * r) return false;
  // Slabs of the box grown by r.
  btScalar enter = 0, exit = 1;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    const btScalar h = e[i] + r;
    if (d[i] == 0) {
      if (std::fabs(p[i]) > h) return false;
      continue;
    }
    btScalar t0 = (-h - p[i]) / d[i], t1 = (h - p[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) enter = t0, axis = i;
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (axis >= 0) {
    const btVector3 q = p + d * enter;
    bool onFace = true;
    for (int i = 0; i < 3; ++i)
      if (i != axis && std::fabs(q[i]) > e[i]) onFace = false;
    if (onFace) {
      if (d[axis] * (q[axis] > 0 ? 1 : -1) >= 0) return false;
      t = enter;
      n = btVector3(0, 0, 0);
      n[axis] = q[axis] > 0 ? 1 : -1;
      return true;
    }
  }
  // Near an edge or corner: the rounded edges are capsules along the box's twelve edges.
  btScalar best = 2;
  btVector3 bn(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    for (int sj = -1; sj <= 1; sj += 2)
      for (int sk = -1; sk <= 1; sk += 2) {
        btVector3 a, b;
        a[i] = -e[i];
        b[i] = e[i];
        a[j] = b[j] = sj * e[j];
        a[k] = b[k] = sk * e[k];
        btScalar ht;
        btVector3 hn;
        if (RayCapsule(p, d, a, b, r, ht, hn) && ht < best) best = ht, bn = hn;
      }
  }
  if (best > 1) return false;
  t = best;
  n = bn;
  return true;
}

// Exact hit of the segment from..to on a box, sphere or capsule; false in `handled` for
// shapes left to Bullet. The normal is in world space.
bool RayPrimitive(const btCollisionObject& obj, const btVector3& from, const btVector3& to, bool& handled,
                  btScalar& t, btVector3& normal) {
  const btCollisionShape* shape = obj.getCollisionShape();
  const btTransform& pose = obj.getWorldTransform();
  const int type = shape->getShapeType();
  handled = type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE;
  if (!handled) return false;
  const btVector3 p = pose.invXform(from);
  const btVector3 d = pose.getBasis().transpose() * (to - from);
  btVector3 n;
  bool hit = false;
  if (type == BOX_SHAPE_PROXYTYPE) {
    const auto* box = static_cast<const btBoxShape*>(shape);
    hit = RayRoundedBox(p, d, box->getHalfExtentsWithoutMargin(), box->getMargin(), t, n);
  } else if (type == SPHERE_SHAPE_PROXYTYPE) {
    hit = RaySphere(p, d, btVector3(0, 0, 0), static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
  } else {
    const auto* cap = static_cast<const btCapsuleShape*>(shape);
    btVector3 a(0, 0, 0);
    a[cap->getUpAxis()] = cap->getHalfHeight();
    const btScalar r = cap->getRadius();
    if (SegmentDistance2(p, -a, a) <= r * r) return false;
    hit = RayCapsule(p, d, -a, a, r, t, n);
  }
  if (!hit) return false;
  normal = pose.getBasis() * n;
  return true;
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
  world.convexSweepTest(&shape, from, to, cb);
  if (!cb.best) return false;
  if (out) FillHit(*out, ScratchHit{cb.best, cb.bestFraction * maxDistance, FromBt(cb.bestPoint), FromBt(cb.bestNormal)});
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
  world.convexSweepTest(&shape, from, to, cb);
  return static_cast<int>(hits.size());
}

}  // namespace physics_detail

using physics_detail::FromBt;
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

int PhysicsWorld::ColliderCount() const { return static_cast<int>(impl_->colliders.size()); }
int PhysicsWorld::BodyCount() const { return static_cast<int>(impl_->bodies.size()); }

void PhysicsWorld::OnPhysicsStep(float step) {
  Impl& m = *impl_;
  if (!(step > 0.0f) || !std::isfinite(step)) return;
  m.Flush();
  m.ApplySettings();
  m.SyncPoses();
  m.ApplyForces(step);
  // Exactly one step of the engine's fixed length; Bullet's own substepping stays off.
  m.world.stepSimulation(step, 0, step);
  m.WriteBack();
  m.CollectContacts();
}

void PhysicsWorld::OnPhysicsCallbacks() { impl_->Deliver(); }

void PhysicsWorld::OnFrameBegin() {
  Impl& m = *impl_;
  if (!m.engine) return;
  const Time& time = m.engine->GetTime();
  const double step = time.FixedDeltaTime();
  if (!(step > 0.0)) return;
  const float alpha = static_cast<float>(std::clamp((time.FrameTime() - time.FixedTime()) / step, 0.0, 1.0));
  for (auto& bp : m.bodies) {
    physics_detail::BodyRecord& b = *bp;
    if (!b.inWorld || b.rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
    physics_detail::Pose shown{math::LerpUnclamped(b.prev.position, b.curr.position, alpha),
                               math::SlerpUnclamped(b.prev.rotation, b.curr.rotation, alpha)};
    Transform& t = b.rb->GetTransform();
    if (!(physics_detail::ReadPose(t) == b.written)) continue;  // moved by game code: a teleport to pick up
    b.written = physics_detail::WritePose(t, shown);
  }
}

namespace {

bool UnitDirection(const Vec3& direction, Vec3& unit) {
  if (!physics_detail::Finite(direction)) return false;
  unit = math::Normalize(direction);
  return unit != kVec3Zero;
}

float Length(float maxDistance) {
  if (std::isnan(maxDistance)) return -1.0f;
  return std::min(maxDistance, physics_detail::kMaxQueryDistance);
}

btTransform CapsulePose(const Vec3& p1, const Vec3& p2) {
  const Vec3 axis = p2 - p1;
  const Quat q = math::FromToRotation(kVec3Up, axis);
  return btTransform(ToBt(q), ToBt((p1 + p2) * 0.5f));
}

}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f)) return false;
  return impl_->RayClosest(origin, dir, len, layerMask, impl_->HitTriggers(triggers), ignore, &hit);
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f)) return false;
  return impl_->RayClosest(origin, dir, len, layerMask, impl_->HitTriggers(triggers), ignore, nullptr);
}

int PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> results,
                             float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                             const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f)) return 0;
  impl_->RayAll(origin, dir, len, layerMask, impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 LayerMask layerMask, QueryTriggerInteraction triggers,
                                                 const QueryIgnore& ignore) {
  std::vector<RaycastHit> out;
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f)) return out;
  const int n = impl_->RayAll(origin, dir, len, layerMask, impl_->HitTriggers(triggers), ignore);
  out.resize(static_cast<std::size_t>(n));
  impl_->CopyHits(out);
  return out;
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                              float maxDistance, LayerMask layerMask, QueryTriggerInteraction triggers,
                              const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f) || !(radius > 0.0f)) return false;
  btSphereShape shape(radius);
  return impl_->Sweep(shape, btQuaternion::getIdentity(), origin, dir, len, layerMask,
      impl_->HitTriggers(triggers), ignore, &hit);
}

int PhysicsWorld::SphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                                std::span<RaycastHit> results, float maxDistance, LayerMask layerMask,
                                QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(origin) || !(len > 0.0f) || !(radius > 0.0f)) return 0;
  btSphereShape shape(radius);
  impl_->SweepAll(shape, btQuaternion::getIdentity(), origin, dir, len, layerMask,
      impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

bool PhysicsWorld::BoxCast(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, RaycastHit& hit,
                           const Quat& orientation, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) ||
      !physics_detail::Finite(orientation) || !(len > 0.0f))
    return false;
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
  return impl_->Sweep(shape, ToBt(math::Normalize(orientation)), center, dir, len, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

int PhysicsWorld::BoxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                             std::span<RaycastHit> results, const Quat& orientation, float maxDistance,
                             LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) ||
      !physics_detail::Finite(orientation) || !(len > 0.0f))
    return 0;
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
  impl_->SweepAll(shape, ToBt(math::Normalize(orientation)), center, dir, len, layerMask,
      impl_->HitTriggers(triggers), ignore);
  return impl_->CopyHits(results);
}

bool PhysicsWorld::CapsuleCast(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                               RaycastHit& hit, float maxDistance, LayerMask layerMask,
                               QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(point1) || !physics_detail::Finite(point2) ||
      !(len > 0.0f) || !(radius > 0.0f))
    return false;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  const btTransform pose = CapsulePose(point1, point2);
  return impl_->Sweep(shape, pose.getRotation(), FromBt(pose.getOrigin()), dir, len, layerMask,
                      impl_->HitTriggers(triggers), ignore, &hit);
}

int PhysicsWorld::CapsuleCastAll(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                                 std::span<RaycastHit> results, float maxDistance, LayerMask layerMask,
                                 QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  Vec3 dir;
  const float len = Length(maxDistance);
  if (!UnitDirection(direction, dir) || !physics_detail::Finite(point1) || !physics_detail::Finite(point2) ||
      !(len > 0.0f) || !(radius > 0.0f))
    return 0;
  btCapsuleShape shape(radius, math::Distance(point1, point2));
  const btTransform pose = CapsulePose(point1, point2);
  impl_->SweepAll(shape, pose.getRotation(), FromBt(pose.getOrigin()), dir, len, layerMask,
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
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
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

bool PhysicsWorld::CheckSphere(const Vec3& center, float radius, LayerMask layerMask,
                               QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return false;
  btSphereShape shape(std::max(radius, physics_detail::kMinExtent));
  return impl_->Check(shape, btTransform(btQuaternion::getIdentity(), ToBt(center)), layerMask,
                      impl_->HitTriggers(triggers), ignore);
}

bool PhysicsWorld::CheckBox(const Vec3& center, const Vec3& halfExtents, const Quat& orientation,
                            LayerMask layerMask, QueryTriggerInteraction triggers, const QueryIgnore& ignore) {
  if (!physics_detail::Finite(center) || !physics_detail::Finite(halfExtents) || !physics_detail::Finite(orientation))
    return false;
  btBoxShape shape(ToBt(glm::max(glm::abs(halfExtents), Vec3(physics_detail::kMinExtent))));
  shape.setMargin(std::min(physics_detail::kBoxMargin, shape.getMargin()));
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

// ---- what the controller asks ----

namespace physics_detail {

void Flush(PhysicsWorld& world) { world.Internals().Flush(); }

namespace {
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
  m.world.convexSweepTest(&shape, from, to, cb);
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
  RayTest(m.broadphase, cb.from, cb.to, cb);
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
  m.candidates.clear();
  CandidateCollector collect(m.candidates);
  m.broadphase.aabbTest(mn, mx, collect);
  m.queryObject.setCollisionShape(&shape);
  m.queryObject.setWorldTransform(pose);
  const SceneObject* self = &controller.GetSceneObject();
  const int layer = self->Layer();
  int count = 0;
  for (btCollisionObject* obj : m.candidates) {
    if (count >= static_cast<int>(out.size())) break;
    const ObjectInfo* info = Impl::InfoOf(obj);
    if (!info || info->owner == self) continue;
    if (info->kind == ObjKind::Body) {
      if (info->body->solids.empty() || !m.LayersCollide(layer, info->layer)) continue;
    } else {
      const ColliderRecord& c = *info->collider;
      if (c.trigger || !m.LayersCollide(layer, c.collider->GetSceneObject().Layer())) continue;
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

// ---- Collider ----

Collider::~Collider() {
  if (world_ && record_) world_->impl_->RemoveCollider(*this);
}

void Collider::OnEnable() {
  world_ = PhysicsWorld::Of(GetEngine());
  if (world_) world_->impl_->AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_ && record_) world_->impl_->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // Exits queued when it was disabled would find it gone at delivery.
  if (PhysicsWorld* world = PhysicsWorld::Of(GetEngine())) world->impl_->DeliverTriggerEventsOf(*this);
}

void Collider::Changed() {
  if (world_ && record_) world_->impl_->MarkDirty(record_);
}

Rigidbody* Collider::AttachedRigidbody() const {
  if (!world_ || !record_) return nullptr;
  world_->impl_->Flush();
  if (!record_ || !record_->body || !record_->built) return nullptr;
  return record_->body->rb;
}

Bounds Collider::GetBounds() const {
  if (!world_ || !record_) return Bounds{GetTransform().Position(), Vec3(0.0f)};
  world_->impl_->Flush();
  const physics_detail::ColliderRecord* r = record_;
  if (!r || !r->built || !r->shape) return Bounds{GetTransform().Position(), Vec3(0.0f)};
  btTransform pose;
  if (r->object) pose = r->object->getWorldTransform();
  else pose = ToBt(world_->impl_->BodyObjectPose(*r->body)) * r->childLocal;
  btVector3 mn, mx;
  r->shape->getAabb(pose, mn, mx);
  return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

// ---- Rigidbody (simulation state) ----

Rigidbody::~Rigidbody() {
  if (world_ && record_) world_->impl_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  world_ = PhysicsWorld::Of(GetEngine());
  if (world_) world_->impl_->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (world_ && record_) world_->impl_->RemoveBody(*this);
}

namespace {
btRigidBody* Live(PhysicsWorld* world, physics_detail::BodyRecord* const& record) {
  if (!world || !record) return nullptr;
  world->Internals().Flush();
  return record ? record->body.get() : nullptr;
}
}  // namespace

Vec3 Rigidbody::Velocity() const {
  btRigidBody* b = Live(world_, record_);
  return b ? FromBt(b->getLinearVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetVelocity(const Vec3& velocity) {
  btRigidBody* b = Live(world_, record_);
  if (!b || !physics_detail::Finite(velocity) || record_->kinematic) return;
  // The constraints as set now: a change made this frame reaches the body only at the next
  // step, and a velocity set in between must already follow it.
  b->setLinearVelocity(ToBt(velocity) * physics_detail::LinearFactor(constraints));
  b->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
  btRigidBody* b = Live(world_, record_);
  return b ? FromBt(b->getAngularVelocity()) : Vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  btRigidBody* b = Live(world_, record_);
  if (!b || !physics_detail::Finite(w) || record_->kinematic) return;
  b->setAngularVelocity(ToBt(w) * physics_detail::AngularFactor(constraints));
  b->activate(true);
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
  btRigidBody* b = Live(world_, record_);
  if (!b) return Vec3(0.0f);
  return FromBt(b->getVelocityInLocalPoint(ToBt(worldPoint) - b->getCenterOfMassPosition()));
}

Vec3 Rigidbody::Position() const {
  btRigidBody* b = Live(world_, record_);
  return b ? world_->impl_->BodyObjectPose(*record_).position : GetTransform().Position();
}

Quat Rigidbody::Rotation() const {
  btRigidBody* b = Live(world_, record_);
  return b ? world_->impl_->BodyObjectPose(*record_).rotation : GetTransform().Rotation();
}

void Rigidbody::SetPosition(const Vec3& position) {
  if (!physics_detail::Finite(position)) return;
  btRigidBody* b = Live(world_, record_);
  if (!b) {
    GetTransform().SetPosition(position);
    return;
  }
  physics_detail::BodyRecord& r = *record_;
  physics_detail::Pose pose = world_->impl_->BodyObjectPose(r);
  pose.position = position;
  const btTransform t = ToBt(pose) * physics_detail::Translation(r.com);
  b->setWorldTransform(t);
  b->setInterpolationWorldTransform(t);
  b->activate(true);
  r.prev = r.curr = pose;
  r.written = physics_detail::WritePose(GetTransform(), pose);
  world_->impl_->world.updateSingleAabb(b);
  world_->impl_->PlaceFollowers(r);
}

void Rigidbody::SetRotation(const Quat& rotation) {
  if (!physics_detail::Finite(rotation)) return;
  btRigidBody* b = Live(world_, record_);
  if (!b) {
    GetTransform().SetRotation(rotation);
    return;
  }
  physics_detail::BodyRecord& r = *record_;
  physics_detail::Pose pose = world_->impl_->BodyObjectPose(r);
  pose.rotation = math::Normalize(rotation);
  const btTransform t = ToBt(pose) * physics_detail::Translation(r.com);
  b->setWorldTransform(t);
  b->setInterpolationWorldTransform(t);
  b->activate(true);
  r.prev = r.curr = pose;
  r.written = physics_detail::WritePose(GetTransform(), pose);
  world_->impl_->world.updateSingleAabb(b);
  world_->impl_->PlaceFollowers(r);
}

Vec3 Rigidbody::CenterOfMass() const {
  if (!Live(world_, record_)) return Vec3(0.0f);
  return record_->com;
}

Vec3 Rigidbody::WorldCenterOfMass() const {
  btRigidBody* b = Live(world_, record_);
  if (!b) return GetTransform().Position();
  return FromBt(b->getCenterOfMassPosition());
}

void Rigidbody::Sleep() {
  btRigidBody* b = Live(world_, record_);
  if (!b || record_->kinematic) return;
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  btRigidBody* b = Live(world_, record_);
  if (b && !record_->kinematic) b->activate(true);
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Live(world_, record_);
  return b && b->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace vigil
